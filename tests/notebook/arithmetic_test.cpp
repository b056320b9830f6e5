/*
 * Tests the notebook's units, evaluation errors, value equality and the evaluator's binary
 * operations. Each test is a table of cases run in a loop under SCOPED_TRACE, so a failing row
 * names itself. Rows build their operands with num, pct, qty and in, which all parse text through
 * dec, and apply turns an Op into a call of the matching evaluator function. Successful results
 * are checked by kind, by unit when the expected value is a quantity, and by normalized decimal
 * text. Failures are checked by error kind and by formatted message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "notebook/decimal.h"
#include "notebook/evaluator.h"
#include "notebook/types/errors.h"
#include "notebook/types/unit.h"
#include "notebook/types/value.h"
#include "decimal_literals.h"
#include "value_description.h"

namespace notebook {
namespace {

using testing::dec;
using testing::describe;
using testing::exact_text;
using testing::value_text;

using types::CurrencyUnit;
using types::DistanceUnit;
using types::EvaluationError;
using types::EvaluationResult;
using types::EvaluationValue;
using types::Unit;
using types::ValueKind;
using types::WeightUnit;

// Units are built straight from the three enums, so Unit converts implicitly from WeightUnit,
// DistanceUnit and CurrencyUnit; the short k-names keep each table row on one line.
const Unit kUsd = CurrencyUnit::Dollar;
const Unit kEur = CurrencyUnit::Euro;
const Unit kGbp = CurrencyUnit::PoundSterling;
const Unit kJpy = CurrencyUnit::Yen;
const Unit kKg = WeightUnit::Kilogram;
const Unit kG = WeightUnit::Gram;
const Unit kLb = WeightUnit::Pound;
const Unit kKm = DistanceUnit::Kilometer;
const Unit kM = DistanceUnit::Meter;
const Unit kMi = DistanceUnit::Mile;

// Largest magnitude these tests treat as representable. A result beyond it, such as kMax + 1, must
// fail with Overflow rather than wrap or round.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1
// Smallest positive decimal, one unit at scale 28. Dividing by it multiplies by 10^28, so 10 /
// kTiny is 10^29, which is past kMax.
constexpr const char* kTiny = "0.0000000000000000000000000001";

// Builds a plain number. A leading "-" is handled by dec, so num("-0") is a negative zero, which
// the zero-sign rows rely on.
EvaluationValue num(std::string_view text) { return EvaluationValue::number(dec(text)); }
// The percentage's fraction: pct("0.1") is 10%.
EvaluationValue pct(std::string_view fraction) { return EvaluationValue::percentage(dec(fraction)); }
// Builds a quantity of the given unit; for example, qty("3", kLb) is three pounds.
EvaluationValue qty(std::string_view text, Unit unit) { return EvaluationValue::quantity(dec(text), unit); }
// The target of a conversion; only its unit is read.
EvaluationValue in(Unit unit) { return qty("0", unit); }

// One enumerator per evaluator entry point, so the tables can name an operation and a single loop
// can run every row.
enum class Op { Add, Subtract, Multiply, Divide, Modulo, PercentOf, Convert };

// Dispatches each Op to its evaluator function. Convert reads only right.unit(), so rows pass
// in(unit) there. The statements after the switch are reached only for a value outside the enum:
// they record a test failure and return a zero number, so the caller still has a result to
// inspect.
EvaluationResult apply(Op op, const EvaluationValue& left, const EvaluationValue& right) {
  switch (op) {
    case Op::Add:
      return evaluator::add(left, right);
    case Op::Subtract:
      return evaluator::subtract(left, right);
    case Op::Multiply:
      return evaluator::multiply(left, right);
    case Op::Divide:
      return evaluator::divide(left, right);
    case Op::Modulo:
      return evaluator::modulo_values(left, right);
    case Op::PercentOf:
      return evaluator::percent_of(left, right);
    case Op::Convert:
      return evaluator::convert(left, right.unit());
  }
  ADD_FAILURE() << "unknown operation";
  return EvaluationValue::number(Decimal{});
}

// ---------------------------------------------------------------------------
// Units

TEST(Unit, ParseAcceptsExactlyTheTenTexts) {
  // One text and the unit it must parse to. symbol() must give back the same text, so parsing and
  // printing are checked as inverses.
  struct Case {
    std::string_view text;
    Unit unit;
  };
  const Case cases[] = {
      {"$", kUsd}, {"€", kEur}, {"£", kGbp}, {"¥", kJpy}, {"kg", kKg},
      {"g", kG},   {"lb", kLb}, {"km", kKm}, {"m", kM},   {"mi", kMi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Unit> parsed = Unit::parse_unit_str(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == c.unit);
    EXPECT_EQ(c.unit.symbol(), c.text);
  }
  // Symbols are UTF-8 bytes, not characters: "€" takes three bytes, and "£" and "¥" take two each.
  // The size checks therefore confirm that symbol() returns the encoded text.
  EXPECT_EQ(kEur.symbol().size(), 3u);
  EXPECT_EQ(kGbp.symbol().size(), 2u);
  EXPECT_EQ(kJpy.symbol().size(), 2u);
}

TEST(Unit, ParseRejectsEverythingElse) {
  // Parsing is exact and case-sensitive: it accepts no plurals, no spaces, no currency codes and
  // no doubled symbols. The last two rows are byte-counted views: a "€" missing its final byte,
  // and "m" followed by a NUL. Parse must therefore compare the whole view, including its length,
  // and not stop at a NUL.
  const std::string_view cases[] = {
      "KG",
      "Kg",
      "kG",
      "lbs",
      "kgx",
      "",
      " kg",
      "kg ",
      "M",
      "Mi",
      "KM",
      "G",
      "LB",
      "gram",
      "k",
      "l",
      "$$",
      "€€",
      "EUR",
      "USD",
      std::string_view("\xE2\x82", 2),  // "€" cut short
      std::string_view("m\0", 2),
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(Unit::parse_unit_str(text).has_value());
  }
}

// Units of the same kind still compare unequal, and the accessors report the kind. weight() and
// distance() return a pointer to the held enum value, or nullptr for a unit of another kind, and
// is_currency() is true only for money.
TEST(Unit, MembersOfOneKindAreDifferentUnits) {
  EXPECT_FALSE(kKg == kG);
  EXPECT_FALSE(kKm == kM);
  EXPECT_FALSE(kUsd == kEur);
  EXPECT_TRUE(kKg == Unit(WeightUnit::Kilogram));

  // ASSERT ends the test before the pointer is dereferenced on the next line.
  ASSERT_NE(kLb.weight(), nullptr);
  EXPECT_EQ(*kLb.weight(), WeightUnit::Pound);
  EXPECT_EQ(kLb.distance(), nullptr);
  EXPECT_FALSE(kLb.is_currency());
  ASSERT_NE(kMi.distance(), nullptr);
  EXPECT_EQ(*kMi.distance(), DistanceUnit::Mile);
  EXPECT_TRUE(kJpy.is_currency());
  EXPECT_EQ(kJpy.weight(), nullptr);
}

TEST(Unit, ConversionThroughBaseUnits) {
  using Conversion = std::optional<Decimal> (*)(const Decimal&);
  struct Case {
    std::string_view name;
    Conversion convert;
    std::string_view amount;
    std::string_view expected;
    bool exact;  // compare to_string: the base unit does no arithmetic
  };
  // At the range edges, 79228162514264337593543950.335 kg times 1000 lands exactly on kMax, one
  // unit more does not fit, and 10^26 kg would be 10^29 g. kMax in pounds or miles overflows,
  // while kMax meters to meters is returned as is. kTiny grams to kilograms is 10^-31, below the
  // smallest step, so it becomes 0.
  const Case cases[] = {
      {"kg to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Kilogram, d); }, "5", "5000", false},
      {"kg to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Kilogram, d); }, "1.5", "1500", false},
      {"lb to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Pound, d); }, "1", "453.59237", false},
      {"lb to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Pound, d); }, "3", "1360.77711", false},
      {"g to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Gram, d); }, "5.50", "5.50", true},
      {"g to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Gram, d); }, "-0", "-0", true},
      {"g to kg", [](const Decimal& d) { return types::from_grams(WeightUnit::Kilogram, d); }, "2500", "2.5", false},
      {"g to kg", [](const Decimal& d) { return types::from_grams(WeightUnit::Kilogram, d); }, "6360.77711",
       "6.36077711", false},
      {"g to lb", [](const Decimal& d) { return types::from_grams(WeightUnit::Pound, d); }, "453.59237", "1", false},
      {"g to lb", [](const Decimal& d) { return types::from_grams(WeightUnit::Pound, d); }, "1000",
       "2.2046226218487758072297380135", false},
      {"g to g", [](const Decimal& d) { return types::from_grams(WeightUnit::Gram, d); }, "-0.00", "-0.00", true},
      {"km to m", [](const Decimal& d) { return types::to_meters(DistanceUnit::Kilometer, d); }, "1.5", "1500", false},
      {"mi to m", [](const Decimal& d) { return types::to_meters(DistanceUnit::Mile, d); }, "1", "1609.344", false},
      {"m to m", [](const Decimal& d) { return types::to_meters(DistanceUnit::Meter, d); }, "2.50", "2.50", true},
      {"m to km", [](const Decimal& d) { return types::from_meters(DistanceUnit::Kilometer, d); }, "1", "0.001", false},
      {"m to mi", [](const Decimal& d) { return types::from_meters(DistanceUnit::Mile, d); }, "8046.72", "5", false},
      {"m to mi", [](const Decimal& d) { return types::from_meters(DistanceUnit::Mile, d); }, "5000",
       "3.1068559611866698480871709218", false},
      {"m to m", [](const Decimal& d) { return types::from_meters(DistanceUnit::Meter, d); }, "-7", "-7", true},
      // The edges of the range.
      {"kg to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Kilogram, d); },
       "79228162514264337593543950.335", kMax, false},
      {"kg to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Kilogram, d); },
       "79228162514264337593543950.336", "none", false},
      {"kg to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Kilogram, d); },
       "100000000000000000000000000", "none", false},
      {"lb to g", [](const Decimal& d) { return types::to_grams(WeightUnit::Pound, d); }, kMax, "none", false},
      {"mi to m", [](const Decimal& d) { return types::to_meters(DistanceUnit::Mile, d); }, kMax, "none", false},
      {"m to m", [](const Decimal& d) { return types::to_meters(DistanceUnit::Meter, d); }, kMax, kMax, true},
      {"g to kg", [](const Decimal& d) { return types::from_grams(WeightUnit::Kilogram, d); }, kTiny, "0", false},
  };
  // Exact rows compare to_string, so the scale and sign of "5.50" or "-0.00" must come back
  // untouched. Other rows compare normalized text, because multiplying by a factor may leave
  // trailing fraction zeros.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::string(c.amount));
    const std::optional<Decimal> result = c.convert(dec(c.amount));
    EXPECT_EQ(c.exact ? exact_text(result) : value_text(result), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Errors and values

TEST(EvaluationError, MessageOfEveryKind) {
  using Kind = EvaluationError::Kind;
  // An error, the kind it must report and the exact text of fmt().
  struct Case {
    EvaluationError error;
    Kind kind;
    std::string_view message;
  };
  // A message for a name is just the name. unit_mismatch prints both symbols around "≠" even when
  // they are the same unit, unsupported_square appends "²" to the symbol, and invalid prefixes its
  // text with "Invalid: ".
  const Case cases[] = {
      {EvaluationError::unknown_variable("price"), Kind::UnknownVariable, "price"},
      {EvaluationError::division_by_zero(), Kind::DivisionByZero, "Division by 0"},
      {EvaluationError::unknown_function("foo"), Kind::UnknownFunction, "foo"},
      {EvaluationError::invalid_argument("sqrt"), Kind::InvalidArgument, "sqrt"},
      {EvaluationError::unit_mismatch(kKg, kKm), Kind::UnitMismatch, "kg ≠ km"},
      {EvaluationError::unit_mismatch(kEur, kGbp), Kind::UnitMismatch, "€ ≠ £"},
      {EvaluationError::unit_mismatch(kKg, kKg), Kind::UnitMismatch, "kg ≠ kg"},
      {EvaluationError::invalid("source must be a quantity"), Kind::Invalid, "Invalid: source must be a quantity"},
      {EvaluationError::unsupported_square(kKg), Kind::UnsupportedSquare, "kg² not supported"},
      {EvaluationError::unsupported_square(kJpy), Kind::UnsupportedSquare, "¥² not supported"},
      {EvaluationError::overflow(), Kind::Overflow, "Number too large"},
  };
  // Both kind and formatted text are compared, so a right message under a wrong kind still fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.fmt(), c.message);
  }
}

// The error must hold its own copy of the name. The source is overwritten with text of the same
// length, so no reallocation happens, and a retained view would read "xxxxx" instead of "width".
TEST(EvaluationError, OwnsItsTexts) {
  std::string name = "width";
  const EvaluationError error = EvaluationError::unknown_variable(name);
  name.assign("xxxxx");
  EXPECT_EQ(error.fmt(), "width");
}

// Equality needs the same kind and, for quantities, the same unit; it then compares decimals by
// value, so scale and the sign of zero do not matter. with_decimal replaces only the decimal and
// keeps the kind and unit.
TEST(EvaluationValue, EqualityByKindUnitAndValue) {
  EXPECT_TRUE(num("0") == num("-0.00"));
  EXPECT_TRUE(qty("5", kKg) == qty("5.000", kKg));
  EXPECT_FALSE(qty("5", kKg) == qty("5", kG));
  EXPECT_FALSE(qty("5", kUsd) == num("5"));
  EXPECT_FALSE(pct("0.5") == num("0.5"));
  EXPECT_TRUE(qty("5", kLb).with_decimal(dec("7")) == qty("7", kLb));
  EXPECT_TRUE(pct("0.5").with_decimal(dec("2")) == pct("2"));
}

// ---------------------------------------------------------------------------
// Arithmetic between values

enum class Sign { Unchecked, Positive, Negative };

// Each row runs one operation and checks the result's kind, unit and value; Sign fixes the sign of
// a zero result where that matters.
TEST(EvaluatorArithmetic, Results) {
  struct Case {
    // The expression the row stands for, shown in the trace.
    std::string_view line;
    EvaluationValue left;
    Op op;
    EvaluationValue right;
    EvaluationValue expected;  // kind, unit of a quantity, value
    // Unchecked skips the sign test. Positive or Negative also requires the result to be zero.
    Sign zero_sign = Sign::Unchecked;
  };
  using enum Op;
  // With a percentage on the right, + and - scale the left operand by 1 ± p and keep its kind: -50
  // - 10% is -50 - (-5) = -45. Other mixes of kinds add or subtract the bare decimals and give a
  // number, so 10% + 5 is 0.1 + 5 = 5.1. For two quantities of one kind, 5kg + 3lb adds 1360.77711
  // g, that is 1.36077711 kg, for a total of 6.36077711 kg.
  const Case cases[] = {
      // A percentage on the right raises or lowers by that share.
      {"100 + 10%", num("100"), Add, pct("0.1"), num("110")},
      {"100 - 10%", num("100"), Subtract, pct("0.1"), num("90")},
      {"-50 - 10%", num("-50"), Subtract, pct("0.1"), num("-45")},
      {"5kg + 10%", qty("5", kKg), Add, pct("0.1"), qty("5.5", kKg)},
      {"5kg - 10%", qty("5", kKg), Subtract, pct("0.1"), qty("4.5", kKg)},
      {"$100 - 15%", qty("100", kUsd), Subtract, pct("0.15"), qty("85", kUsd)},
      {"10% + 5%", pct("0.1"), Add, pct("0.05"), pct("0.15")},
      {"10% - 15%", pct("0.1"), Subtract, pct("0.15"), pct("-0.05")},
      // Every other mix drops to a number of the raw decimals.
      {"5kg + 3", qty("5", kKg), Add, num("3"), num("8")},
      {"3 + 5kg", num("3"), Add, qty("5", kKg), num("8")},
      {"$5 + 3", qty("5", kUsd), Add, num("3"), num("8")},
      {"5kg - 3", qty("5", kKg), Subtract, num("3"), num("2")},
      {"10 - 5kg", num("10"), Subtract, qty("5", kKg), num("5")},
      {"10% + 5", pct("0.1"), Add, num("5"), num("5.1")},
      {"10% - 5", pct("0.1"), Subtract, num("5"), num("-4.9")},
      {"10% + 5kg", pct("0.1"), Add, qty("5", kKg), num("5.1")},
      {"10% - 5kg", pct("0.1"), Subtract, qty("5", kKg), num("-4.9")},
      // Quantity and quantity: same unit, or converted into the left unit.
      {"$5 + $3", qty("5", kUsd), Add, qty("3", kUsd), qty("8", kUsd)},
      {"€5 + €2.5", qty("5", kEur), Add, qty("2.5", kEur), qty("7.5", kEur)},
      {"5kg - 3kg", qty("5", kKg), Subtract, qty("3", kKg), qty("2", kKg)},
      {"5kg + 3lb", qty("5", kKg), Add, qty("3", kLb), qty("6.36077711", kKg)},
      {"3lb + 5kg", qty("3", kLb), Add, qty("5", kKg), qty("14.023113109243879036148690067", kLb)},
      {"5kg + 500g", qty("5", kKg), Add, qty("500", kG), qty("5.5", kKg)},
      {"500g + 5kg", qty("500", kG), Add, qty("5", kKg), qty("5500", kG)},
      {"5kg - 500g", qty("5", kKg), Subtract, qty("500", kG), qty("4.5", kKg)},
      {"500g - 5kg", qty("500", kG), Subtract, qty("5", kKg), qty("-4500", kG)},
      {"1km + 1mi", qty("1", kKm), Add, qty("1", kMi), qty("2.609344", kKm)},
      {"1mi - 1km", qty("1", kMi), Subtract, qty("1", kKm), qty("0.3786288077626660303825658156", kMi)},
      {"5kg - 5kg", qty("5", kKg), Subtract, qty("5", kKg), qty("0", kKg), Sign::Positive},
      // Zero signs of sums.
      {"0 + -0", num("0"), Add, num("-0"), num("0"), Sign::Negative},
      {"5 - 5", num("5"), Subtract, num("5"), num("0"), Sign::Positive},

      // Multiplication ("of" included).
      {"3 * 4", num("3"), Multiply, num("4"), num("12")},
      {"3 * 50%", num("3"), Multiply, pct("0.5"), num("1.5")},
      {"20% of 50", pct("0.2"), Multiply, num("50"), num("10")},
      {"50% * 50%", pct("0.5"), Multiply, pct("0.5"), num("0.25")},
      {"20% of 50kg", pct("0.2"), Multiply, qty("50", kKg), qty("10", kKg)},
      {"2 * 5kg", num("2"), Multiply, qty("5", kKg), qty("10", kKg)},
      {"5kg * 2", qty("5", kKg), Multiply, num("2"), qty("10", kKg)},
      {"50kg * 20%", qty("50", kKg), Multiply, pct("0.2"), qty("10", kKg)},
      {"$2 * 3", qty("2", kUsd), Multiply, num("3"), qty("6", kUsd)},
      {"0 * -3", num("0"), Multiply, num("-3"), num("0"), Sign::Positive},

      // Division.
      {"1 / 3", num("1"), Divide, num("3"), num("0.3333333333333333333333333333")},
      {"2 / 3", num("2"), Divide, num("3"), num("0.6666666666666666666666666667")},
      {"10 / 50%", num("10"), Divide, pct("0.5"), num("20")},
      {"10 / 2kg", num("10"), Divide, qty("2", kKg), num("5")},
      {"10kg / 2", qty("10", kKg), Divide, num("2"), qty("5", kKg)},
      {"10kg / 50%", qty("10", kKg), Divide, pct("0.5"), num("20")},
      {"50% / 2", pct("0.5"), Divide, num("2"), num("0.25")},
      {"50% / 25%", pct("0.5"), Divide, pct("0.25"), num("2")},
      {"50% / 5kg", pct("0.5"), Divide, qty("5", kKg), num("0.1")},
      {"-0 / 5", num("-0"), Divide, num("5"), num("0"), Sign::Positive},

      // Floored modulo: always a number, the divisor's sign.
      {"10 mod 3", num("10"), Modulo, num("3"), num("1")},
      {"10 mod -3", num("10"), Modulo, num("-3"), num("-2")},
      {"-10 mod 3", num("-10"), Modulo, num("3"), num("2")},
      {"-10 mod -3", num("-10"), Modulo, num("-3"), num("-1")},
      {"-1 mod 3", num("-1"), Modulo, num("3"), num("2")},
      {"7.5 mod 2", num("7.5"), Modulo, num("2"), num("1.5")},
      {"1 mod 0.3", num("1"), Modulo, num("0.3"), num("0.1")},
      {"9 mod 3", num("9"), Modulo, num("3"), num("0"), Sign::Positive},
      {"-9 mod 3", num("-9"), Modulo, num("3"), num("0"), Sign::Positive},
      {"10kg mod 3lb", qty("10", kKg), Modulo, qty("3", kLb), num("1")},
      {"$10 mod 3km", qty("10", kUsd), Modulo, qty("3", kKm), num("1")},
      {"5.5kg mod 2", qty("5.5", kKg), Modulo, num("2"), num("1.5")},
      {"10% mod 3%", pct("0.1"), Modulo, pct("0.03"), num("0.01")},

      // Percentage of: the ratio as a percentage.
      {"50 as % of 200", num("50"), PercentOf, num("200"), pct("0.25")},
      {"5kg as % of 10", qty("5", kKg), PercentOf, num("10"), pct("0.5")},
      {"3 as % of 5kg", num("3"), PercentOf, qty("5", kKg), pct("0.6")},
      {"10 as % of 40%", num("10"), PercentOf, pct("0.4"), pct("25")},
      {"5kg as % of 20kg", qty("5", kKg), PercentOf, qty("20", kKg), pct("0.25")},
      {"$5 as % of $20", qty("5", kUsd), PercentOf, qty("20", kUsd), pct("0.25")},
      {"500g as % of 2kg", qty("500", kG), PercentOf, qty("2", kKg), pct("0.25")},
      {"2lb as % of 1kg", qty("2", kLb), PercentOf, qty("1", kKg), pct("0.90718474")},
      {"1km as % of 1mi", qty("1", kKm), PercentOf, qty("1", kMi), pct("0.6213711922373339696174341844")},

      // Conversion.
      {"5kg in kg", qty("5", kKg), Convert, in(kKg), qty("5", kKg)},
      {"5kg in g", qty("5", kKg), Convert, in(kG), qty("5000", kG)},
      {"2500g in kg", qty("2500", kG), Convert, in(kKg), qty("2.5", kKg)},
      {"1lb in kg", qty("1", kLb), Convert, in(kKg), qty("0.45359237", kKg)},
      {"1kg in lb", qty("1", kKg), Convert, in(kLb), qty("2.2046226218487758072297380135", kLb)},
      {"-2lb in g", qty("-2", kLb), Convert, in(kG), qty("-907.18474", kG)},
      {"5km in mi", qty("5", kKm), Convert, in(kMi), qty("3.1068559611866698480871709218", kMi)},
      {"1mi in km", qty("1", kMi), Convert, in(kKm), qty("1.609344", kKm)},
      {"1mi in m", qty("1", kMi), Convert, in(kM), qty("1609.344", kM)},
      {"1500m in km", qty("1500", kM), Convert, in(kKm), qty("1.5", kKm)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Percent-of divides left by right and returns the ratio as a percentage. For example, 2lb is
    // 907.18474 g, so 2lb as % of 1kg is 0.90718474, and 10 as % of 40% is 10 / 0.4 = 25.
    const EvaluationResult result = apply(c.op, c.left, c.right);
    // An error where a value was expected is reported with its message and the row is skipped,
    // because the later checks would read a missing value.
    if (!result) {
      ADD_FAILURE() << "failed with: " << result.error().fmt();
      continue;
    }
    // Kind is compared first, because kinds change by operation. Two percentages multiply to a
    // plain number (0.5 × 0.5 = 0.25), and 10kg / 50% is the number 20, not a quantity.
    if (result->kind() != c.expected.kind()) {
      ADD_FAILURE() << "gave " << describe(*result, true);
      continue;
    }
    // Units are compared only for quantities. This is where 3lb + 5kg must stay in pounds and 500g
    // - 5kg must give -4500 g.
    if (c.expected.kind() == ValueKind::Quantity) {
      EXPECT_TRUE(result->unit() == c.expected.unit()) << describe(*result, true);
    }
    // Normalized text on both sides ignores trailing zeros. Floored modulo takes the divisor's
    // sign: 10 mod -3 is 10 - (-3)(-4) = -2, and -10 mod 3 is -10 - 3(-4) = 2.
    EXPECT_EQ(result->decimal().normalized().to_string(), c.expected.decimal().normalized().to_string());
    // Normalizing drops the sign of zero, so the sign is checked here. 0 + -0 keeps the negative
    // zero of the right operand, while 5 - 5, 0 * -3, -0 / 5 and 9 mod 3 give positive zeros.
    if (c.zero_sign != Sign::Unchecked) {
      EXPECT_TRUE(result->decimal().is_zero()) << describe(*result, true);
      EXPECT_EQ(result->decimal().is_negative(), c.zero_sign == Sign::Negative) << describe(*result, true);
    }
  }
}

// Every row must fail; the row gives the error kind and the exact message.
TEST(EvaluatorArithmetic, Failures) {
  using Kind = EvaluationError::Kind;
  struct Case {
    std::string_view line;
    EvaluationValue left;
    Op op;
    EvaluationValue right;
    Kind kind;
    std::string_view message;
  };
  using enum Op;
  // Multiplying two quantities of the same unit is an unsupported square, and of two different
  // units a mismatch; dividing even equal units is a mismatch. Conversion needs a quantity source
  // and a target measuring the same thing, and money is never converted. Among the overflow rows,
  // 1e26km + 1m fails although the right operand is tiny, and max mod 0.5 fails although any
  // remainder would be below 0.5.
  const Case cases[] = {
      // Units that do not meet.
      {"5kg + 3km", qty("5", kKg), Add, qty("3", kKm), Kind::UnitMismatch, "kg ≠ km"},
      {"3km - 5kg", qty("3", kKm), Subtract, qty("5", kKg), Kind::UnitMismatch, "km ≠ kg"},
      {"$5 + €5", qty("5", kUsd), Add, qty("5", kEur), Kind::UnitMismatch, "$ ≠ €"},
      {"£5 - ¥5", qty("5", kGbp), Subtract, qty("5", kJpy), Kind::UnitMismatch, "£ ≠ ¥"},
      {"$5 + 5kg", qty("5", kUsd), Add, qty("5", kKg), Kind::UnitMismatch, "$ ≠ kg"},
      {"5mi + $5", qty("5", kMi), Add, qty("5", kUsd), Kind::UnitMismatch, "mi ≠ $"},
      {"5kg * 3kg", qty("5", kKg), Multiply, qty("3", kKg), Kind::UnsupportedSquare, "kg² not supported"},
      {"$2 * $3", qty("2", kUsd), Multiply, qty("3", kUsd), Kind::UnsupportedSquare, "$² not supported"},
      {"5kg * 3g", qty("5", kKg), Multiply, qty("3", kG), Kind::UnitMismatch, "kg ≠ g"},
      {"5m * 3km", qty("5", kM), Multiply, qty("3", kKm), Kind::UnitMismatch, "m ≠ km"},
      {"10kg / 2kg", qty("10", kKg), Divide, qty("2", kKg), Kind::UnitMismatch, "kg ≠ kg"},
      {"10kg / 2g", qty("10", kKg), Divide, qty("2", kG), Kind::UnitMismatch, "kg ≠ g"},
      {"$5 as % of €10", qty("5", kUsd), PercentOf, qty("10", kEur), Kind::UnitMismatch, "$ ≠ €"},
      {"5kg as % of 3km", qty("5", kKg), PercentOf, qty("3", kKm), Kind::UnitMismatch, "kg ≠ km"},
      {"$5 as % of 5kg", qty("5", kUsd), PercentOf, qty("5", kKg), Kind::UnitMismatch, "$ ≠ kg"},
      {"5 in kg", num("5"), Convert, in(kKg), Kind::Invalid, "Invalid: source must be a quantity"},
      {"50% in kg", pct("0.5"), Convert, in(kKg), Kind::Invalid, "Invalid: source must be a quantity"},
      {"5kg in km", qty("5", kKg), Convert, in(kKm), Kind::UnitMismatch, "kg ≠ km"},
      {"5km in g", qty("5", kKm), Convert, in(kG), Kind::UnitMismatch, "km ≠ g"},
      {"$5 in kg", qty("5", kUsd), Convert, in(kKg), Kind::UnitMismatch, "$ ≠ kg"},
      {"$5 in €", qty("5", kUsd), Convert, in(kEur), Kind::UnitMismatch, "$ ≠ €"},
      {"$5 in $", qty("5", kUsd), Convert, in(kUsd), Kind::UnitMismatch, "$ ≠ $"},  // money is never converted

      // Results past the decimal range.
      {"max + 1", num(kMax), Add, num("1"), Kind::Overflow, "Number too large"},
      {"-max - 1", num("-79228162514264337593543950335"), Subtract, num("1"), Kind::Overflow, "Number too large"},
      {"$max + $1", qty(kMax, kUsd), Add, qty("1", kUsd), Kind::Overflow, "Number too large"},
      {"max * 2", num(kMax), Multiply, num("2"), Kind::Overflow, "Number too large"},
      {"5 * max kg", num("5"), Multiply, qty(kMax, kKg), Kind::Overflow, "Number too large"},
      // The share itself overflows, though max - 2·max would fit.
      {"max - 200%", num(kMax), Subtract, pct("2"), Kind::Overflow, "Number too large"},
      {"max kg + 200%", qty(kMax, kKg), Add, pct("2"), Kind::Overflow, "Number too large"},
      {"10 / tiny", num("10"), Divide, num(kTiny), Kind::Overflow, "Number too large"},
      {"10kg / tiny", qty("10", kKg), Divide, num(kTiny), Kind::Overflow, "Number too large"},
      {"max mod 0.5", num(kMax), Modulo, num("0.5"), Kind::Overflow, "Number too large"},
      {"10 as % of tiny", num("10"), PercentOf, num(kTiny), Kind::Overflow, "Number too large"},
      {"1e26kg as % of 1g", qty("100000000000000000000000000", kKg), PercentOf, qty("1", kG), Kind::Overflow,
       "Number too large"},
      {"1e26km + 1m", qty("100000000000000000000000000", kKm), Add, qty("1", kM), Kind::Overflow, "Number too large"},
      {"1m + 1e26km", qty("1", kM), Add, qty("100000000000000000000000000", kKm), Kind::Overflow, "Number too large"},
      {"1e26km in m", qty("100000000000000000000000000", kKm), Convert, in(kM), Kind::Overflow, "Number too large"},
      {"max lb in kg", qty(kMax, kLb), Convert, in(kKg), Kind::Overflow, "Number too large"},
  };
  // A success is itself a failure here and is reported with the value that came back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const EvaluationResult result = apply(c.op, c.left, c.right);
    if (result) {
      ADD_FAILURE() << "gave " << describe(*result, true);
      continue;
    }
    EXPECT_EQ(result.error().kind(), c.kind);
    EXPECT_EQ(result.error().fmt(), c.message);
  }
}

}  // namespace
}  // namespace notebook
