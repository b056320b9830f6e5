#pragma once

// The bridge's round trips measured from the page, in this process: invoke
// of a command with a tiny reply, and evaluate_notebook on generated
// notebooks, cut into where the time goes.

#include <cstddef>
#include <string>
#include <vector>

namespace quorvell::bench {

inline constexpr int invoke_calls = 200;
inline constexpr int invoke_batch = 20;
inline constexpr int evaluate_runs = 20;

struct Notebook {
  std::string label;
  std::size_t lines, variables;
  std::string document;
  std::size_t active_line;
};

struct RoundTrips {
  std::string page_script;  // which page was measured
  double clock_resolution_ms = -1;
  std::vector<double> invoke_ms, invoke_batch_ms;
  double invoke_mean_ms = 0;
  struct Evaluate {
    std::vector<double> ms;
    double reply_chars = 0;
    double reply_lines = 0;
    // Where the time goes.
    std::vector<double> page_stringify_ms, arguments_leg_ms, native_command_ms, envelope_ms, page_parse_ms;
    // The real call cut where the shell's handler starts and returns.
    std::vector<double> split_total_ms, split_to_handler_ms, split_handler_ms, split_back_ms;
    std::size_t arguments_bytes = 0, body_bytes = 0, envelope_bytes = 0;
    bool arguments_match_generator = false;
  };
  std::vector<Evaluate> evaluate;
};

// Starts the real program's start-up in this process and measures once its
// page has loaded.
RoundTrips measure_round_trips(const std::vector<Notebook>& notebooks);

}  // namespace quorvell::bench
