#include "shell/permissions.h"

namespace quorvell::shell {
namespace {

// Length of the UTF-8 sequence that starts at text[i], so that "?" takes one
// character rather than one byte. A malformed or cut-off sequence counts as
// single bytes.
std::size_t char_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else if (lead >= 0xE0)
    length = lead <= 0xEF ? 3 : 1;
  else if (lead >= 0xC2)
    length = 2;
  if (i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

// Greedy matching with a single backtrack point: on a mismatch, the most
// recent "*" takes one more character and matching resumes after it. Earlier
// stars never need revisiting, so this is O(pattern × text) in the worst case
// and uses no recursion.
bool GlobPattern::matches(std::string_view text) const {
  const std::string_view pattern = pattern_;
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos;  // just after the last "*"
  std::size_t star_t = 0;                       // where that star's run ends
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < pattern.size()) {
      const std::size_t text_len = char_length(text, t);
      if (pattern[p] == '?') {
        ++p;
        t += text_len;
        continue;
      }
      const std::size_t pattern_len = char_length(pattern, p);
      if (pattern_len == text_len && pattern.substr(p, pattern_len) == text.substr(t, text_len)) {
        p += pattern_len;
        t += text_len;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    star_t += char_length(text, star_t);
    p = star_p;
    t = star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PermissionAuthority::allows(std::string_view command, std::string_view window_label, bool local_content) const {
  const auto found = allowed_commands_.find(command);
  if (found == allowed_commands_.end()) return false;
  for (const GrantEntry& entry : found->second) {
    if (entry.local_content_only && !local_content) continue;
    for (const GlobPattern& window : entry.windows)
      if (window.matches(window_label)) return true;
  }
  return false;
}

}  // namespace quorvell::shell
