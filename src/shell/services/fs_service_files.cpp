#include "shell/services/fs_service_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/file_descriptor.h"
#include "base/os_error.h"

namespace quorvell::shell {

namespace {

// Far above any notebook; a larger file would hold the window up and take
// several times its size in memory on its way to the page.
constexpr std::size_t max_read_bytes = 64 * 1024 * 1024;
constexpr char too_large[] = "file too large (the limit is 64 MiB)";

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

// 0, or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

// umask(2) reads the mask only by setting it, which would race with every
// other thread that creates a file meanwhile.
mode_t process_umask() {
  g_autofree gchar* status = nullptr;
  if (g_file_get_contents("/proc/self/status", &status, nullptr, nullptr)) {
    if (const char* line = std::strstr(status, "\nUmask:")) {
      return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
    }
  }
  return 022;
}

// A save's temporary files are ".NAME.quorvell-XXXXXX": hidden, beside the
// file, and of a form no other program's files take, so that the leftovers
// of a save that was killed can be told apart and removed.
constexpr char random_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_length = 6;

std::string temporary_prefix(const std::string& name) { return "." + name + ".quorvell-"; }

bool is_temporary_of(std::string_view entry, const std::string& prefix) {
  if (!entry.starts_with(prefix) || entry.size() != prefix.size() + random_length) return false;
  entry.remove_prefix(prefix.size());
  return entry.find_first_not_of(random_letters) == std::string_view::npos;
}

// Created readable and writable by the owner alone, before any byte is in it.
int create_temporary(int directory_fd, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = temporary_prefix(name);
    for (std::size_t i = 0; i < random_length; ++i) {
      temporary += random_letters[g_random_int_range(0, sizeof random_letters - 1)];
    }
    const int fd = openat(directory_fd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Removes the temporary files of earlier saves of `name` that never got to
// their rename: regular files of this user, named as this program names them.
void remove_leftovers(int directory_fd, const std::string& name) {
  // Listed through a descriptor of its own: the held one only names the directory.
  const int listing = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // an unreadable directory is left as it is
  DIR* directory = fdopendir(listing);
  if (!directory) {
    close(listing);
    return;
  }
  const std::string prefix = temporary_prefix(name);
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(directory)) {
    if (is_temporary_of(entry->d_name, prefix)) leftovers.emplace_back(entry->d_name);
  }
  closedir(directory);
  for (const std::string& leftover : leftovers) {
    struct stat info;
    if (fstatat(directory_fd, leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid()) {
      unlinkat(directory_fd, leftover.c_str(), 0);
    }
  }
}

}  // namespace

std::string path_failure(std::string_view what, std::string_view path) {
  return std::string(what) + ": " + std::string(path);
}

std::expected<FileInDirectory, std::string> FileInDirectory::open(const std::string& path, std::string shown) {
  const std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  // "/" is no entry of a directory.
  if (name.empty()) return std::unexpected(path_failure(os_error_text(EISDIR), shown));
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(path_failure(os_error_text(errno), shown));
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    close(fd);
    return std::unexpected(path_failure(os_error_text(code), shown));
  }
  return FileInDirectory(fd, FileIdentity::of(info), std::move(name), std::move(shown));
}

FileInDirectory::FileInDirectory(FileInDirectory&& other) noexcept
    : directory_fd_(std::exchange(other.directory_fd_, -1)),
      directory_(other.directory_),
      name_(std::move(other.name_)),
      shown_(std::move(other.shown_)) {}

FileInDirectory::~FileInDirectory() {
  if (directory_fd_ >= 0) close(directory_fd_);
}

std::string FileInDirectory::failure(int code) const { return path_failure(os_error_text(code), shown_); }

std::optional<FileIdentity> FileInDirectory::entry() const {
  struct stat info;
  if (fstatat(directory_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity::of(info);
}

std::expected<std::string, std::string> FileInDirectory::read() const {
  // No-follow: the path is already resolved, so a link here appeared after
  // the scope check. Non-blocking, so that a FIFO cannot stall the window.
  const FileDescriptor file(openat(directory_fd_, name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) return std::unexpected(failure(errno));
  struct stat info;
  if (fstat(file.get(), &info) != 0) return std::unexpected(failure(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(failure(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(path_failure("not a regular file", shown_));
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size > max_read_bytes) return std::unexpected(path_failure(too_large, shown_));

  // One buffer of the size the file has; the file may still change while it
  // is read: a shorter one ends early, a longer one (or one that tells no
  // size, as some file systems do) is read on, up to the limit.
  std::string bytes;
  int error = 0;
  bytes.resize_and_overwrite(size, [&](char* out, std::size_t length) {
    const ssize_t got = read_into(file.get(), out, length);
    if (got < 0) error = errno;
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  });
  if (error) return std::unexpected(failure(error));
  if (bytes.size() < size) return bytes;
  char more[64 * 1024];
  for (;;) {
    const ssize_t got = read_into(file.get(), more, sizeof more);
    if (got < 0) return std::unexpected(failure(errno));
    if (got == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(got) > max_read_bytes) {
      return std::unexpected(path_failure(too_large, shown_));
    }
    bytes.append(more, static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < sizeof more) return bytes;
  }
}

std::expected<FileIdentity, std::string> FileInDirectory::replace(std::string_view bytes) const {
  struct stat existing;
  const bool exists = fstatat(directory_fd_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(failure(EISDIR));
  remove_leftovers(directory_fd_, name_);
  // A replaced file keeps its read and write bits, a new one gets those the
  // umask leaves; nothing the page writes becomes a program.
  const mode_t mode = (exists && S_ISREG(existing.st_mode) ? existing.st_mode : 0666 & ~process_umask()) & 0666;

  std::string temporary;
  FileDescriptor file(create_temporary(directory_fd_, name_, temporary));
  if (file.get() < 0) return std::unexpected(failure(errno));
  const auto discard = [&](int code) -> std::unexpected<std::string> {
    unlinkat(directory_fd_, temporary.c_str(), 0);
    return std::unexpected(failure(code));
  };
  if (const int code = write_all(file.get(), bytes)) return discard(code);
  if (fchmod(file.get(), mode) != 0) return discard(errno);
  struct stat written;
  if (fstat(file.get(), &written) != 0) return discard(errno);
  if (fsync(file.get()) != 0) return discard(errno);
  if (close(file.release()) != 0) return discard(errno);
  // The rename replaces a link at the name rather than following it.
  if (renameat(directory_fd_, temporary.c_str(), directory_fd_, name_.c_str()) != 0) return discard(errno);
  return FileIdentity::of(written);
}

}  // namespace quorvell::shell
