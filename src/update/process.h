#pragma once

// Runs the installer's helper programs, looked up on PATH, one at a time,
// waiting for each. A child gets no descriptor of ours beyond its three
// standard streams.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/secret.h"

namespace quorvell::update {

// Whether the program exited with status 0, or why it could not be started
// (the operating system's error text).
using RunResult = std::expected<bool, std::string>;

// With the program's own standard streams.
RunResult run_inheriting(const std::vector<std::string>& argv);

// Its standard output, piece by piece, to `take` (standard input and error
// are ours). Once `take` refuses a piece, the rest is dropped and the run
// counts as failed.
RunResult run_reading_output(const std::vector<std::string>& argv,
                             const std::function<bool(std::string_view piece)>& take);

// Its three standard streams piped: `input` is written to its standard
// input, which is then closed; what it prints is read and dropped. A failed
// write of the input is an error too.
RunResult run_with_input(const std::vector<std::string>& argv, const Secret& input);

}  // namespace quorvell::update
