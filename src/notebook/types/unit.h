#pragma once

// The units an amount can carry, their symbols and the conversions among
// weights and among distances.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "notebook/decimal.h"

namespace notebook::types {

enum class CurrencyUnit : std::uint8_t { Dollar, Euro, PoundSterling, Yen };
enum class WeightUnit : std::uint8_t { Kilogram, Gram, Pound };
enum class DistanceUnit : std::uint8_t { Kilometer, Meter, Mile };

// The currency signs, one row each: the unit's symbol, which the tokenizer
// also reads before an amount ("$5") and inside a unit suffix.
struct CurrencySign {
  std::string_view text;  // UTF-8
  CurrencyUnit unit;
};

inline constexpr std::array<CurrencySign, 4> currency_signs{{
    {"$", CurrencyUnit::Dollar},
    {"\u20ac", CurrencyUnit::Euro},
    {"\u00a3", CurrencyUnit::PoundSterling},
    {"\u00a5", CurrencyUnit::Yen},
}};

class Unit {
 public:
  constexpr Unit(CurrencyUnit unit) : member_(unit) {}
  constexpr Unit(WeightUnit unit) : member_(unit) {}
  constexpr Unit(DistanceUnit unit) : member_(unit) {}

  // Exactly one of "$", "€", "£", "¥", "kg", "g", "lb", "km", "m", "mi",
  // compared byte for byte.
  static std::optional<Unit> parse_unit_str(std::string_view text);
  std::string_view symbol() const;

  bool is_currency() const { return std::holds_alternative<CurrencyUnit>(member_); }
  const WeightUnit* weight() const { return std::get_if<WeightUnit>(&member_); }
  const DistanceUnit* distance() const { return std::get_if<DistanceUnit>(&member_); }

  friend bool operator==(const Unit&, const Unit&) = default;

 private:
  std::variant<CurrencyUnit, WeightUnit, DistanceUnit> member_;
};

// Conversions through the base units gram and meter; the base unit itself
// returns the amount unchanged. None when the result leaves the decimal range.
std::optional<Decimal> to_grams(WeightUnit unit, const Decimal& amount);
std::optional<Decimal> from_grams(WeightUnit unit, const Decimal& grams);
std::optional<Decimal> to_meters(DistanceUnit unit, const Decimal& amount);
std::optional<Decimal> from_meters(DistanceUnit unit, const Decimal& meters);

}  // namespace notebook::types
