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

constexpr bool any_equal(std::uint64_t word, char c) {
  return any_below(word ^ (ones * static_cast<std::uint8_t>(c)), 1);
}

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

// After skip_blocks: whether `stops` may hold from `position` on. Fewer than
// eight bytes left are tested at once as the text's last eight bytes, which
// skip_blocks found clean up to them; a whole block left is where it stopped.
template <typename Stops>
bool tail_has(std::string_view text, std::size_t position, Stops stops) {
  if (text.size() - position >= sizeof(std::uint64_t)) return true;
  if (text.size() < sizeof(std::uint64_t)) {
    std::uint64_t word = ones * static_cast<std::uint8_t>('a');  // a letter, at which no scan stops
    std::memcpy(&word, text.data() + position, text.size() - position);
    return stops(word);
  }
  std::uint64_t word;
  std::memcpy(&word, text.data() + text.size() - sizeof word, sizeof word);
  return stops(word);
}

// How many bytes of `text` are `c`.
inline std::size_t count(std::string_view text, char c) {
  const std::uint64_t pattern = ones * static_cast<std::uint8_t>(c);
  std::size_t total = 0;
  std::size_t position = 0;
  for (; position + sizeof(std::uint64_t) <= text.size(); position += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + position, sizeof word);
    const std::uint64_t matches = word ^ pattern;  // zero bytes where `c` is
    // The high bit of each byte set exactly where the byte is zero: no carry
    // crosses a byte, so the count is exact.
    const std::uint64_t zeros = ~(((matches & ~high_bits) + ~high_bits) | matches) & high_bits;
    total += static_cast<std::size_t>(((zeros >> 7) * ones) >> 56);
  }
  for (; position < text.size(); ++position) total += text[position] == c ? 1 : 0;
  return total;
}

}  // namespace notebook::byte_scan
