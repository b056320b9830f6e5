#pragma once

// Tests on eight bytes at once, for the scans over long texts: whether any
// byte of a word has some property, with the usual carry tricks (exact as a
// yes or no, though not telling which byte).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace notebook::byte_scan {

inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t high_bits = 0x8080808080808080;

// Any byte below `bound` (at most 0x80).
constexpr bool any_below(std::uint64_t word, std::uint8_t bound) {
  return ((word - ones * bound) & ~word & high_bits) != 0;
}

constexpr bool any_equal(std::uint64_t word, char c) { return any_below(word ^ (ones * static_cast<std::uint8_t>(c)), 1); }

constexpr bool any_non_ascii(std::uint64_t word) { return (word & high_bits) != 0; }

// Any byte that a JSON string must escape: a control character, a quotation
// mark or a backslash.
constexpr bool any_escaped(std::uint64_t word) {
  return any_below(word, 0x20) || any_equal(word, '"') || any_equal(word, '\\');
}

// From `position`, the first block of eight bytes for which `stops` holds,
// or the last block start before fewer than eight bytes remain.
template <typename Stops>
std::size_t skip_blocks(std::string_view text, std::size_t position, Stops stops) {
  while (position + sizeof(std::uint64_t) <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + position, sizeof word);
    if (stops(word)) break;
    position += sizeof word;
  }
  return position;
}

// After skip_blocks: whether `stops` may hold from `position` on. The last
// bytes, fewer than eight, are tested as one block padded with letters 'a',
// at which no scan stops; a whole block there is where skip_blocks stopped.
template <typename Stops>
bool tail_has(std::string_view text, std::size_t position, Stops stops) {
  const std::size_t length = text.size() - position;
  if (length >= sizeof(std::uint64_t)) return true;
  std::uint64_t word = ones * static_cast<std::uint8_t>('a');
  std::memcpy(&word, text.data() + position, length);
  return stops(word);
}

}  // namespace notebook::byte_scan
