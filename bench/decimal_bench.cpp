// Decimal arithmetic on typical operands, from two to 28 significant digits.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "notebook/decimal.h"

namespace {

using notebook::Decimal;

// Eight operands, from short integers to 29 significant digits, so that each operation meets a mix
// of sizes.
constexpr std::array<std::string_view, 8> operand_texts = {
    "12",
    "1234.5",
    "0.05",
    "453.59237",
    "98765.4321",
    "3.1415926535897932384626433833",
    "1000000.000001",
    "27.182818284590452353602874714",
};

std::array<Decimal, operand_texts.size()> operands() {
  std::array<Decimal, operand_texts.size()> values;
  // Each text is dereferenced straight from its parse, so every entry above must be valid decimal
  // text.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = *Decimal::parse(operand_texts[i]);
  return values;
}

// One benchmark body serves every binary operation, given as a function pointer to Decimal's
// static operation returning an optional.
template <std::optional<Decimal> (*Operation)(const Decimal&, const Decimal&)>
void binary_operation(benchmark::State& state) {
  const auto values = operands();
  std::size_t i = 0;
  for (auto _ : state) {
    const Decimal& left = values[i % values.size()];
    // The right operand is three places on, so pairs differ: i = 5 pairs the pi text with "12" (8
    // mod 8 = 0).
    const Decimal& right = values[(i + 3) % values.size()];
    benchmark::DoNotOptimize(Operation(left, right));
    ++i;
  }
}

void parse(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the same texts, timing parsing alone.
    benchmark::DoNotOptimize(Decimal::parse(operand_texts[i % operand_texts.size()]));
    ++i;
  }
}

BENCHMARK(binary_operation<Decimal::add>)->Name("add");
BENCHMARK(binary_operation<Decimal::multiply>)->Name("multiply");
BENCHMARK(binary_operation<Decimal::divide>)->Name("divide");
BENCHMARK(parse)->Name("parse");

}  // namespace
