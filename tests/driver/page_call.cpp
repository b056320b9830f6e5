#include "page_call.h"

#include <memory>

namespace quorvell::testing {

bool spin_until(const std::function<bool()>& done, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  // Wakes the loop now and then, so that the deadline and a `done` that no
  // event of this loop changes are still looked at.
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

std::string call_page(WebKitWebView* view, const std::string& body, GVariant* arguments, int timeout_ms) {
  // Shared with the callback: after a timeout it may still come, and then
  // writes into an outcome nobody reads.
  struct Outcome {
    bool done = false;
    std::string text;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::string wrapped =
      "try { return JSON.stringify(await (async () => {" + body +
      "})()); } catch (error) { return JSON.stringify('error: ' + (error && error.message !== undefined ? "
      "error.message : String(error))); }";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, arguments, nullptr, nullptr, nullptr,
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
  if (!spin_until([&] { return outcome->done; }, timeout_ms)) return "timeout";
  return outcome->text;
}

}  // namespace quorvell::testing
