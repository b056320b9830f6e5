// The whole `evaluate_notebook` command on generated notebooks: JSON reading,
// evaluation of every line and the reply text, as one call from the page.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string_view>
#include <string>
#include <utility>

#include "lib/command.h"
#include "lib/memory.h"
#include "notebook/json_reader.h"
#include "notebook_generator.h"

namespace {

constexpr std::uint64_t seed = 0x5eed'2024;

// Google Benchmark calls a benchmark function several times while it settles
// the iteration count; generating a 100,000-line notebook each time would
// dominate the wall time, so each argument text is built once per process.
const std::string& arguments_for(std::size_t lines, std::size_t variables) {
  static std::map<std::pair<std::size_t, std::size_t>, std::string> cache;
  auto [it, inserted] = cache.try_emplace({lines, variables});
  if (inserted) {
    it->second = quorvell::bench::command_arguments(quorvell::bench::generate_notebook(lines, variables, seed));
  }
  return it->second;
}

// A ledger in which every line names a new item, the shape whose reply grows
// with the square of its lines; built once per process too.
const std::string& ledger_arguments_for(std::size_t lines) {
  static std::map<std::size_t, std::string> cache;
  auto [it, inserted] = cache.try_emplace(lines);
  if (inserted) it->second = quorvell::bench::command_arguments(quorvell::bench::ledger_of_new_items(lines));
  return it->second;
}

using Command = std::expected<std::string, std::string> (*)(std::string_view);

void run_command(benchmark::State& state, Command command, const std::string& arguments) {
  std::size_t reply_size = 0;
  for (auto _ : state) {
    auto reply = command(arguments);
    if (!reply) {
      state.SkipWithError(("command rejected its arguments: " + reply.error()).c_str());
      break;
    }
    reply_size = reply->size();
    benchmark::DoNotOptimize(reply);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (arguments.size() + reply_size)));
  state.counters["argument_bytes"] = static_cast<double>(arguments.size());
  state.counters["reply_bytes"] = static_cast<double>(reply_size);
}

void evaluate_notebook(benchmark::State& state) {
  run_command(state, quorvell::evaluate_notebook_command,
              arguments_for(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))));
}

// The same notebooks answered in the transport form.
void evaluate_notebook_transport(benchmark::State& state) {
  run_command(state, quorvell::evaluate_notebook_transport,
              arguments_for(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))));
}

void ledger(benchmark::State& state) {
  run_command(state, quorvell::evaluate_notebook_command,
              ledger_arguments_for(static_cast<std::size_t>(state.range(0))));
}

void ledger_transport(benchmark::State& state) {
  run_command(state, quorvell::evaluate_notebook_transport,
              ledger_arguments_for(static_cast<std::size_t>(state.range(0))));
}

// Only the JSON reading of the same argument text, to see its share of a call.
void parse_arguments_json(benchmark::State& state) {
  const std::string& arguments =
      arguments_for(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto parsed = notebook::json::Document::parse(arguments);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * arguments.size()));
  state.counters["argument_bytes"] = static_cast<double>(arguments.size());
}

BENCHMARK(evaluate_notebook)
    ->ArgNames({"lines", "variables"})
    ->Args({10'000, 100})
    ->Args({100'000, 100})
    ->Args({10'000, 1'000})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(evaluate_notebook_transport)
    ->ArgNames({"lines", "variables"})
    ->Args({10'000, 100})
    ->Args({10'000, 1'000})
    ->Unit(benchmark::kMillisecond);

// Every line a new name: the reply for the command, the transport form for
// the page; 100,000 such lines should cost about ten times 10,000.
BENCHMARK(ledger)->ArgNames({"lines"})->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ledger_transport)->ArgNames({"lines"})->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK(parse_arguments_json)->ArgNames({"lines", "variables"})->Args({10'000, 100})->Unit(benchmark::kMillisecond);

}  // namespace

// The program keeps freed memory for the next evaluation; measure it that way.
int main(int argc, char** argv) {
  quorvell::keep_freed_memory_for_reuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
