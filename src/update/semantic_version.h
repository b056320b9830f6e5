#pragma once

// Semantic versions (major.minor.patch, optional pre-release and build
// parts) and their precedence.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvell::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"
  std::string build;        // without the "+"

  // "1.2.3", "1.2.3-beta.1+build.5"; else the reason it is not a version.
  static std::expected<SemanticVersion, std::string> parse(std::string_view text);
  std::string to_string() const;

  bool operator==(const SemanticVersion&) const = default;
};

// Update precedence: major, minor and patch as numbers; then a pre-release
// version below the release; then build metadata, where a version without
// it is below one with it. Identifiers of both parts compare numeric ones by
// value, numeric below alphanumeric, alphanumeric ones as ASCII text, and a
// shorter list below a longer one it begins. Numerically equal build
// identifiers ("01", "1") order by length, so the order is total and agrees
// with ==.
std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace quorvell::update
