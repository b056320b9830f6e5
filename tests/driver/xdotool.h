#pragma once

// Real key presses and pointer moves for the program's windows, through the
// X server: the one way the tests and the benchmarks run xdotool.

#include <optional>
#include <string>
#include <vector>

namespace quorvell::testing {

// Whether the program's event loop runs while xdotool does. Standing still
// (the usual), the program takes the keys and moves all at once when xdotool
// has ended, as the X server keeps them, so nothing of its own (a tooltip,
// a relayout) comes between them. Running, it answers as they come: needed
// where xdotool waits for something the program has to do first.
enum class EventLoop { StandsStill, Runs };

// Runs xdotool with these arguments; nothing when it ended with success, else
// what went wrong. It is killed if it has not ended in `timeout_ms`.
std::optional<std::string> run_xdotool(std::vector<std::string> arguments, EventLoop loop = EventLoop::StandsStill,
                                       int timeout_ms = 60000);

}  // namespace quorvell::testing
