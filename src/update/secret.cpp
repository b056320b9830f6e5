/*
 * Owns one sodium_malloc block sized at construction. append copies bytes in behind what is
 * already held, and the destructor returns the block to sodium_free. A move leaves the source
 * empty, so only one object frees the block.
 */
#include "update/secret.h"

#include <sodium.h>

#include <cstring>
#include <utility>

namespace quorvell::update {

Secret::Secret(std::size_t capacity) {
  // If libsodium cannot start, capacity stays 0, so every non-empty append fails.
  if (sodium_init() < 0) return;
  data_ = static_cast<char*>(sodium_malloc(capacity));
  if (data_) capacity_ = capacity;
}

Secret::~Secret() {
  sodium_free(data_);  // wipes before it frees
}

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

bool Secret::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  // size_ never exceeds capacity_, so the subtraction cannot wrap.
  if (bytes.size() > capacity_ - size_) return false;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace quorvell::update
