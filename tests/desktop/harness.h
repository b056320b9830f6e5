#pragma once

// Starts the real program in this process and drives its page: waits for the
// page, runs scripts in it and reads their results, then closes the window.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "xdotool.h"

#include "shell/application_context.h"

namespace quorvell::testing {

class RunningApp {
 public:
  RunningApp(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Iterates the event loop until `done` or the deadline; false when it
  // passed. The deadline is generous: it only bounds a test that fails.
  bool spin_until(const std::function<bool()>& done, int timeout_ms = 60000) const;
  bool wait_for_page() const;

  // Runs `body` as the body of an async function in the page and gives the
  // JSON text of what it returns, or of "error: " and the message when it
  // throws, or of "timeout" when it has not returned by the deadline.
  std::string call(const std::string& body, int timeout_ms = 60000) const;

 private:
  GtkWindow* window_;
  WebKitWebView* view_;
};

// Success once `script` gives `expected` (the page gets there by itself),
// else a failure naming what it gave last.
::testing::AssertionResult becomes(const RunningApp& app, const std::string& script, const std::string& expected);

// As `becomes`, for what gets there step by step, such as a burst of typed
// keys that a loaded machine takes in slowly: the deadline only runs out
// once `script` has given the same for that long.
::testing::AssertionResult becomes_steadily(const RunningApp& app, const std::string& script,
                                            const std::string& expected);

// The toplevel on screen besides the program's window titled `title`, once
// there is one; null when none came by the deadline.
GtkWindow* wait_for_titled(const RunningApp& app, std::string_view title);

// Runs xdotool with these arguments (a real key press or pointer move for
// the program's windows, see run_xdotool); false, with a test failure added,
// when it cannot start, fails or does not end.
bool xdotool(std::vector<std::string> arguments, EventLoop loop = EventLoop::StandsStill);

// Moves the pointer onto the middle of the page's element `selector`.
void point_at(const RunningApp& app, const std::string& selector);

// Real key presses into `window`, one xdotool step after another, e.g.
// {{"key", "ctrl+l"}, {"type", "/tmp/x"}}, with the event loop running so
// that the window answers them as they come. There is no window manager:
// the window is given the keyboard focus first.
void press(GtkWindow* window, const std::vector<std::vector<std::string>>& steps);

// Opens a file chooser's location entry (Ctrl+L) and types `name` into it.
// The entry takes typed text only once it is shown with the focus; a key
// that comes sooner is dropped, so the name is typed again until it holds it.
void type_location(const RunningApp& app, GtkWindow* chooser, const std::string& name);

// Runs the program until `body` is done with it, then closes its window;
// `adjust`, when given, changes the application context first (a manifest
// setting the real one does not have).
void with_running_app(const std::function<void(RunningApp&)>& body,
                      const std::function<void(shell::ApplicationContext&)>& adjust = nullptr);

// The same from the moment the window and its web view exist, shown but
// before the event loop has run: the page has not loaded yet.
void with_starting_app(const std::function<void(RunningApp&)>& body);

// A test program's main: a fresh directory becomes the home and holds the
// page data of its runs, then every test runs and the process ends with
// their result.
[[noreturn]] int run_desktop_tests(int argc, char** argv, const char* name);

}  // namespace quorvell::testing
