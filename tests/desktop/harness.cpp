#include "harness.h"

#include <gtest/gtest.h>
// After gtest: X11's headers define None as a macro.
#include <gdk/gdkx.h>

#include <cstdio>

#include "lib/startup.h"
#include "page_call.h"
#include "startup_update_check.h"
#include "widgets.h"

namespace quorvell::testing {

bool RunningApp::spin_until(const std::function<bool()>& done, int timeout_ms) const {
  return testing::spin_until(done, timeout_ms);
}

bool RunningApp::wait_for_page() const {
  // A load just asked for may not have started yet: wait for the app's own
  // document to be complete, not merely for the view to be idle.
  return spin_until([this] {
    return !webkit_web_view_is_loading(view_) &&
           call("return document.readyState === 'complete' && location.protocol === 'quorvell:'") == "true";
  });
}

std::string RunningApp::call(const std::string& body, int timeout_ms) const {
  return call_page(view_, body, nullptr, timeout_ms);
}

::testing::AssertionResult becomes(const RunningApp& app, const std::string& script, const std::string& expected) {
  std::string seen;
  if (app.spin_until([&] { return (seen = app.call(script)) == expected; })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << script << " gave " << seen << ", not " << expected;
}

::testing::AssertionResult becomes_steadily(const RunningApp& app, const std::string& script,
                                            const std::string& expected) {
  std::string seen = app.call(script);
  while (seen != expected) {
    const std::string before = seen;
    if (!app.spin_until([&] { return (seen = app.call(script)) != before; })) {
      return ::testing::AssertionFailure() << script << " stayed at " << seen << ", not " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

GtkWindow* wait_for_titled(const RunningApp& app, std::string_view title) {
  GtkWindow* found = nullptr;
  app.spin_until([&] { return (found = toplevel_titled(app.window(), title)) != nullptr; });
  return found;
}

bool xdotool(std::vector<std::string> arguments, EventLoop loop) {
  if (const std::optional<std::string> problem = run_xdotool(std::move(arguments), loop)) {
    ADD_FAILURE() << *problem;
    return false;
  }
  return true;
}

void point_at(const RunningApp& app, const std::string& selector) {
  const std::string box = app.call("const box = document.querySelector('" + selector +
                                   "').getBoundingClientRect(); return [Math.round(box.left + box.width / 2),"
                                   " Math.round(box.top + box.height / 2)]");
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(box.c_str(), "[%d,%d]", &x, &y), 2) << box;
  int origin_x = 0, origin_y = 0, view_x = 0, view_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(app.window())), &origin_x, &origin_y);
  gtk_widget_translate_coordinates(GTK_WIDGET(app.view()), GTK_WIDGET(app.window()), 0, 0, &view_x, &view_y);
  ASSERT_TRUE(
      xdotool({"mousemove", "--sync", std::to_string(origin_x + view_x + x), std::to_string(origin_y + view_y + y)},
              EventLoop::Runs));
}

void press(GtkWindow* window, const std::vector<std::vector<std::string>>& steps) {
  ASSERT_NE(window, nullptr);
  const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", id}, EventLoop::Runs));
  for (const std::vector<std::string>& step : steps) ASSERT_TRUE(xdotool(step, EventLoop::Runs)) << step.front();
}

void type_location(const RunningApp& app, GtkWindow* chooser, const std::string& name) {
  press(chooser, {{"key", "ctrl+l"}});
  GtkEntry* entry = nullptr;
  ASSERT_TRUE(app.spin_until([&] {
    GtkWidget* focus = gtk_window_get_focus(chooser);
    entry = focus && GTK_IS_ENTRY(focus) && gtk_widget_get_mapped(focus) ? GTK_ENTRY(focus) : nullptr;
    return entry != nullptr;
  }));
  ASSERT_TRUE(app.spin_until([&] {
    press(chooser, {{"key", "ctrl+a"}, {"type", "--delay", "20", name}});
    return name == gtk_entry_get_text(entry);
  })) << gtk_entry_get_text(entry);
}

namespace {

// `body` runs as the window is created, with the page's start-up update
// check switched off; the window closes once it is done.
void run_app(const std::function<void(RunningApp&)>& body,
             const std::function<void(shell::ApplicationContext&)>& adjust) {
  shell::ShellObserver observer{[&](GtkWindow* window, WebKitWebView* view) {
    switch_off_startup_update_check(view);
    RunningApp app(window, view);
    body(app);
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
  if (adjust) {
    steps.build_context = [&](shell::AssetTable assets) {
      shell::ApplicationContext context = shell::build_application_context(std::move(assets));
      adjust(context);
      return context;
    };
  }
  run(steps);
}

}  // namespace

void with_running_app(const std::function<void(RunningApp&)>& body,
                      const std::function<void(shell::ApplicationContext&)>& adjust) {
  run_app(
      [&](RunningApp& app) {
        if (app.wait_for_page()) {
          body(app);
        } else {
          ADD_FAILURE() << "the page did not load";
        }
      },
      adjust);
}

void with_starting_app(const std::function<void(RunningApp&)>& body) { run_app(body, nullptr); }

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
