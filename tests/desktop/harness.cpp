#include "harness.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/startup.h"
#include "startup_update_check.h"

namespace quorvell::testing {

bool RunningApp::spin_until(const std::function<bool()>& done, int timeout_ms) const {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(200);
  }
  return true;
}

bool RunningApp::wait_for_page() const {
  // A load just asked for may not have started yet: wait for the app's own
  // document to be complete, not merely for the view to be idle.
  return spin_until([this] {
    return !webkit_web_view_is_loading(view_) &&
           call("return document.readyState === 'complete' && location.protocol === 'quorvell:'") == "true";
  });
}

std::string RunningApp::call(const std::string& body) const {
  // Shared with the callback: after a timeout it may still come, and then
  // writes into an outcome nobody reads.
  struct Outcome {
    bool done = false;
    std::string text;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::string wrapped = "try { return JSON.stringify(await (async () => {" + body +
                              "})()); } catch (error) { return JSON.stringify('error: ' + (error && error.message !== undefined ? "
                              "error.message : String(error))); }";
  webkit_web_view_call_async_javascript_function(
      view_, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Outcome>> held(static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome& out = **held;
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          out.text = std::string("script error: ") + error->message;
        } else {
          g_autofree gchar* text = jsc_value_is_undefined(value) ? g_strdup("undefined") : jsc_value_to_string(value);
          out.text = text;
        }
        out.done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!spin_until([&] { return outcome->done; })) return "timeout";
  return outcome->text;
}

void with_running_app(const std::function<void(RunningApp&)>& body) {
  shell::ShellObserver observer{[&](GtkWindow* window, WebKitWebView* view) {
    switch_off_startup_update_check(view);
    RunningApp app(window, view);
    if (app.wait_for_page()) {
      body(app);
    } else {
      ADD_FAILURE() << "the page did not load";
    }
    // Closed from inside the event loop that is about to start.
    g_idle_add(
        [](gpointer target) {
          gtk_widget_destroy(GTK_WIDGET(target));
          return G_SOURCE_REMOVE;
        },
        window);
  }};
  StartupSteps steps;
  steps.observer = &observer;
  run(steps);
}

int run_desktop_tests(int argc, char** argv, const char* name) {
  const std::string pattern = std::string("quorvell-") + name + "-XXXXXX";
  // Set before anything asks GLib for them: it keeps the first answer. The
  // directory stays behind, as the web view's helper processes may still
  // write to it while the tests end.
  gchar* home = g_dir_make_tmp(pattern.c_str(), nullptr);
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    g_setenv(variable, home, TRUE);
  }
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("GTK_USE_PORTAL", "0", TRUE);  // the toolkit's own file chooser, no portal in between
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  g_free(home);
  // As the program itself ends: the web view's threads may still be at work.
  end_process(result);
}

}  // namespace quorvell::testing
