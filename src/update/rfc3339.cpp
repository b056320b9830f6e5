/*
 * Parses and prints RFC 3339 date-times. parse walks the text once with a Reader cursor, in the
 * fixed order date, "T", time, optional fraction, offset. It stops at the first field that is
 * missing or out of range with an "expected …" message, and then requires the whole text to be
 * used up. to_string writes the fields back and drops trailing zeros from the fraction.
 */
#include "update/rfc3339.h"

#include <cstdio>

namespace quorvell::update {
namespace {

// Cursor over the text: every read either consumes what it matched or leaves the position
// unchanged.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }

  // `digits` decimal digits as a number, or -1.
  int number(std::size_t digits) {
    // If too few characters are left, or any of them is not a digit, this gives -1 and consumes
    // nothing; callers test for a negative or out-of-range value.
    if (text_.size() - position_ < digits) return -1;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = text_[position_ + i];
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    position_ += digits;
    return value;
  }

  bool take(char c) { return take_any(c, c) != 0; }

  // The character taken (one of the two), or 0.
  char take_any(char a, char b) {
    if (at_end() || (text_[position_] != a && text_[position_] != b)) return 0;
    return text_[position_++];
  }

  bool next_is_digit() const { return !at_end() && text_[position_] >= '0' && text_[position_] <= '9'; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Index month - 1 is only reached after the month was checked to be 1 to 12. February of 2024
  // gives 29, February of 1900 gives 28.
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

std::unexpected<std::string> invalid(std::string_view what) { return std::unexpected("expected " + std::string(what)); }

}  // namespace

std::expected<DateTime, std::string> DateTime::parse(std::string_view text) {
  Reader in(text);
  DateTime date;
  if ((date.year = in.number(4)) < 0 || !in.take('-')) return invalid("a four-digit year and \"-\"");
  if ((date.month = in.number(2)) < 1 || date.month > 12) return invalid("a month 01 to 12");
  if (!in.take('-')) return invalid("\"-\" after the month");
  // The year and month are already read, so "2023-02-29" fails here, and the message names
  // "2023-02".
  if ((date.day = in.number(2)) < 1 || date.day > days_in_month(date.year, date.month))
    return invalid("a day that exists in " + std::string(text.substr(0, 7)));
  // RFC 3339 allows the separator and the zone letter in lower case.
  if (!in.take_any('T', 't')) return invalid("\"T\" between the date and the time");
  if ((date.hour = in.number(2)) < 0 || date.hour > 23) return invalid("an hour 00 to 23");
  if (!in.take(':') || (date.minute = in.number(2)) < 0 || date.minute > 59)
    return invalid("\":\" and a minute 00 to 59");
  if (!in.take(':') || (date.second = in.number(2)) < 0 || date.second > 60)
    return invalid("\":\" and a second 00 to 60");
  if (in.take('.')) {
    if (!in.next_is_digit()) return invalid("digits after the decimal point");
    // Each fraction digit is weighted by the next lower power of ten of nanoseconds: ".5" adds 5 ×
    // 100000000. From the tenth digit on the scale is 0, so later digits add nothing.
    std::uint32_t scale = 100'000'000;
    while (in.next_is_digit()) {
      // Digits past nanoseconds carry nothing we keep.
      date.nanosecond += static_cast<std::uint32_t>(in.number(1)) * scale;
      scale /= 10;
    }
  }
  if (in.take_any('Z', 'z')) {
    date.utc = true;
  } else if (const char sign = in.take_any('+', '-')) {
    const int hours = in.number(2);
    if (hours < 0 || hours > 23 || !in.take(':')) return invalid("an offset hour 00 to 23 and \":\"");
    const int minutes = in.number(2);
    if (minutes < 0 || minutes > 59) return invalid("an offset minute 00 to 59");
    // "+05:30" gives 330 and "-05:30" gives -330; "Z" leaves the offset at 0 and sets utc instead.
    date.offset_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return invalid("an offset: \"Z\", or \"+\" or \"-\" with hours and minutes");
  }
  if (!in.at_end()) return invalid("nothing after the offset");
  return date;
}

std::string DateTime::to_string() const {
  char text[48];
  int length =
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  if (nanosecond != 0) {
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09u", static_cast<unsigned>(nanosecond));
    std::string_view digits(fraction);
    // Trims the trailing zeros of the nine-digit fraction. 500000000 prints as ".500000000"; its
    // last non-zero is at index 1, so eight characters go and ".5" remains.
    digits.remove_suffix(digits.size() - 1 - digits.find_last_not_of('0'));
    length +=
        std::snprintf(text + length, sizeof text - length, "%.*s", static_cast<int>(digits.size()), digits.data());
  }
  if (utc) {
    std::snprintf(text + length, sizeof text - length, "Z");
  } else {
    // An offset of -330 minutes prints as "-05:30".
    const int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    std::snprintf(text + length, sizeof text - length, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
  }
  return text;
}

}  // namespace quorvell::update
