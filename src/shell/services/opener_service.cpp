// The "opener" service: hands a URL to the system's handler for its scheme,
// when the grant's opener scope allows it, and (optionally) the page script
// that sends clicks on outside links here instead of navigating the page.

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/application_context.h"
#include "shell/arguments.h"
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

// One pattern of the opener scope ("https://*", "mailto:*").
struct ScopeRule {
  std::string scheme;  // lower case
  GlobPattern pattern;
  bool needs_host;  // the pattern names an authority ("scheme://")
};

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = g_ascii_tolower(c);
  return result;
}

// A space or a control character (C0, DEL, C1 in UTF-8) can split a URL in
// two, or hide a part of it, on its way through the system's handler.
bool has_hidden_parts(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte <= 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) < 0xa0) return true;
  }
  return false;
}

// A mail link keeps only the fields of a message to write: some mail
// programs read others ("attach=/etc/passwd") as files to send along.
bool is_message_field(std::string_view encoded_name) {
  const char* start = encoded_name.data();
  g_autofree gchar* name = g_uri_unescape_segment(start, start + encoded_name.size(), nullptr);
  if (!name) return false;
  const std::string field = lower(name);
  return field == "to" || field == "cc" || field == "bcc" || field == "subject" || field == "body";
}

std::string message_fields_of(std::string_view query) {
  std::string kept;
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    if (is_message_field(pair.substr(0, pair.find('=')))) {
      if (!kept.empty()) kept += '&';
      kept += pair;
    }
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return kept;
}

class OpenerService final : public Service {
 public:
  explicit OpenerService(bool open_links_on_click) : open_links_on_click_(open_links_on_click) {}

  std::string_view name() const override { return "opener"; }

  std::expected<void, std::string> setup(const ApplicationContext& context) override {
    for (const std::string& pattern : context.permissions.opener_scope().allowed) {
      g_autofree gchar* scheme = g_uri_parse_scheme(pattern.c_str());
      if (!scheme) return std::unexpected("opener scope pattern without a scheme: " + pattern);
      const std::string name = lower(scheme);
      rules_.push_back({name, GlobPattern(name + pattern.substr(name.size())),
                        std::string_view(pattern).substr(name.size()).starts_with("://")});
    }
    return {};
  }

  std::string page_script() const override { return open_links_on_click_ ? link_click_script : ""; }

  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override {
    if (command != "open_url") return false;
    open(Arguments(call).string("url"), reply);
    return true;
  }

 private:
  void open(const std::string& url, const Reply& reply) const {
    // The scope is matched on the URL as parsed and written out again, and
    // exactly that text is launched: what was checked is what is opened.
    g_autoptr(GUri) uri = has_hidden_parts(url) ? nullptr : g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) {
      reply.fail("not a valid URL: " + url);
      return;
    }
    const std::string scheme = lower(g_uri_get_scheme(uri));
    if (scheme == "mailto" && g_uri_get_query(uri)) {
      const std::string fields = message_fields_of(g_uri_get_query(uri));
      GUri* message = g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), g_uri_get_userinfo(uri),
                                  g_uri_get_host(uri), g_uri_get_port(uri), g_uri_get_path(uri),
                                  fields.empty() ? nullptr : fields.c_str(), g_uri_get_fragment(uri));
      g_uri_unref(uri);
      uri = message;
    }
    g_autofree gchar* text = g_uri_to_string(uri);
    const std::string normalised = text;
    const char* host = g_uri_get_host(uri);
    const bool has_host = host && *host;

    bool allowed = false;
    for (const ScopeRule& rule : rules_) {
      allowed = allowed || (rule.scheme == scheme && (!rule.needs_host || has_host) && rule.pattern.matches(normalised));
    }
    if (!allowed) {
      reply.fail("not allowed to open: " + url);
      return;
    }

    // GIO starts the handler from its desktop entry with an argument vector,
    // never through a shell.
    g_autoptr(GdkAppLaunchContext) launch = gdk_display_get_app_launch_context(gdk_display_get_default());
    g_app_info_launch_default_for_uri_async(
        normalised.c_str(), G_APP_LAUNCH_CONTEXT(launch), nullptr,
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
  std::vector<ScopeRule> rules_;
};

}  // namespace

std::unique_ptr<Service> make_opener_service(bool open_links_on_click) {
  return std::make_unique<OpenerService>(open_links_on_click);
}

}  // namespace quorvell::shell
