#pragma once

// A reply region: a sealed memfd that the page side creates and the shell
// writes a reply into. The page side keeps it for further calls, so its
// pages are filled once and then reused. The region may only grow (the seal
// is checked before every use), so neither side can lose its mapping under
// its feet.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quorvell::shell {

// A new, empty region; -1 when the system refuses one.
int create_reply_region();

// Writes `text` at the start of `fd`, growing it as needed. False when `fd`
// is not a region that can only grow, or the system refuses.
bool write_reply_region(int fd, std::string_view text);

// A read-only view of the first `length` bytes of a region.
class MappedReply {
 public:
  static std::optional<MappedReply> map(int fd, std::size_t length);
  MappedReply(MappedReply&& other) noexcept;
  MappedReply& operator=(MappedReply&&) = delete;
  ~MappedReply();

  std::span<const char> bytes() const { return {data_, length_}; }

 private:
  MappedReply(const char* data, std::size_t length) : data_(data), length_(length) {}
  const char* data_;
  std::size_t length_;
};

}  // namespace quorvell::shell
