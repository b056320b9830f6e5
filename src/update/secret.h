#pragma once

// Bytes that must not outlive their one use, such as a password: held in
// locked memory that is never swapped out, never copied or grown, and
// wiped when released.

#include <cstddef>
#include <string_view>

namespace quorvell::update {

class Secret {
 public:
  // Room for `capacity` bytes; an empty secret when memory cannot be locked.
  explicit Secret(std::size_t capacity);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&&) = delete;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  // False, and nothing added, when `bytes` does not fit.
  bool append(std::string_view bytes);
  std::string_view view() const { return {data_, size_}; }
  std::size_t capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quorvell::update
