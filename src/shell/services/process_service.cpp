// Ending the program and starting it again (after an update is installed).

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/arguments.h"
#include "shell/services/registered_services.h"
#include "shell/shell_runtime.h"

namespace quorvell::shell {

namespace {

std::string executable_path() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

std::vector<std::string> argument_vector() {
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  std::vector<std::string> arguments;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return arguments;
  // Each argument ends with a NUL.
  std::string_view rest(contents, length);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return arguments;
}

class ProcessService final : public Service {
 public:
  // Recorded now, before anything can replace the executable: an installed
  // update renames the new program over it, after which /proc/self/exe names
  // a deleted file.
  ProcessService() : executable_(executable_path()), arguments_(argument_vector()) {}

  std::string_view name() const override { return "process"; }

  void attach(ShellRuntime& runtime) override { runtime_ = &runtime; }

  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override {
    if (command == "restart") {
      if (!ending_) start_again();
      end(0, reply);
      return true;
    }
    if (command == "exit") {
      const auto code =
          Arguments(call).integer("code", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      end(static_cast<int>(code), reply);
      return true;
    }
    return false;
  }

 private:
  // Same program, same arguments, same environment, working directory and
  // standard streams; no shell in between. A failure is reported and the
  // process ends all the same.
  void start_again() const {
    if (executable_.empty() || arguments_.empty()) {
      std::fputs("process restart: the program's path or arguments are unknown\n", stderr);
      return;
    }
    // The file to run first, then the argument vector as it was (with its
    // own first element).
    std::vector<gchar*> argv;
    argv.push_back(const_cast<gchar*>(executable_.c_str()));
    for (const std::string& argument : arguments_) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
      std::fprintf(stderr, "process restart: %s\n", error->message);
    }
  }

  // The call is never answered: the page goes away with the process. The
  // first restart or exit decides: calls that come while the program ends
  // change nothing, so a burst of restarts starts one program.
  void end(int code, const Reply& reply) {
    reply.abandon();
    if (ending_) return;
    ending_ = true;
    if (runtime_) runtime_->quit(code);
  }

  std::string executable_;
  std::vector<std::string> arguments_;
  ShellRuntime* runtime_ = nullptr;
  bool ending_ = false;
};

}  // namespace

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }

}  // namespace quorvell::shell
