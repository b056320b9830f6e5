// The "opener" service: hands a URL to the system's handler for its scheme,
// when the grant's opener scope allows it, and (optionally) the page script
// that sends clicks on outside links here instead of navigating the page.

#include <gtk/gtk.h>

#include <string>

#include "shell/application_context.h"
#include "shell/arguments.h"
#include "shell/services/opener_budget.h"
#include "shell/services/opener_url.h"
#include "shell/services/registered_services.h"

namespace quorvell::shell {

namespace {

// The link-click script: runs in the bubbling phase, so a page handler that
// already took the click (preventDefault) keeps it.
constexpr char link_click_script[] = R"JS((() => {
  const ipc = window.__QUORVELL_IPC__;
  const outside = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((node) => node instanceof Element && node.localName === "a");
    if (!a || !a.href || !(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let u;
    try {
      u = new URL(a.href);
    } catch {
      return;
    }
    if (!outside.has(u.protocol)) return;
    e.preventDefault();
    ipc.invoke("opener|open_url", { url: u.href }).catch((error) => console.error("open link:", error));
  });
})();
)JS";

// A handler launch takes a process and a window of its own: a page calling in
// a loop gets a few, not one per call. A person opening links does not come
// near this.
constexpr std::size_t launches_per_burst = 5;
constexpr std::int64_t burst_window_us = 10 * G_USEC_PER_SEC;

class OpenerService final : public Service {
 public:
  explicit OpenerService(bool open_links_on_click) : open_links_on_click_(open_links_on_click) {}

  std::string_view name() const override { return "opener"; }

  std::expected<void, std::string> setup(const ApplicationContext& context) override {
    std::expected<OpenerScope, std::string> scope =
        OpenerScope::from_patterns(context.permissions.opener_scope().allowed);
    if (!scope) return std::unexpected(scope.error());
    scope_ = std::move(*scope);
    return {};
  }

  std::string page_script() const override { return open_links_on_click_ ? link_click_script : ""; }

  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override {
    if (command != "open_url") return false;
    open(Arguments(call).string("url"), reply);
    return true;
  }

 private:
  void open(const std::string& url, const Reply& reply) {
    const std::expected<std::string, std::string> checked = scope_.checked(url);
    if (!checked) {
      reply.fail(checked.error());
      return;
    }
    if (!budget_.take(g_get_monotonic_time())) {
      reply.fail("not opened, more than " + std::to_string(launches_per_burst) + " links in " +
                 std::to_string(burst_window_us / G_USEC_PER_SEC) + " seconds: " + url);
      return;
    }

    // GIO starts the handler from its desktop entry with an argument vector,
    // never through a shell.
    g_autoptr(GdkAppLaunchContext) launch = gdk_display_get_app_launch_context(gdk_display_get_default());
    g_app_info_launch_default_for_uri_async(
        checked->c_str(), G_APP_LAUNCH_CONTEXT(launch), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Reply> pending(static_cast<Reply*>(data));
          g_autoptr(GError) failure = nullptr;
          if (g_app_info_launch_default_for_uri_finish(result, &failure)) {
            pending->succeed("null");
          } else {
            pending->fail(failure->message);
          }
        },
        new Reply(reply));
  }

  bool open_links_on_click_;
  OpenerScope scope_;  // empty, allowing nothing, until set up
  LaunchBudget budget_{launches_per_burst, burst_window_us};
};

}  // namespace

std::unique_ptr<Service> make_opener_service(bool open_links_on_click) {
  return std::make_unique<OpenerService>(open_links_on_click);
}

}  // namespace quorvell::shell
