/*
 * Runs the benchmarks' page work. Samples are reduced to median, min and max and printed as table
 * rows. Page scripts run through testing::call_page, and each answer becomes JSON, or an {"error":
 * ...} object that page_failed recognises. Real clicks are aimed with xdotool at the editor's
 * on-screen spot. run_with_page starts the program in-process, and every helper that takes a view
 * needs the one it hands to `body`.
 */
#include "page_driver.h"

#include "lib/startup.h"
#include "page_call.h"
#include "startup_update_check.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace quorvell::bench {

// `values` is taken by value, so sorting leaves the caller's vector alone; an empty one gives
// count 0 and all figures 0.
Figures figures_of(std::vector<double> values) {
  Figures f;
  f.count = values.size();
  if (values.empty()) return f;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An odd count takes the middle value ({1,3,5} gives 3); an even count averages the two middle
  // ones ({1,3,5,7} gives (3+5)/2 = 4).
  f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  f.min = values.front();
  f.max = values.back();
  return f;
}

void print_row(const std::string& measure, const Figures& f, const char* unit, const std::string& goal,
               std::optional<double> goal_value) {
  std::string verdict;
  // The verdict stays empty without a goal value or without samples.
  if (goal_value && f.count) verdict = f.median <= *goal_value ? "met" : "MISSED";
  // Three decimals only while every sample is below 10 (max 9.5 prints 9.500), otherwise one
  // decimal.
  const bool fine = f.count && f.max < 10;
  const char* format = fine ? "%-54s %9.3f %9.3f %9.3f %-3s %-10s %s\n" : "%-54s %9.1f %9.1f %9.1f %-3s %-10s %s\n";
  // With no samples, each figure is printed as "-" and the row has no verdict.
  if (!f.count) {
    std::printf("%-54s %9s %9s %9s %-3s %-10s\n", measure.c_str(), "-", "-", "-", unit, goal.c_str());
    return;
  }
  std::printf(format, measure.c_str(), f.median, f.min, f.max, unit, goal.c_str(), verdict.c_str());
}

void print_header() { std::printf("%-54s %9s %9s %9s %-3s %-10s\n", "measure", "median", "min", "max", "", "goal"); }

json call_page(WebKitWebView* view, const std::string& body, GVariant* arguments, int timeout_ms) {
  constexpr std::string_view thrown = "error: ";
  const std::string text = testing::call_page(view, body, arguments, timeout_ms);
  // Parsing with exceptions off gives a discarded value instead of throwing.
  json parsed = json::parse(text, nullptr, false);
  // Not JSON: the script did not run, or no answer came in time.
  if (parsed.is_discarded()) return json{{"error", text.substr(0, 200)}};
  // A string answer beginning "error: " counts as the page's thrown error: "error: boom" becomes
  // {"error": "boom"}.
  if (parsed.is_string() && parsed.get_ref<const std::string&>().starts_with(thrown)) {
    return json{{"error", parsed.get_ref<const std::string&>().substr(thrown.size())}};
  }
  return parsed;
}

void xdotool(std::vector<std::string> arguments) {
  if (const std::optional<std::string> problem = run_xdotool(std::move(arguments))) {
    std::printf("%s\n", problem->c_str());
  }
}

bool click_into_editor(GtkWindow* window, WebKitWebView* view) {
  gtk_window_present(window);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Waits up to 10 s for the window to be viewable, since its origin is read right after.
  spin_until([&] { return gdk_window_is_viewable(gdk_window); }, 10000);
  gdk_window_raise(gdk_window);
  int origin_x = 0, origin_y = 0, view_x = 0, view_y = 0;
  gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
  // The screen point is the window's origin, plus the view's offset inside the window, plus the
  // page coordinates from the script.
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &view_x, &view_y);
  const json box = call_page(view, R"JS(
    // The content may be scrolled far up: aim inside the visible part.
    const content = document.querySelector('.cm-content').getBoundingClientRect();
    const shown = document.querySelector('.cm-scroller').getBoundingClientRect();
    return [Math.round(content.left + 40), Math.round(shown.top + 30)];)JS");
  // A failed call_page gives an object, not an array.
  if (!box.is_array()) return false;
  // Keys typed before the page has taken the click could land before it: the
  // page takes the pointer's events apart from the keys'.
  call_page(view,
            "window.__clicked = false; document.addEventListener('mouseup', () => { window.__clicked = true; },"
            " {once: true, capture: true}); return null");
  xdotool({"mousemove", "--sync", std::to_string(origin_x + view_x + box[0].get<int>()),
           std::to_string(origin_y + view_y + box[1].get<int>()), "click", "1"});
  // True only if the capturing mouseup listener fired within 10 s.
  return spin_until([&] { return call_page(view, "return window.__clicked") == json(true); }, 10000);
}

std::string use_private_data_home(const char* prefix) {
  gchar* made = g_dir_make_tmp((std::string(prefix) + "-XXXXXX").c_str(), nullptr);
  const std::string home = made;
  g_free(made);
  // The memory backend keeps settings changes out of any lasting store.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("XDG_DATA_HOME", home.c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", home.c_str(), TRUE);
  return home;
}

void run_with_page(const std::function<void(GtkWindow* window, WebKitWebView* view)>& body) {
  quorvell::shell::ShellObserver observer{[&](GtkWindow* window, WebKitWebView* view) {
    quorvell::testing::switch_off_startup_update_check(view);
    body(window, view);
    // Closed from inside the event loop that is about to start.
    g_idle_add(
        [](gpointer target) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(target));
          return G_SOURCE_REMOVE;
        },
        window);
  }};
  quorvell::StartupSteps steps;
  steps.observer = &observer;
  quorvell::run(steps);
}

bool page_failed(const json& value, const char* what) {
  // Only an object holding exactly one key, "error", counts; a result with more keys passes as
  // data.
  if (value.is_object() && value.contains("error") && value.size() == 1) {
    std::printf("%s failed: %s\n", what, value["error"].dump().c_str());
    return true;
  }
  return false;
}

std::vector<double> numbers_of(const json& array) {
  std::vector<double> out;
  // get<double> throws on any element that is not a number.
  for (const json& v : array) out.push_back(v.get<double>());
  return out;
}

}  // namespace quorvell::bench
