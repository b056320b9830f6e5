#include "update/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"

extern char** environ;

namespace quorvell::update {
namespace {

std::unexpected<std::string> os_error(const std::string& program, int error) {
  return std::unexpected(program + ": " + std::strerror(error));
}

struct Pipe {
  FileDescriptor read, write;
};

std::optional<Pipe> make_pipe() {
  int ends[2];
  // Close-on-exec, so that no other program started meanwhile holds an end
  // open and keeps us waiting for the end of its stream.
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// The child's standard streams: a descriptor to put in place of each, or -1
// for our own.
struct Streams {
  int in = -1, out = -1, err = -1;
};

std::expected<pid_t, int> spawn(const std::vector<std::string>& argv, const Streams& streams) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  const int sources[] = {streams.in, streams.out, streams.err};
  for (int i = 0; i < 3; ++i)
    if (sources[i] >= 0) posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // The child starts with no blocked signals and SIGPIPE at its default,
  // whatever this thread or the program had set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(error);
  return pid;
}

bool wait_for_success(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes all of `bytes`; a reader that has gone away gives EPIPE here
// instead of a SIGPIPE that would end the whole program.
int write_all(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  int error = 0;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error = errno;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (error == EPIPE && !sigismember(&previous, SIGPIPE)) {
    // Take the SIGPIPE our write raised, so that it is not delivered once
    // the signal is unblocked again.
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

// Reads `fds` until each has ended, handing every piece to `sink`.
template <class Sink>
void drain(std::initializer_list<int> fds, Sink&& sink) {
  std::vector<pollfd> open;
  for (int fd : fds) open.push_back({fd, POLLIN, 0});
  char buffer[4096];
  while (!open.empty()) {
    if (poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = open.size(); i-- > 0;) {
      if (open[i].revents == 0) continue;
      const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      sink(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
  }
  // What went through may have been a password.
  sodium_memzero(buffer, sizeof buffer);
}

}  // namespace

RunResult run_inheriting(const std::vector<std::string>& argv) {
  const auto pid = spawn(argv, {});
  if (!pid) return os_error(argv[0], pid.error());
  return wait_for_success(*pid);
}

RunResult run_reading_output(const std::vector<std::string>& argv,
                             const std::function<bool(std::string_view piece)>& take) {
  auto out = make_pipe();
  if (!out) return os_error(argv[0], errno);
  const auto pid = spawn(argv, {.out = out->write.get()});
  if (!pid) return os_error(argv[0], pid.error());
  out->write.reset();
  bool fits = true;
  drain({out->read.get()}, [&](std::string_view piece) {
    if (fits) fits = take(piece);
  });
  return wait_for_success(*pid) && fits;
}

RunResult run_with_input(const std::vector<std::string>& argv, const Secret& input) {
  auto in = make_pipe();
  auto out = make_pipe();
  auto err = make_pipe();
  if (!in || !out || !err) return os_error(argv[0], errno);
  const auto pid = spawn(argv, {.in = in->read.get(), .out = out->write.get(), .err = err->write.get()});
  if (!pid) return os_error(argv[0], pid.error());
  in->read.reset();
  out->write.reset();
  err->write.reset();
  const int error = write_all(in->write.get(), input.view());
  in->write.reset();
  drain({out->read.get(), err->read.get()}, [](std::string_view) {});
  const bool succeeded = wait_for_success(*pid);
  if (error != 0) return std::unexpected("writing the password to " + argv[0] + ": " + std::strerror(error));
  return succeeded;
}

}  // namespace quorvell::update
