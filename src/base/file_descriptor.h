#pragma once

// A file descriptor that closes itself: every early return of a system call
// sequence leaves nothing open.

#include <unistd.h>

#include <utility>

namespace quorvell {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~FileDescriptor() { reset(); }

  // -1 when it holds none.
  int get() const { return fd_; }
  // Hands the descriptor over unclosed, for a caller that closes it and
  // needs close's own result.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace quorvell
