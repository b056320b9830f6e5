#pragma once

// Real key presses and pointer moves for the program's windows, through the
// X server: the one way the tests and the benchmarks run xdotool.

#include <optional>
#include <string>
#include <vector>

namespace quorvell::testing {

// Runs xdotool with these arguments, the default main context iterating
// meanwhile (the program keeps taking its events); nothing when it ended
// with success, else what went wrong. It is killed if it has not ended in
// `timeout_ms`.
std::optional<std::string> run_xdotool(std::vector<std::string> arguments, int timeout_ms = 60000);

}  // namespace quorvell::testing
