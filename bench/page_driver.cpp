#include "page_driver.h"

#include "lib/startup.h"
#include "startup_update_check.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quorvell::bench {

Figures figures_of(std::vector<double> values) {
  Figures f;
  f.count = values.size();
  if (values.empty()) return f;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  f.min = values.front();
  f.max = values.back();
  return f;
}

void print_row(const std::string& measure, const Figures& f, const char* unit, const std::string& goal,
               std::optional<double> goal_value) {
  std::string verdict;
  if (goal_value && f.count) verdict = f.median <= *goal_value ? "met" : "MISSED";
  const bool fine = f.count && f.max < 10;
  const char* format = fine ? "%-54s %9.3f %9.3f %9.3f %-3s %-10s %s\n" : "%-54s %9.1f %9.1f %9.1f %-3s %-10s %s\n";
  if (!f.count) {
    std::printf("%-54s %9s %9s %9s %-3s %-10s\n", measure.c_str(), "-", "-", "-", unit, goal.c_str());
    return;
  }
  std::printf(format, measure.c_str(), f.median, f.min, f.max, unit, goal.c_str(), verdict.c_str());
}

void print_header() { std::printf("%-54s %9s %9s %9s %-3s %-10s\n", "measure", "median", "min", "max", "", "goal"); }

bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  // Blocking iterations, so that a round trip is not padded by a sleep of
  // ours; the timer only bounds the wait when nothing else wakes the loop.
  const guint waker = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool finished = true;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      finished = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(waker);
  return finished;
}

json call_page(WebKitWebView* view, const std::string& body, GVariant* arguments, int timeout_ms) {
  struct Outcome {
    bool done = false;
    std::string text;
  };
  // Shared with the callback, which may come after a timeout has given up on it.
  auto outcome = std::make_shared<Outcome>();
  const std::string wrapped = "try { return JSON.stringify(await (async () => {" + body +
                              "})()); } catch (error) { return JSON.stringify({error: String(error && "
                              "error.message !== undefined ? error.message : error)}); }";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Outcome>> held(static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome& out = **held;
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          out.text = json{{"error", std::string("script error: ") + error->message}}.dump();
          g_error_free(error);
        } else {
          gchar* text = jsc_value_to_string(value);
          out.text = text;
          g_free(text);
          g_object_unref(value);
        }
        out.done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!spin_until([&] { return outcome->done; }, timeout_ms)) return json{{"error", "timeout"}};
  json parsed = json::parse(outcome->text, nullptr, false);
  if (parsed.is_discarded()) return json{{"error", "not JSON: " + outcome->text.substr(0, 200)}};
  return parsed;
}

void xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    std::printf("xdotool %s failed\n", arguments[1].c_str());
  }
}

void add_render_marker(WebKitWebView* view) {
  constexpr const char* script = R"JS((() => {
    const mark = { rendered: null };
    Object.defineProperty(window, '__benchRender', { value: mark });
    const observer = new MutationObserver(() => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0) {
        mark.rendered = performance.now();
        observer.disconnect();
      }
    });
    observer.observe(document, { childList: true, subtree: true });
  })();)JS";
  WebKitUserScript* marker = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), marker);
  webkit_user_script_unref(marker);
}

std::string use_private_data_home(const char* prefix) {
  gchar* made = g_dir_make_tmp((std::string(prefix) + "-XXXXXX").c_str(), nullptr);
  const std::string home = made;
  g_free(made);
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
  if (value.is_object() && value.contains("error") && value.size() == 1) {
    std::printf("%s failed: %s\n", what, value["error"].dump().c_str());
    return true;
  }
  return false;
}

std::vector<double> numbers_of(const json& array) {
  std::vector<double> out;
  for (const json& v : array) out.push_back(v.get<double>());
  return out;
}

}  // namespace quorvell::bench
