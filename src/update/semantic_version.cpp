/*
 * Parses, prints and orders semantic versions. parse splits off build metadata at the first "+"
 * and a pre-release at the first "-" before it, then requires exactly three dot-separated numbers.
 * The helpers check each part and report the first offending character or identifier. operator<=>
 * compares the numbers, then the pre-release and build lists through compare_identifiers, which
 * walks both lists one identifier at a time.
 */
#include "update/semantic_version.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace quorvell::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }

// "'x'" for a printable character, "byte 0x0A" for anything else.
std::string describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes 0x21 to 0x7E are the visible ASCII characters. A space is quoted too, while a tab prints
  // as "byte 0x09".
  if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
  if (c == ' ') return "' '";
  static constexpr char hex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xF];
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// One of major, minor, patch: digits only, no leading zero, within 64 bits.
std::expected<std::uint64_t, std::string> parse_number(std::string_view text, std::string_view what) {
  if (text.empty()) return std::unexpected("empty " + std::string(what) + " version");
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c))
      return std::unexpected("unexpected character " + describe(c) + " in " + std::string(what) + " version");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying. value * 10 + digit stays within 64 bits exactly when
    // value is at most (max - digit) / 10, so 18446744073709551615 parses and one more does not.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::unexpected(std::string(what) + " version is too large");
    value = value * 10 + digit;
  }
  // This runs after the digits are read, so "0" passes while "01" and "00" fail. For "0x" the bad
  // character is reported first.
  if (text.size() > 1 && text.front() == '0') return std::unexpected(std::string(what) + " version has a leading zero");
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric pre-release
// identifiers compare as numbers, so they may not carry leading zeros.
std::expected<void, std::string> check_identifiers(std::string_view text, std::string_view what,
                                                   bool numeric_without_leading_zero) {
  if (text.empty()) return std::unexpected("empty " + std::string(what));
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // Takes the text up to the next dot, or the rest when no dot is left. Both "beta..1" and
    // "beta." give an empty identifier.
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
    for (char c : part)
      if (!is_identifier_char(c))
        return std::unexpected("unexpected character " + describe(c) + " in " + std::string(what));
    // "0" and alphanumeric identifiers such as "0a" are allowed. Only an all-digit identifier of
    // two or more characters that starts with "0" is refused.
    if (numeric_without_leading_zero && part.size() > 1 && part.front() == '0' && all_digits(part))
      return std::unexpected("numeric " + std::string(what) + " identifier has a leading zero");
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

// Digit strings of any length, by value.
std::strong_ordering compare_numbers(std::string_view a, std::string_view b) {
  // Leading zeros are skipped before comparing, and an all-zero string keeps none. More
  // significant digits mean a larger value, and equal lengths compare digit by digit. Equal values
  // order by their original length, so "1" is below "01".
  const std::string_view a_digits = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view b_digits = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (a_digits.size() != b_digits.size()) return a_digits.size() <=> b_digits.size();
  if (const auto order = a_digits <=> b_digits; order != 0) return order;
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) return compare_numbers(a, b);
  // A numeric identifier is below any alphanumeric one; two alphanumeric ones compare byte by
  // byte.
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a <=> b;
}

// Dot-separated identifier lists, both non-empty.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  while (true) {
    const std::size_t a_dot = a.find('.');
    const std::size_t b_dot = b.find('.');
    if (const auto order = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot)); order != 0) return order;
    // When either list runs out after equal identifiers, the one still holding a dot is longer and
    // therefore greater, so "alpha" is below "alpha.1". If both end, they are equal.
    if (a_dot == std::string_view::npos || b_dot == std::string_view::npos)
      return (a_dot != std::string_view::npos) <=> (b_dot != std::string_view::npos);
    a.remove_prefix(a_dot + 1);
    b.remove_prefix(b_dot + 1);
  }
}

}  // namespace

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0)
    return order;
  // A pre-release comes before its release.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Both pre-releases are now either present or absent; only present ones are compared.
  if (!a.pre_release.empty())
    if (const auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0) return order;
  // Build metadata counts too: the build with it comes after the one without.
  if (a.build.empty() != b.build.empty())
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  // Both builds are empty here, so the versions are equal.
  if (a.build.empty()) return std::strong_ordering::equal;
  return compare_identifiers(a.build, b.build);
}

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  if (text.empty()) return std::unexpected("empty version");

  // The build part starts at the first "+"; the pre-release part at the first
  // "-" before it (pre-release identifiers may themselves contain "-").
  std::string_view rest = text;
  std::string_view build;
  bool has_build = false;
  // The "+" is searched first so that a "-" inside build metadata, as in "1.2.3+build-7", is not
  // taken for a pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  std::string_view pre_release;
  bool has_pre_release = false;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre_release = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre_release = true;
  }

  std::string_view parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = rest.find('.', start);
    if (count == 3) return std::unexpected("expected major.minor.patch, found more parts");
    parts[count++] = rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != 3) return std::unexpected("expected major.minor.patch");

  SemanticVersion version;
  static constexpr std::string_view names[3] = {"major", "minor", "patch"};
  std::uint64_t* fields[3] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    // Parses major, minor and patch in that order and returns the first error, so "x.1.2" reports
    // the major version.
    auto number = parse_number(parts[i], names[i]);
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
  }
  if (has_pre_release) {
    if (auto checked = check_identifiers(pre_release, "pre-release", true); !checked)
      return std::unexpected(checked.error());
    version.pre_release = pre_release;
  }
  if (has_build) {
    if (auto checked = check_identifiers(build, "build metadata", false); !checked)
      return std::unexpected(checked.error());
    version.build = build;
  }
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) text += '-' + pre_release;
  if (!build.empty()) text += '+' + build;
  return text;
}

}  // namespace quorvell::update
