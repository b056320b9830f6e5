/*
 * Creates, fills and maps the shared-memory regions that carry large replies. A region is a memfd
 * sealed so that it can never shrink and no further seal can be added. Both writer and mapper
 * insist on the shrink seal, and the mapper checks the file's size against the requested length. A
 * mapped range therefore cannot lose its pages under the reader. MappedReply owns one read-only
 * mapping and unmaps it when destroyed.
 */
#include "shell/reply_region.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvell::shell {

namespace {

bool only_grows(int fd) {
  const int seals = fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & F_SEAL_SHRINK) != 0;
}

std::optional<std::size_t> region_size(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return std::nullopt;
  return static_cast<std::size_t>(status.st_size);
}

}  // namespace

int create_reply_region() {
  const int fd = memfd_create("quorvell-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // F_SEAL_SEAL freezes the seal set as it stands now.
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool write_reply_region(int fd, std::string_view text) {
  if (text.empty() || !only_grows(fd)) return false;
  // Written, not mapped: faulting in a fresh mapping of megabytes costs far
  // more here than the copy itself. Writing past the end grows the region.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    // An interrupted write is retried from the same offset. A zero-byte write counts as failure,
    // so the loop cannot spin.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<MappedReply> MappedReply::map(int fd, std::size_t length) {
  if (length == 0 || !only_grows(fd)) return std::nullopt;
  const std::optional<std::size_t> size = region_size(fd);
  if (!size || *size < length) return std::nullopt;
  void* source = mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (source == MAP_FAILED) return std::nullopt;
  return MappedReply(static_cast<const char*>(source), length);
}

// The moved-from object keeps its length but gets a null pointer, so its destructor unmaps
// nothing.
MappedReply::MappedReply(MappedReply&& other) noexcept : data_(other.data_), length_(other.length_) {
  other.data_ = nullptr;
}

MappedReply::~MappedReply() {
  if (data_) munmap(const_cast<char*>(data_), length_);
}

}  // namespace quorvell::shell
