// Parsing and evaluating one realistic notebook line at a time.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "notebook/evaluator.h"
#include "notebook/parser.h"

namespace {

using notebook::evaluator::ExpressionEvaluator;
using notebook::evaluator::VariableMap;
using notebook::parser::ExpressionParser;

// Ten lines taken in turn by index, so successive iterations mix units, money, percentages,
// functions and assignments.
constexpr std::array<std::string_view, 10> lines = {
    "price = $1234.50 * 3", "20% of 50kg in lb", "round(sqrt(2) * 100)", "rent + utilities - 15%",
    "5km + 1mi in m",       "(1200 - 350) / 12", "tip = total * 18%",    "3lb + 250g",
    "1000 mod 7",           "50 as % of 200",
};

// Values for the three names the lines read, rent, utilities and total; price and tip are only
// assigned.
VariableMap variables() {
  using notebook::Decimal;
  using notebook::types::CurrencyUnit;
  using notebook::types::EvaluationValue;
  VariableMap map;
  map.insert_or_assign("rent", EvaluationValue::quantity(Decimal::from_integer(1450), CurrencyUnit::Euro));
  map.insert_or_assign("utilities", EvaluationValue::quantity(Decimal::from_integer(210), CurrencyUnit::Euro));
  map.insert_or_assign("total", EvaluationValue::quantity(*Decimal::parse("86.40"), CurrencyUnit::Dollar));
  return map;
}

void parse_and_evaluate(benchmark::State& state) {
  // Built once, outside the timed loop, so each iteration measures only parsing and evaluation.
  const VariableMap map = variables();
  const ExpressionEvaluator evaluator(map);
  std::size_t i = 0;
  for (auto _ : state) {
    // i % 10 cycles through the lines. The statement is dereferenced without a check, so every
    // line must parse.
    const auto statement = ExpressionParser::parse(lines[i % lines.size()]);
    benchmark::DoNotOptimize(evaluator.evaluate_expr(statement->expression));
    ++i;
  }
}

void parse_only(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // DoNotOptimize keeps the parse result alive, so the compiler cannot drop the call.
    benchmark::DoNotOptimize(ExpressionParser::parse(lines[i % lines.size()]));
    ++i;
  }
}

BENCHMARK(parse_and_evaluate);
BENCHMARK(parse_only);

}  // namespace
