#include "start_child.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "clock.h"
#include "lib/startup.h"
#include "page_driver.h"

namespace quorvell::bench {
namespace {

// Null until the page has rendered and DOMContentLoaded has begun.
constexpr const char* start_poll_body = R"JS(
  const mark = window.__benchRender;
  if (!mark || mark.rendered === null) return null;
  const nav = performance.getEntriesByType('navigation')[0];
  const dcl = nav ? nav.domContentLoadedEventStart
                  : performance.timing.domContentLoadedEventStart - performance.timeOrigin;
  if (!(dcl > 0)) return null;
  return { origin: performance.timeOrigin, rendered: mark.rendered, dcl, now: performance.now() };
)JS";

struct StartChild {
  gint64 main_entry = 0;
  gint64 since_process_start_at_main = 0;
  gint64 wall_offset = 0;
  gint64 thread_requested = 0, context_end = 0;
  gint64 window_created = 0, committed = 0, detected = 0;
  gint64 poll_issued = 0;
  bool poll_in_flight = false;
  json page;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;

  gint64 page_to_monotonic(double page_ms) const {
    const double wall_us = (page["origin"].get<double>() + page_ms) * 1000.0;
    return static_cast<gint64>(wall_us) - wall_offset;
  }

  void finish() {
    g_idle_add(
        [](gpointer target) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(target));
          return G_SOURCE_REMOVE;
        },
        window);
  }

  void poll() {
    if (poll_in_flight || detected) return;
    poll_in_flight = true;
    poll_issued = g_get_monotonic_time();
    const std::string wrapped = std::string("return JSON.stringify(await (async () => {") + start_poll_body + "})());";
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& child = *static_cast<StartChild*>(data);
          const gint64 returned = g_get_monotonic_time();
          child.poll_in_flight = false;
          g_autoptr(GError) error = nullptr;
          g_autoptr(JSCValue) value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          // Early polls can reach a document that is being replaced.
          if (error) return;
          g_autofree gchar* text = jsc_value_to_string(value);
          json reply = json::parse(text, nullptr, false);
          if (reply.is_discarded() || reply.is_null()) return;
          if (child.detected) return;
          child.detected = returned;
          child.page = std::move(reply);
          child.report(returned);
          child.finish();
        },
        this);
  }

  void report(gint64 poll_returned) const {
    // The converted page clock must fall inside [issued, returned].
    const gint64 page_now = page_to_monotonic(page["now"].get<double>());
    std::printf("%s main=%" G_GINT64_FORMAT " since_process_start_at_main=%" G_GINT64_FORMAT " thread=%" G_GINT64_FORMAT
                " context_end=%" G_GINT64_FORMAT " window=%" G_GINT64_FORMAT " committed=%" G_GINT64_FORMAT
                " dcl=%" G_GINT64_FORMAT " rendered=%" G_GINT64_FORMAT " detected=%" G_GINT64_FORMAT
                " clock_before_poll=%" G_GINT64_FORMAT " clock_after_poll=%" G_GINT64_FORMAT "\n",
                start_line_prefix, main_entry, since_process_start_at_main, thread_requested, context_end,
                window_created, committed, page_to_monotonic(page["dcl"].get<double>()),
                page_to_monotonic(page["rendered"].get<double>()), detected, page_now - poll_issued,
                poll_returned - page_now);
    std::fflush(stdout);
  }
};

}  // namespace

int run_start_child(gint64 main_entry) {
  static StartChild child;
  child.main_entry = main_entry;
  child.since_process_start_at_main = microseconds_since_process_start() - (g_get_monotonic_time() - main_entry);
  child.wall_offset = wall_minus_monotonic();

  quorvell::shell::ShellObserver observer{[](GtkWindow* window, WebKitWebView* view) {
    child.window_created = g_get_monotonic_time();
    child.window = window;
    child.view = view;
    // Added before the event loop runs, so it is in place for the first
    // document; it only stamps a time, it changes nothing in the page.
    add_render_marker(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event != WEBKIT_LOAD_COMMITTED || child.committed) return;
                       child.committed = g_get_monotonic_time();
                       // The page clock gives the exact times; polling only
                       // learns when they are there, so it can be coarse.
                       g_timeout_add(
                           4,
                           [](gpointer) -> gboolean {
                             child.poll();
                             return child.detected ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
                           },
                           nullptr);
                     }),
                     nullptr);
    g_timeout_add_seconds(
        30,
        [](gpointer) -> gboolean {
          if (!child.detected) {
            std::printf("%s timeout\n", start_line_prefix);
            std::fflush(stdout);
            child.finish();
          }
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }};
  quorvell::StartupSteps steps;
  steps.observer = &observer;
  // The real steps, stamped: splits main -> window into run()'s own set-up,
  // the context build, and GTK plus window and web view creation.
  steps.create_thread = [](pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* data) {
    child.thread_requested = g_get_monotonic_time();
    return pthread_create(thread, attributes, body, data);
  };
  steps.build_context = [](quorvell::shell::AssetTable assets) {
    quorvell::shell::ApplicationContext context = quorvell::shell::build_application_context(std::move(assets));
    child.context_end = g_get_monotonic_time();
    return context;
  };
  quorvell::run(steps);
  return 0;
}

}  // namespace quorvell::bench
