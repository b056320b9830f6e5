/*
 * Records monotonic stamps of one start-up and prints them as a single line. The constructor
 * stamps "main" and hooks two GLib signals that each stamp once, while `watch` stamps "window" and
 * "mapped" and, on the first committed load, starts a 4 ms timer that calls `poll`. `poll` runs a
 * page script with at most one call in flight until the script returns the page's times; `report`
 * converts them to the monotonic clock and prints the line, and the window is then destroyed.
 * `done_` is shared by the poll, its completion and the 60 s timeout, so whichever finishes first
 * reports and the others do nothing.
 */
#include "start_stamps.h"

#include <cstdio>
#include <utility>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "render_marker.h"

namespace quorvell::bench {
namespace {

using json = nlohmann::json;

// Null until the page has painted its first render and DOMContentLoaded has
// begun. (Resource Timing has no entries for the scheme's loads here: the
// module script's fetch shows only within document -> DOMContentLoaded.)
constexpr const char* start_poll_body = R"JS(
  const mark = window.__benchRender;
  if (!mark || mark.painted === null) return null;
  const nav = performance.getEntriesByType('navigation')[0];
  if (!nav || !(nav.domContentLoadedEventStart > 0)) return null;
  return { origin: performance.timeOrigin, document: nav.responseEnd, interactive: nav.domInteractive,
           dcl: nav.domContentLoadedEventStart, rendered: mark.rendered, painted: mark.painted,
           now: performance.now() };
)JS";

}  // namespace

StartStamps::StartStamps(gint64 main_entry)
    : main_entry_(main_entry),
      since_process_start_at_main_(microseconds_since_process_start() - (g_get_monotonic_time() - main_entry)),
      wall_offset_(wall_minus_monotonic()) {
  stamps_.emplace_back("main", main_entry);
  // Inside the set-up, without touching it: GTK has opened the display, and
  // the web context is about to launch its first web process.
  const auto stamp_once = [this](const char* name, GType type, const char* signal) {
    // The class must exist before `g_signal_lookup`, or the signal is not registered yet and the
    // lookup finds nothing.
    g_type_class_ref(type);
    // The heap pair is owned by the hook and freed by the destroy notify once the hook goes away.
    g_signal_add_emission_hook(
        g_signal_lookup(signal, type), 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
          auto& [self, name] = *static_cast<std::pair<StartStamps*, const char*>*>(data);
          self->stamp(name);
          // Returning FALSE removes the hook after its first emission, so each name is stamped
          // only once.
          return FALSE;
        },
        new std::pair<StartStamps*, const char*>(this, name),
        [](gpointer data) { delete static_cast<std::pair<StartStamps*, const char*>*>(data); });
  };
  stamp_once("display", GDK_TYPE_DISPLAY_MANAGER, "display-opened");
  stamp_once("web_process", WEBKIT_TYPE_WEB_CONTEXT, "initialize-web-extensions");
}

void StartStamps::stamp(std::string name) { stamps_.emplace_back(std::move(name), g_get_monotonic_time()); }

void StartStamps::watch(GtkWindow* window, WebKitWebView* view) {
  stamp("window");
  window_ = window;
  view_ = view;
  testing::add_render_marker(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto& self = *static_cast<StartStamps*>(data);
                     // Only the first commit starts the poll timer; later commits of the same view
                     // are ignored.
                     if (event != WEBKIT_LOAD_COMMITTED || self.committed_) return;
                     self.committed_ = true;
                     self.stamp("committed");
                     // The page clock gives the exact times; polling only
                     // learns when they are there, so it can be coarse.
                     g_timeout_add(
                         4,
                         [](gpointer data) -> gboolean {
                           auto& self = *static_cast<StartStamps*>(data);
                           self.poll();
                           return self.done_ ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
                         },
                         data);
                   }),
                   this);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<StartStamps*>(data)->stamp("mapped");
                     return FALSE;
                   }),
                   this);
  // Fallback for a page that never paints. If the poll has already reported, `done_` is set and
  // this timer only removes itself.
  g_timeout_add_seconds(
      60,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<StartStamps*>(data);
        if (!self.done_) {
          self.done_ = true;
          std::printf("%s timeout\n", start_line_prefix);
          std::fflush(stdout);
          gtk_widget_destroy(GTK_WIDGET(self.window_));
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void StartStamps::poll() {
  // The 4 ms timer can fire while an earlier call is still pending; skipping keeps one call in
  // flight and one `poll_issued_` matching it.
  if (poll_in_flight_ || done_) return;
  poll_in_flight_ = true;
  poll_issued_ = g_get_monotonic_time();
  // The body is wrapped in an async function and stringified, so the reply is always a string, and
  // "null" means not ready yet.
  const std::string wrapped = std::string("return JSON.stringify(await (async () => {") + start_poll_body + "})());";
  webkit_web_view_call_async_javascript_function(
      view_, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& self = *static_cast<StartStamps*>(data);
        const gint64 returned = g_get_monotonic_time();
        self.poll_in_flight_ = false;
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // Early polls can reach a document that is being replaced.
        if (error || self.done_) return;
        g_autofree gchar* text = jsc_value_to_string(value);
        if (!text || std::string_view(text) == "null") return;
        self.done_ = true;
        self.report(returned, text);
        // The window is destroyed from an idle callback, after this completion has returned.
        g_idle_add(
            [](gpointer target) -> gboolean {
              gtk_widget_destroy(GTK_WIDGET(target));
              return G_SOURCE_REMOVE;
            },
            self.window_);
      },
      this);
}

void StartStamps::report(gint64 poll_returned, const std::string& page_json) {
  const json page = json::parse(page_json, nullptr, false);
  if (page.is_discarded() || !page.is_object()) return;
  const auto to_monotonic = [&](const char* key) {
    // Page times are ms after `timeOrigin` (ms since the epoch), so their sum times 1000 is wall
    // µs. Subtracting the wall-minus-monotonic offset gives monotonic µs. For example, origin
    // 1000.0 and key 5.5 give 1005500, and an offset of 900000 gives 105500.
    const double wall_us = (page["origin"].get<double>() + page[key].get<double>()) * 1000.0;
    return static_cast<gint64>(wall_us) - wall_offset_;
  };
  std::string line = start_line_prefix;
  for (const auto& [name, at] : stamps_) line += " " + name + "=" + std::to_string(at);
  for (const char* key : {"document", "interactive", "dcl", "rendered", "painted"}) {
    line += std::string(" ") + key + "=" + std::to_string(to_monotonic(key));
  }
  // The converted page clock must fall inside [issued, returned].
  const gint64 page_now = to_monotonic("now");
  line += " detected=" + std::to_string(poll_returned);
  line += " since_process_start_at_main=" + std::to_string(since_process_start_at_main_);
  // Both values are non-negative only when the converted page clock falls inside the poll's own
  // round trip.
  line += " clock_before_poll=" + std::to_string(page_now - poll_issued_);
  line += " clock_after_poll=" + std::to_string(poll_returned - page_now);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace quorvell::bench
