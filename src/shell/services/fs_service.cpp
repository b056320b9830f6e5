// Whole-file reads and writes for the page, within the file scope. The page
// sends and receives the bytes as standard Base64.

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "update/base64.h"
#include "shell/arguments.h"
#include "shell/file_scope.h"
#include "shell/services/registered_services.h"
#include "shell/shell_runtime.h"

namespace quorvell::shell {

namespace {

std::string system_error(int code) {
  return std::string(g_strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The file descriptor, closed when it goes out of scope.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  int fd;
};

// Far above any notebook; a larger file would hold the window up and take
// several times its size in memory on its way to the page.
constexpr std::size_t max_read_bytes = 64 * 1024 * 1024;

std::string too_large(const std::string& path) { return "file too large: " + path + " (the limit is 64 MiB)"; }

// Reads `size` bytes into `out`, or fewer at the end of the file; the
// count read, or -1 with errno set.
ssize_t read_into(int fd, char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = read(fd, out + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(filled);
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  // No-follow: the path is already resolved, so a link here appeared after
  // the scope check. Non-blocking, so that a FIFO cannot stall the window.
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.fd < 0) return std::unexpected(system_error(errno));
  struct stat info;
  if (fstat(file.fd, &info) != 0) return std::unexpected(system_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file: " + path);
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size > max_read_bytes) return std::unexpected(too_large(path));

  // One buffer of the size the file has; the file may still change while it
  // is read: a shorter one ends early, a longer one (or one that tells no
  // size, as some file systems do) is read on, up to the limit.
  std::string bytes;
  int error = 0;
  bytes.resize_and_overwrite(size, [&](char* out, std::size_t length) {
    const ssize_t got = read_into(file.fd, out, length);
    if (got < 0) error = errno;
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  });
  if (error) return std::unexpected(system_error(error));
  if (bytes.size() < size) return bytes;
  char more[64 * 1024];
  for (;;) {
    const ssize_t got = read_into(file.fd, more, sizeof more);
    if (got < 0) return std::unexpected(system_error(errno));
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > max_read_bytes) return std::unexpected(too_large(path));
    bytes.append(more, static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < sizeof more) return bytes;
  }
}

std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return system_error(errno);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return std::nullopt;
}

// Writes a temporary file next to the target and renames it over the target:
// a full disk or a crash leaves the old file whole, never a part of the new
// one. The rename replaces a link at the target rather than following it.
std::optional<std::string> replace_whole_file(const std::string& path, std::string_view bytes) {
  // A directory is refused before anything is made beside it: beside the
  // home directory is outside the scope.
  struct stat existing;
  const bool exists = lstat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return system_error(EISDIR);
  const std::size_t slash = path.rfind('/');
  std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  // Created with the usual mode (0666 less the umask), as a new file would be.
  Descriptor file(g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, 0666));
  if (file.fd < 0) return system_error(errno);
  const auto discard = [&](std::string error) {
    unlink(temporary.c_str());
    return std::optional<std::string>(std::move(error));
  };
  // A replaced file keeps its permissions.
  if (exists && S_ISREG(existing.st_mode) && fchmod(file.fd, existing.st_mode & 07777) != 0) {
    return discard(system_error(errno));
  }
  if (std::optional<std::string> error = write_all(file.fd, bytes)) return discard(std::move(*error));
  if (fsync(file.fd) != 0) return discard(system_error(errno));
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) return discard(system_error(errno));
  if (rename(temporary.c_str(), path.c_str()) != 0) return discard(system_error(errno));
  return std::nullopt;
}

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }

  void attach(ShellRuntime& runtime) override { scope_ = &runtime.file_scope(); }

  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override {
    const bool reading = command == "read_file" || command == "read_text_file";
    const bool writing = command == "write_file" || command == "write_text_file";
    if (!reading && !writing) return false;

    const Arguments args(call);
    const std::string path = args.string("path");
    const std::optional<std::string> resolved = scope_ ? scope_->resolve(path) : std::nullopt;
    if (!resolved) {
      reply.fail("forbidden path: " + path);
      return true;
    }

    if (reading) {
      std::string answer;
      {
        // The file's bytes go before the answer does.
        const std::expected<std::string, std::string> bytes = read_whole_file(*resolved);
        if (!bytes) {
          reply.fail(bytes.error());
          return true;
        }
        answer = json_base64(*bytes);
      }
      reply.succeed(std::move(answer));
      return true;
    }

    const std::expected<std::string, std::string> bytes = decode_base64(args.string("data"));
    if (!bytes) args.reject("data", "not standard Base64");
    if (const std::optional<std::string> error = replace_whole_file(*resolved, *bytes)) {
      reply.fail(*error);
    } else {
      reply.succeed("null");
    }
    return true;
  }

 private:
  FileScope* scope_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace quorvell::shell
