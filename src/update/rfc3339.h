#pragma once

// Date-times in the RFC 3339 form with an offset ("2025-01-31T12:00:00Z",
// "2025-01-31T13:00:00.5+01:00"), as a release manifest dates a release.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvell::update {

struct DateTime {
  int year = 0, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;  // second 60: a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
  bool utc = false;        // written "Z" rather than "+00:00"

  // Else the reason it is not an RFC 3339 date-time.
  static std::expected<DateTime, std::string> parse(std::string_view text);
  // The RFC 3339 text: fraction digits as needed, "T", and the offset as parsed.
  std::string to_string() const;
};

}  // namespace quorvell::update
