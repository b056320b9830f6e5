/*
 * Tests the notebook's expression engine from end to end. Each line is parsed, its expression is
 * evaluated against a chosen variable map, and the resulting value or error text is compared with
 * an expected string. The helper run folds both steps into one Outcome, so the table-driven tests
 * can check descriptions, messages or the overflow error kind from the same result. Maps holds
 * shared variable tables that rows point to, and a null pointer selects the empty one. Later tests
 * probe the nesting limit, very long flat chains, growth of the variable table, and the built-in
 * constants and functions called directly.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "notebook/builtins.h"
#include "notebook/decimal.h"
#include "notebook/evaluator.h"
#include "notebook/parser.h"
#include "notebook/types/errors.h"
#include "notebook/types/syntax.h"
#include "notebook/types/unit.h"
#include "notebook/types/value.h"
#include "decimal_literals.h"
#include "value_description.h"

namespace notebook {
namespace {

using testing::dec;
using testing::describe;

using evaluator::ExpressionEvaluator;
using evaluator::VariableMap;
using parser::ExpressionParser;
using types::CurrencyUnit;
using types::EvaluationError;
using types::EvaluationResult;
using types::EvaluationValue;
using types::ParseError;
using types::Statement;
using types::ValueKind;
using types::WeightUnit;

// The tests treat this as the edge of the decimal range: adding 1 to it, or doubling it, must
// report overflow, and big_percentages stores it as a fraction.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1

// Both helpers build values from decimal text through dec. pct takes the stored fraction, not the
// typed percent, so pct("0.25") is 25%, just as "5 %" evaluates to percentage 0.05.
EvaluationValue num(std::string_view text) { return EvaluationValue::number(dec(text)); }
EvaluationValue pct(std::string_view fraction) { return EvaluationValue::percentage(dec(fraction)); }

// "number 8", "percentage 0.05", "quantity 6.36077711 kg": the decimal
// normalized, so a zero shows as "0" whatever its sign (checked apart).
// A line as the engine runs it: parse, then evaluate the statement's
// expression (for an assignment its right-hand side).
struct Outcome {
  // This is empty whenever parsing or evaluation failed; message is then filled in, and otherwise
  // it stays empty.
  std::optional<EvaluationValue> value;
  std::string message;                                   // ParseError::fmt or EvaluationError::fmt
  std::optional<EvaluationError::Kind> evaluation_kind;  // set for evaluation errors only
};

// A parse error returns at once, so evaluation never sees a malformed line, and evaluation_kind
// stays empty to tell parse errors from evaluation errors. Each call builds a fresh evaluator over
// a const map, so an assignment such as "y = x + 1" only yields 5 and stores nothing for later
// rows.
Outcome run(std::string_view line, const VariableMap& variables) {
  const std::expected<Statement, ParseError> statement = ExpressionParser::parse(line);
  if (!statement) return {std::nullopt, statement.error().fmt(), std::nullopt};
  const EvaluationResult result = ExpressionEvaluator(variables).evaluate_expr(statement->expression);
  if (!result) return {std::nullopt, result.error().fmt(), result.error().kind()};
  return {*result, {}, std::nullopt};
}

// Reserving the final size once keeps the 100000-piece strings from reallocating as they grow; for
// example, repeat("+1", 3) gives "+1+1+1".
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Unchecked skips the zero test. Positive and Negative demand a zero result with that sign bit,
// because describe prints every zero as "0".
enum class Sign { Unchecked, Positive, Negative };

// The variable maps the rows choose from.
struct Maps {
  VariableMap none;
  // x is a plain number and foo a 2 kg quantity. They show that variables feed conversions ("foo
  // in g" gives 2000 g) and that a unit name after "in" is never looked up as a variable.
  VariableMap with_x{{"x", num("4")}, {"foo", EvaluationValue::quantity(dec("2"), WeightUnit::Kilogram)}};
  // This map's pi shadows the built-in constant, while e keeps its built-in value.
  VariableMap with_pi{{"pi", num("3")}};
  // Percentages whose fraction × 100 lies at and beyond the decimal range.
  VariableMap big_percentages{
      {"x", pct(kMax)},
      {"at_limit", pct("792281625142643375935439503.35")},
      {"past_limit", pct("792281625142643375935439503.36")},
  };
};

// Every row must evaluate successfully, and its description must match exactly.
TEST(Evaluation, Values) {
  const Maps maps;
  struct Case {
    std::string_view line;
    std::string_view expected;
    Sign zero = Sign::Unchecked;
    const VariableMap* variables = nullptr;  // none when null
  };
  // A few rows are worth tracing. In "5kg + 3lb in g", "in" binds tighter than "+", so only 3lb is
  // converted and the sum stays in kg. In "round(12.5%)", the fraction 0.125 becomes 12.5 percent,
  // rounds away from zero to 13, and is stored back as 0.13. "at_limit" × 100 is exactly kMax, so
  // rounding it still fits.
  const Case cases[] = {
      // Numbers, names and constants.
      {"8", "number 8"},
      {"5.50", "number 5.5"},
      {"1,5 + 1.5", "number 3"},
      {"pi", "number 3.1415926535897932384626433833"},
      {"e", "number 2.7182818284590452353602874714"},
      {"pi * 2", "number 6.2831853071795864769252867666"},
      {"pi", "number 3", Sign::Unchecked, &maps.with_pi},  // a variable shadows the constant
      {"e", "number 2.7182818284590452353602874714", Sign::Unchecked, &maps.with_pi},
      {"x", "number 4", Sign::Unchecked, &maps.with_x},
      {"x * x + 1", "number 17", Sign::Unchecked, &maps.with_x},
      {"y = x + 1", "number 5", Sign::Unchecked, &maps.with_x},
      {"pi = 3", "number 3"},

      // Quantities: the unit text typed, either side for currencies.
      {"5kg", "quantity 5 kg"},
      {"5g", "quantity 5 g"},
      {"5lb", "quantity 5 lb"},
      {"5km", "quantity 5 km"},
      {"5m", "quantity 5 m"},
      {"5mi", "quantity 5 mi"},
      {"$5", "quantity 5 $"},
      {"5$", "quantity 5 $"},
      {"€2.50", "quantity 2.5 €"},
      {"5£", "quantity 5 £"},
      {"¥5", "quantity 5 ¥"},
      {"-5kg", "quantity -5 kg"},
      {"-$5", "quantity -5 $"},

      // Operators through the tree.
      {"2 + 3 * 4", "number 14"},
      {"10 - 4 - 3", "number 3"},
      {"24 / 4 / 2", "number 3"},
      {"(2 + 3) * 4", "number 20"},
      {"1 / 3", "number 0.3333333333333333333333333333"},
      {"10 mod -3", "number -2"},
      {"-10 mod 3", "number 2"},
      {"-9 mod 3", "number 0", Sign::Positive},
      {"100 + 10%", "number 110"},
      {"100 - 10%", "number 90"},
      {"$100 - 15%", "quantity 85 $"},
      {"5kg + 10%", "quantity 5.5 kg"},
      {"10% of 50", "number 5"},
      {"20% of 50kg", "quantity 10 kg"},
      {"50 as % of 200", "percentage 0.25"},
      {"50 as a % of 200", "percentage 0.25"},
      {"500g as % of 2kg", "percentage 0.25"},
      {"50 as % of 200 + 1", "number 1.25"},  // (50 as % of 200) + 1
      {"5kg + 3lb", "quantity 6.36077711 kg"},
      {"5kg + 3lb in g", "quantity 6.36077711 kg"},  // only 3lb is converted
      {"(5kg + 3lb) in g", "quantity 6360.77711 g"},
      {"1km * 2 in m", "quantity 2000 m"},
      {"5km in mi", "quantity 3.1068559611866698480871709218 mi"},
      {"1lb in kg", "quantity 0.45359237 kg"},
      {"5kg in kg", "quantity 5 kg"},
      {"foo in g", "quantity 2000 g", Sign::Unchecked, &maps.with_x},

      // Unary minus and postfix percent.
      {"--5", "number 5"},
      {"-5%", "percentage -0.05"},
      {"5 %", "percentage 0.05"},
      {"5kg%", "percentage 0.05"},
      {"50%%", "percentage 0.005"},
      {"-0", "number 0", Sign::Negative},
      {"-(2 - 2)", "number 0", Sign::Negative},
      {"-0%", "percentage 0", Sign::Negative},
      {"(-0)%", "percentage 0", Sign::Positive},

      // round: ties away from zero; a percentage as a whole percent.
      {"round(2.5)", "number 3"},
      {"round(-2.5)", "number -3"},
      {"round(0.5)", "number 1"},
      {"round(2.4999)", "number 2"},
      {"round(0.125)", "number 0", Sign::Positive},
      {"round(-0.4)", "number 0", Sign::Positive},
      {"round(-0)", "number 0", Sign::Negative},
      {"round(-0.00)", "number 0", Sign::Negative},
      {"round(pi)", "number 3"},
      {"round(2.567kg)", "quantity 3 kg"},
      {"round(12.5%)", "percentage 0.13"},
      {"round(12.4%)", "percentage 0.12"},
      {"round(-12.5%)", "percentage -0.13"},
      {"round(0.5%)", "percentage 0.01"},
      {"round(at_limit)", "percentage 792281625142643375935439503.35", Sign::Unchecked, &maps.big_percentages},

      // floor and ceil.
      {"floor(2.7)", "number 2"},
      {"floor(-2.2)", "number -3"},
      {"floor(-2.5)", "number -3"},
      {"floor(-0.4)", "number -1"},
      {"floor(-0.0)", "number 0", Sign::Negative},
      {"floor(5kg)", "quantity 5 kg"},
      {"floor(-2.5kg)", "quantity -3 kg"},
      {"floor(12.9%)", "percentage 0.12"},
      {"floor(-0.5%)", "percentage -0.01"},
      {"floor(at_limit)", "percentage 792281625142643375935439503.35", Sign::Unchecked, &maps.big_percentages},
      {"ceil(2.2)", "number 3"},
      {"ceil(-2.7)", "number -2"},
      {"ceil(-2.5)", "number -2"},
      {"ceil(3)", "number 3"},
      {"ceil(3.000)", "number 3"},
      {"ceil(-0.4)", "number 0", Sign::Positive},
      {"ceil($2.001)", "quantity 3 $"},
      {"ceil(12.1%)", "percentage 0.13"},
      {"ceil(at_limit)", "percentage 792281625142643375935439503.35", Sign::Unchecked, &maps.big_percentages},

      // abs.
      {"abs(-5kg)", "quantity 5 kg"},
      {"abs(-5%)", "percentage 0.05"},
      {"abs(-2.50)", "number 2.5"},
      {"abs(7)", "number 7"},
      {"abs(-0)", "number 0", Sign::Negative},

      // sqrt: the digits of the binary64 root.
      {"sqrt(16)", "number 4"},
      {"sqrt(2)", "number 1.4142135623730951454746218583"},
      {"sqrt(3)", "number 1.7320508075688771931766041228"},
      {"sqrt(10)", "number 3.1622776601683795227870632505"},
      {"sqrt(0.01)", "number 0.1000000000000000055511151231"},
      {"sqrt(1.21)", "number 1.1000000000000000888178419696"},
      {"sqrt(0.0000000000000000000000000001)", "number 0.00000000000001"},
      {"sqrt(79228162514264337593543950335)", "number 281474976710656"},
      {"sqrt(25%)", "percentage 0.5"},
      {"sqrt(16kg)", "quantity 4 kg"},
      {"sqrt($0.25)", "quantity 0.5 $"},
      {"sqrt(0)", "number 0", Sign::Positive},
      {"sqrt(-0)", "number 0", Sign::Negative},
      {"sqrt(abs(-16))", "number 4"},
      {"round(sqrt(2) * 100) / 100", "number 1.41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A row without a map pointer runs against the empty map.
    const Outcome outcome = run(c.line, c.variables ? *c.variables : maps.none);
    // A failing row is recorded and the loop moves on, so a single run reports every broken row.
    if (!outcome.value) {
      ADD_FAILURE() << "failed with " << outcome.message;
      continue;
    }
    EXPECT_EQ(describe(*outcome.value, false), c.expected);
    // The sign is checked only when the row asks for it; for example, "-9 mod 3" must give a
    // positive zero while "-0" keeps a negative one.
    if (c.zero != Sign::Unchecked) {
      EXPECT_TRUE(outcome.value->decimal().is_zero());
      EXPECT_EQ(outcome.value->decimal().is_negative(), c.zero == Sign::Negative) << "sign of zero";
    }
  }
}

// Every row must fail, and the formatted error must match exactly. An unknown name formats as the
// bare name, and other errors use the shared texts below.
TEST(Evaluation, Messages) {
  const Maps maps;
  struct Case {
    std::string_view line;
    std::string_view message;
    const VariableMap* variables = nullptr;  // none when null
  };
  // These texts are shared by many rows so the expected wording lives in one place.
  constexpr std::string_view kByZero = "Division by 0";
  constexpr std::string_view kNotQuantity = "Invalid: source must be a quantity";
  // The rows fix the order of checks. For a conversion, the left operand is checked first, then
  // the target text, then the source kind: "5 in foo" reports foo, not the quantity rule. A zero
  // divisor is reported before any unit rule, so "5kg / 0kg" gives the division error while "10kg
  // / 2kg" gives "kg ≠ kg". Parse errors outrank everything, so "1/0 +" never divides.
  const Case cases[] = {
      // Unknown names; constants are matched exactly.
      {"x", "x"},
      {"Pi", "Pi"},
      {"PI", "PI"},
      {"E", "E"},
      {"prev", "prev"},
      {"x + y", "x"},
      {"1 + y", "y"},
      {"x + y", "y", &maps.with_x},

      // Unit texts are checked at evaluation.
      {"5kgx", "Invalid: kgx"},
      {"5mm", "Invalid: mm"},
      {"5lbs", "Invalid: lbs"},
      {"5b", "Invalid: b"},
      {"5mod", "Invalid: mod"},
      {"5g$€", "Invalid: g$€"},
      {"5$$", "Invalid: $$"},

      // Conversion: the left operand, then the target text, then the source kind.
      {"5kg in foo", "Invalid: foo"},
      {"5kg in foo", "Invalid: foo", &maps.with_x},  // never looked up as a variable
      {"5kg in x", "Invalid: x", &maps.with_x},
      {"5kg in KG", "Invalid: KG"},
      {"5kg in in", "Invalid: in"},
      {"5 in foo", "Invalid: foo"},
      {"5 in kg", kNotQuantity},
      {"50% in kg", kNotQuantity},
      {"x in kg", "x"},
      {"x in kg", kNotQuantity, &maps.with_x},
      {"5kgx in g", "Invalid: kgx"},
      {"5kgx in foo", "Invalid: kgx"},
      {"1 / 0 in foo", kByZero},
      {"5kg in km", "kg ≠ km"},
      {"5km in g", "km ≠ g"},
      {"$5 in kg", "$ ≠ kg"},

      // Zero divisors of every kind, before any unit rule.
      {"5 / 0", kByZero},
      {"5 / (2 - 2)", kByZero},
      {"5 / -0", kByZero},
      {"5 / 0.00", kByZero},
      {"5 / 0%", kByZero},
      {"5 mod 0", kByZero},
      {"5kg mod 0kg", kByZero},
      {"5 as % of 0", kByZero},
      {"5 as % of 0kg", kByZero},
      {"5kg / 0kg", kByZero},
      {"5 / x", "x"},
      {"x / 0", "x"},
      {"x mod 0", "x"},

      // Functions: the argument first, then the name.
      {"foo(2)", "foo"},
      {"foo(2)", "foo", &maps.with_x},  // a variable is no function
      {"foo(x)", "x"},
      {"Round(2.5)", "Round"},
      {"SQRT(4)", "SQRT"},
      {"max(1,2)", "max"},
      {"foo(1/0)", kByZero},
      {"foo(5kgx)", "Invalid: kgx"},
      {"round(x)", "x"},
      {"sqrt(-4)", "sqrt"},
      {"sqrt(-4kg)", "sqrt"},
      {"sqrt(-1%)", "sqrt"},
      {"sqrt(-0.0000000000000000000000000001)", "sqrt"},

      // The first error met wins: left before right.
      {"sqrt(-4) + x", "sqrt"},
      {"x + sqrt(-4)", "x"},
      {"1/0 + x", kByZero},
      {"(5kg + 3km) / 0", "kg ≠ km"},

      // Errors of the arithmetic pass through unchanged.
      {"5kg + 3km", "kg ≠ km"},
      {"$5 + €5", "$ ≠ €"},
      {"5kg * 3kg", "kg² not supported"},
      {"5kg * 3g", "kg ≠ g"},
      {"10kg / 2kg", "kg ≠ kg"},
      {"$5 as % of €10", "$ ≠ €"},

      // Assignments evaluate their right-hand side.
      {"x = 1/0", kByZero},
      {"x = y", "y"},

      // Parse errors come before any evaluation.
      {"", "Expected an expression"},
      {"1/0 +", "Expected an expression"},
      {"x 5", "5"},
      {"5 kg", "kg"},
      {"(5", "Missing )"},
      {"x ? (", "?"},
      {"$5 in €", "€"},
      {"\xFF", "\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A row without a map pointer runs against the empty map.
    const Outcome outcome = run(c.line, c.variables ? *c.variables : maps.none);
    // A line that unexpectedly produced a value is reported together with its description.
    if (outcome.value) {
      ADD_FAILURE() << "gave " << describe(*outcome.value, false);
      continue;
    }
    EXPECT_EQ(outcome.message, c.message);
  }
}

// Every row must fail with the Overflow kind and the text "Number too large".
TEST(Evaluation, OverflowIsNumberTooLarge) {
  const Maps maps;
  struct Case {
    std::string_view line;
    const VariableMap* variables = nullptr;
  };
  // Percentages are rounded through fraction × 100. For "round(past_limit)",
  // 792281625142643375935439503.36 × 100 is one more than kMax, so the operation overflows
  // although the stored fraction fits. "abs(round(x))" shows that the inner overflow passes out
  // unchanged.
  const Case cases[] = {
      {"79228162514264337593543950335 + 1"},
      {"-79228162514264337593543950335 - 1"},
      {"79228162514264337593543950335 * 2"},
      {"79228162514264337593543950335 + 10%"},
      {"10 / 0.0000000000000000000000000001"},
      {"79228162514264337593543950335 mod 0.5"},
      {"100000000000000000000000000km + 1m"},
      {"100000000000000000000000000km in m"},
      // A percentage is rounded through its fraction × 100.
      {"round(x)", &maps.big_percentages},
      {"floor(x)", &maps.big_percentages},
      {"ceil(x)", &maps.big_percentages},
      {"round(past_limit)", &maps.big_percentages},
      {"abs(round(x))", &maps.big_percentages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome outcome = run(c.line, c.variables ? *c.variables : maps.none);
    if (outcome.value) {
      ADD_FAILURE() << "gave " << describe(*outcome.value, false);
      continue;
    }
    // The kind is checked as well as the text, so an overflow is told from other errors by its
    // kind and not only by its wording.
    EXPECT_EQ(outcome.evaluation_kind, EvaluationError::Kind::Overflow) << outcome.message;
    EXPECT_EQ(outcome.message, "Number too large");
  }
}

// ---------------------------------------------------------------------------
// Deep and long lines

TEST(Evaluation, NestingUpToTheLimit) {
  const VariableMap none;
  struct Case {
    std::string line;
    std::string_view expected;
  };
  // The limit is 256 levels. Here 256 parentheses or 256 minus signs still evaluate, and an odd
  // count of 255 minus signs leaves -1.
  const Case cases[] = {
      {repeat("(", 256) + "1" + repeat(")", 256), "number 1"},
      {repeat("-", 256) + "1", "number 1"},
      {repeat("-", 255) + "1", "number -1"},
      // 255 calls and the minus of -2 make 256 levels.
      {repeat("abs(", 255) + "-2" + repeat(")", 255), "number 2"},
  };
  for (const Case& c : cases) {
    // Only the first 12 characters go into the trace, so failures stay readable for lines hundreds
    // of characters long.
    SCOPED_TRACE(c.line.substr(0, 12) + "...");
    const Outcome outcome = run(c.line, none);
    // This uses ASSERT rather than EXPECT because describe below needs a value; a failure ends the
    // test.
    ASSERT_TRUE(outcome.value.has_value()) << outcome.message;
    EXPECT_EQ(describe(*outcome.value, false), c.expected);
  }

  // These are one level past the limit: 257 minus signs, or 256 calls plus the minus of -2.
  EXPECT_EQ(run(repeat("-", 257) + "1", none).message, "Too deeply nested");
  EXPECT_EQ(run(repeat("abs(", 256) + "-2" + repeat(")", 256), none).message, "Too deeply nested");
  // With 100000 unclosed parentheses, the depth error is what gets reported, not the missing ")".
  EXPECT_EQ(run(repeat("(", 100000), none).message, "Too deeply nested");
  // An unexpected character is reported ahead of the depth limit, even though 300 parentheses
  // exceed 256.
  EXPECT_EQ(run(repeat("(", 300) + "?", none).message, "?");
}

// Long chains at a single level must not count as nesting.
TEST(Evaluation, LongFlatChains) {
  const VariableMap none;
  constexpr std::size_t n = 100000;

  // "1" followed by 99999 copies of "+1" sums 100000 ones.
  const Outcome sum = run(std::string("1") + repeat("+1", n - 1), none);
  ASSERT_TRUE(sum.value.has_value()) << sum.message;
  EXPECT_EQ(describe(*sum.value, false), "number 100000");

  // Each "%" divides by 100 again until nothing is left.
  const Outcome percents = run("5" + std::string(n, '%'), none);
  // After 100000 divisions by 100, the value has become zero but keeps the Percentage kind.
  ASSERT_TRUE(percents.value.has_value()) << percents.message;
  EXPECT_EQ(percents.value->kind(), ValueKind::Percentage);
  EXPECT_TRUE(percents.value->decimal().is_zero());

  // "5kg" followed by 50000 pairs of " in g in kg" and a final " in g" makes 100001 conversions,
  // ending with 5 kg shown as 5000 g.
  const Outcome conversions = run(std::string("5kg") + repeat(" in g in kg", n / 2) + " in g", none);
  ASSERT_TRUE(conversions.value.has_value()) << conversions.message;
  EXPECT_EQ(describe(*conversions.value, false), "quantity 5000 g");
}

// ---------------------------------------------------------------------------
// Built-ins called directly

// The flat table across several growths: every name found with its last
// value, a reassignment is not new, and names that differ only slightly (the
// same hash bucket often) stay apart.
TEST(VariableMapTable, KeepsEveryNameAcrossGrowth) {
  // insert_or_assign returns true for a new name and false for a reassignment. The 5000 insertions
  // push the table through several growths.
  VariableMap map;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(map.insert_or_assign("item" + std::to_string(i), num(std::to_string(i))));
  EXPECT_FALSE(map.insert_or_assign("item42", num("-1")));
  // The empty string is accepted as a name like any other.
  EXPECT_TRUE(map.insert_or_assign("", num("7")));
  // The count is 5000 items plus "", so the reassignment of item42 added no entry.
  EXPECT_EQ(map.size(), 5001u);
  for (int i = 0; i < 5000; ++i) {
    // Each name must still be found after growth, item42 with its reassigned value.
    const EvaluationValue* value = map.find("item" + std::to_string(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(describe(*value, false), i == 42 ? "number -1" : "number " + std::to_string(i));
  }
  EXPECT_EQ(describe(*map.find(""), false), "number 7");
  // These names are near misses of stored ones (prefix, next index, case, leading zero) and must
  // not match.
  for (const char* absent : {"item", "item5000", "Item1", "item01"}) EXPECT_EQ(map.find(absent), nullptr) << absent;
  // A lookup in a default-constructed, empty map finds nothing.
  EXPECT_EQ(VariableMap().find("x"), nullptr);
}

// Constant lookup is exact: case, trailing spaces, an empty name and unknown names all give no
// value.
TEST(Builtins, ConstantsAreExactNames) {
  const std::optional<EvaluationValue> pi = builtins::constant_value("pi");
  ASSERT_TRUE(pi.has_value());
  EXPECT_EQ(pi->kind(), ValueKind::Number);
  EXPECT_EQ(pi->decimal().to_string(), "3.1415926535897932384626433833");
  const std::optional<EvaluationValue> e = builtins::constant_value("e");
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->decimal().to_string(), "2.7182818284590452353602874714");
  for (std::string_view name : {"Pi", "PI", "E", "pi ", "", "tau"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_FALSE(builtins::constant_value(name).has_value());
  }
}

// Each of the five functions keeps a dollar quantity as a quantity in dollars and a percentage as
// a percentage.
TEST(Builtins, FunctionsKeepKindAndUnit) {
  const EvaluationValue dollars = EvaluationValue::quantity(dec("2.5"), CurrencyUnit::Dollar);
  for (std::string_view name : {"round", "floor", "ceil", "sqrt", "abs"}) {
    SCOPED_TRACE(std::string(name));
    const EvaluationResult on_quantity = builtins::apply_function(name, dollars);
    ASSERT_TRUE(on_quantity.has_value()) << on_quantity.error().fmt();
    EXPECT_EQ(on_quantity->kind(), ValueKind::Quantity);
    EXPECT_TRUE(on_quantity->unit() == types::Unit(CurrencyUnit::Dollar));
    const EvaluationResult on_percentage = builtins::apply_function(name, pct("0.25"));
    ASSERT_TRUE(on_percentage.has_value()) << on_percentage.error().fmt();
    EXPECT_EQ(on_percentage->kind(), ValueKind::Percentage);
  }
  // An unknown function name yields the UnknownFunction kind, and its message is just the name.
  const EvaluationResult unknown = builtins::apply_function("sum", num("1"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind(), EvaluationError::Kind::UnknownFunction);
  EXPECT_EQ(unknown.error().fmt(), "sum");
}

}  // namespace
}  // namespace notebook
