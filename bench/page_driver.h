#pragma once

// Drives the page in a real web view from the benchmarks: scripts run in the
// page and their results read as JSON, the program run in this process, and
// the table of figures they print.

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "page_call.h"
#include "render_marker.h"
#include "xdotool.h"

namespace quorvell::bench {

using json = nlohmann::json;

struct Figures {
  double median = 0, min = 0, max = 0;
  std::size_t count = 0;
};

Figures figures_of(std::vector<double> values);

// One line of the table: median, min and max, and whether the median meets the goal.
void print_row(const std::string& measure, const Figures& f, const char* unit, const std::string& goal = "",
               std::optional<double> goal_value = std::nullopt);
void print_header();

template <typename F>
double milliseconds_of(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The tests' own: iterating the event loop until an event, real keys and pointer moves, the
// page's first render.
using testing::add_render_marker;
using testing::run_xdotool;
using testing::spin_until;

// testing::call_page, its answer read as JSON: what `body` returns, or
// {"error": message} when it threw, could not run or gave no answer in time.
json call_page(WebKitWebView* view, const std::string& body, GVariant* arguments = nullptr, int timeout_ms = 120000);

// Real key presses and pointer moves through the X server (xdotool); a
// failure is printed.
void xdotool(std::vector<std::string> arguments);

// Clicks into the visible part of the editor (without a window manager the
// window under the pointer gets the keys); false when the page gave no place.
bool click_into_editor(GtkWindow* window, WebKitWebView* view);

// Makes a fresh directory for the web view's data and caches (the page's
// storage included) and points this process and its children at it, never
// at the user's; gives its path.
std::string use_private_data_home(const char* prefix);

// Runs the program in this process; `body` gets its window and web view
// before the event loop starts, and the window is closed once `body` is done.
void run_with_page(const std::function<void(GtkWindow* window, WebKitWebView* view)>& body);

// True, after printing why, when `value` is call_page's error.
bool page_failed(const json& value, const char* what);

std::vector<double> numbers_of(const json& array);

// The named parameters of a page function (a{sv}): texts and whole numbers.
class PageArguments {
 public:
  PageArguments() { g_variant_builder_init(&builder_, G_VARIANT_TYPE("a{sv}")); }
  PageArguments(const PageArguments&) = delete;
  PageArguments& operator=(const PageArguments&) = delete;
  ~PageArguments() { g_variant_builder_clear(&builder_); }

  PageArguments& text(const char* name, const std::string& value) {
    g_variant_builder_add(&builder_, "{sv}", name, g_variant_new_string(value.c_str()));
    return *this;
  }
  PageArguments& number(const char* name, int value) {
    g_variant_builder_add(&builder_, "{sv}", name, g_variant_new_int32(value));
    return *this;
  }
  // Floating, for call_page to sink.
  GVariant* done() { return g_variant_builder_end(&builder_); }

 private:
  GVariantBuilder builder_;
};

}  // namespace quorvell::bench
