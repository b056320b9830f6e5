// The real shell under Xvfb: the window, the embedded page, the bridge and
// its refusals, stored page data across runs.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "harness.h"
#include "processes.h"
#include "shell/web_process_sandbox.h"

namespace quorvell::testing {
namespace {

TEST(Window, TitleSizeAndMinimumSize) {
  with_running_app([](RunningApp& app) {
    EXPECT_STREQ(gtk_window_get_title(app.window()), "Quorvell");
    int width = 0, height = 0;
    gtk_window_get_size(app.window(), &width, &height);
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 720);

    gtk_window_resize(app.window(), 300, 200);
    app.spin_until([&] {
      gtk_window_get_size(app.window(), &width, &height);
      return width != 1100;
    });
    gtk_window_get_size(app.window(), &width, &height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 400);
  });
}

// The focus moving into or out of `window`, as the display reports it.
void focus_change(GtkWindow* window, bool in) {
  g_autoptr(GdkEvent) event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->focus_change.in = in;
  gtk_widget_send_focus_change(GTK_WIDGET(window), event);
}

// The page draws its caret; the web view's own, transparent one blinks by
// the toolkit's settings and is stilled, but only while the window is active:
// the process's other windows (file choosers) blink as the user set it.
TEST(Window, StillsTheNativeCaretOnlyWhileActive) {
  with_running_app([](RunningApp& app) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(app.window()));
    const int users =
        G_PARAM_SPEC_INT(g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-cursor-blink-time"))
            ->default_value;
    const auto blink = [&] {
      gboolean on = FALSE;
      int time = 0;
      g_object_get(settings, "gtk-cursor-blink", &on, "gtk-cursor-blink-time", &time, nullptr);
      return std::pair<bool, int>(on, time);
    };
    focus_change(app.window(), true);
    EXPECT_EQ(blink(), std::pair(true, INT_MAX));
    focus_change(app.window(), false);
    EXPECT_EQ(blink(), std::pair(true, users));
    focus_change(app.window(), true);
    EXPECT_EQ(blink(), std::pair(true, INT_MAX));
  });
}

// The window-manager functions the window withholds (GDK_FUNC_MAXIMIZE,
// _MINIMIZE, _CLOSE), read back from its Motif hints: none without them.
unsigned withheld_functions(GtkWindow* window) {
  GdkAtom type = nullptr;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  gdk_property_get(gtk_widget_get_window(GTK_WIDGET(window)), gdk_atom_intern_static_string("_MOTIF_WM_HINTS"),
                   GDK_NONE, 0, 5 * sizeof(long), FALSE, &type, &format, &length, &data);
  g_autofree guchar* owned = data;
  // flags, functions, ... as longs; with MWM_FUNC_ALL the other bits are the ones left out.
  const auto* hints = reinterpret_cast<const unsigned long*>(data);
  if (!hints || format != 32 || length < static_cast<gint>(2 * sizeof(long)) || !(hints[0] & 1)) return 0;
  const auto functions = static_cast<unsigned>(hints[1]);
  return (functions & GDK_FUNC_ALL ? functions : ~functions) & (GDK_FUNC_MAXIMIZE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE);
}

// A key press as the window gets it from the display, handled before this returns.
void press_on_window(GtkWindow* window, guint keyval, GdkModifierType state) {
  g_autoptr(GdkEvent) event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.keyval = keyval;
  event->key.state = state;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(window), event);
}

TEST(Window, ManifestFlagsApplied) {
  struct Case {
    const char* name;
    bool maximizable, minimizable, zoom_keys;
    unsigned withheld;
  };
  const Case cases[] = {
      {"as the manifest has it", true, true, false, 0},
      {"neither maximizable nor minimizable, zoom keys on", false, false, true, GDK_FUNC_MAXIMIZE | GDK_FUNC_MINIMIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_running_app(
        [&](RunningApp& app) {
          EXPECT_EQ(withheld_functions(app.window()), c.withheld);

          // Ctrl+= zooms in where the zoom keys are on and does nothing where
          // they are off; Ctrl+0 gives the page its own size back.
          press_on_window(app.window(), GDK_KEY_equal, GDK_CONTROL_MASK);
          EXPECT_EQ(webkit_web_view_get_zoom_level(app.view()) > 1.0, c.zoom_keys);
          press_on_window(app.window(), GDK_KEY_0, GDK_CONTROL_MASK);
          EXPECT_EQ(webkit_web_view_get_zoom_level(app.view()), 1.0);
        },
        [&](shell::ApplicationContext& context) {
          shell::WindowConfig& window = context.windows.front();
          window.maximizable = c.maximizable;
          window.minimizable = c.minimizable;
          window.zoom_hotkeys_enabled = c.zoom_keys;
        });
  }
}

TEST(Page, ServedFromTheEmbeddedFiles) {
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(app.call("return location.origin"), "\"quorvell://app\"");
    EXPECT_EQ(app.call("return document.title"), "\"Quorvell\"");
    EXPECT_EQ(app.call("const r = await fetch('/index.html'); return [r.status, r.headers.get('Content-Type')]"),
              R"([200,"text/html; charset=utf-8"])");
    EXPECT_EQ(app.call("const src = document.querySelector('script[type=module]').src;"
                       "const r = await fetch(src); return r.headers.get('Content-Type')"),
              R"("text/javascript; charset=utf-8")");
    EXPECT_EQ(app.call("try { await fetch('/missing.js'); return 'found' } catch (e) { return 'missing' }"),
              "\"missing\"");
    EXPECT_EQ(app.call("return window.__QUORVELL_HOST__"), "true");
    EXPECT_EQ(app.call("window.__QUORVELL_HOST__ = false; return window.__QUORVELL_HOST__"), "true");
  });
}

TEST(Bridge, EvaluateNotebookRoundTrip) {
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(app.call("const reply = await window.__QUORVELL_IPC__.invoke('evaluate_notebook',"
                       " {document: 'x = 5kg\\nx * 2\\n€20 + €5', activeLineIndex: 0});"
                       "return reply.lines.map((line) => line.resultText)"),
              R"(["5kg","10kg","25 €"])");
    EXPECT_EQ(app.call("return await window.__QUORVELL_IPC__.invoke('evaluate_notebook', {})"),
              "\"error: invalid args `document` for command `evaluate_notebook`: command evaluate_notebook "
              "missing required key document\"");
    // Half a surrogate pair reaches the engine as U+FFFD.
    EXPECT_EQ(
        app.call(
            "const reply = await window.__QUORVELL_IPC__.invoke('evaluate_notebook', {document: '1 + 1\\n\\uD800'});"
            "return reply.lines.map((line) => line.resultText ?? line.message)"),
        "[\"2\",\"\xEF\xBF\xBD\"]");
  });
}

// The program's version as the page receives it, from the context the
// program is built with (manifest/identity.json).
std::string version_reply() {
  return "\"" + shell::build_application_context(shell::embedded_assets()).identity.version + "\"";
}

TEST(Bridge, RoutingAndRefusals) {
  struct Case {
    const char* command;
    std::string answer;
  };
  const Case cases[] = {
      {"app|version", version_reply()},
      {"window|close", "\"error: Command window|close not allowed by ACL\""},
      {"nonsense", "\"error: Command nonsense not allowed by ACL\""},
      {"tray|new", "\"error: Command tray|new not found\""},
  };
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      EXPECT_EQ(app.call(std::string("return await window.__QUORVELL_IPC__.invoke('") + c.command + "', {})"),
                c.answer);
    }
  });
}

TEST(Bridge, LargeRepliesInFlightTogether) {
  // Replies this size travel through the page side's reply regions; calls
  // that overlap must each get their own answer.
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(
        app.call(
            "const notebook = (unit) => Array.from({length: 3000}, (_, i) => `x${i % 20} = ${i}${unit}`)"
            "  .join('\\n');"
            "const ask = (unit) => window.__QUORVELL_IPC__.invoke('evaluate_notebook', {document: notebook(unit)});"
            "const replies = await Promise.all([ask('kg'), window.__QUORVELL_IPC__.invoke('app|version', {}),"
            "  ask('m'), ask('lb')]);"
            "const big = JSON.stringify(replies[0]).length;"
            "return [big > 200000, replies[1], ...[0, 2, 3].map((i) => replies[i].lines.length + ' ' +"
            "  replies[i].lines[2999].resultText)]"),
        "[true," + version_reply() + R"(,"3000 2999kg","3000 2999m","3000 2999lb"])");
  });
}

TEST(Bridge, OnlyTheMainFrameHasIt) {
  // The content policy lets no frame load a document; the frames a page can
  // still make share its origin, but not its bridge.
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(app.call("const frames = [['srcdoc', '<p>frame</p>'], ['src', 'about:blank']].map(([key, value]) => {"
                       "  const frame = document.createElement('iframe'); frame[key] = value;"
                       "  const loaded = new Promise((resolve) => frame.onload = resolve);"
                       "  document.body.append(frame); return loaded.then(() => frame); });"
                       "return (await Promise.all(frames)).map((frame) => [frame.contentWindow.location.href,"
                       "  typeof frame.contentWindow.__QUORVELL_IPC__, typeof frame.contentWindow.__QUORVELL_HOST__])"),
              R"([["about:srcdoc","undefined","undefined"],["about:blank","undefined","undefined"]])");
  });
}

// A page of another origin, and a count of what was asked of it.
struct RemoteServer {
  RemoteServer() {
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          ++*static_cast<std::atomic<int>*>(data);
          static constexpr char page[] = "<script>window.__QUORVELL_IPC__.invoke('app|version', {})</script>";
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, page, sizeof page - 1);
          soup_server_message_set_status(message, 200, nullptr);
        },
        &requests, nullptr);
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    uri = text;
    g_free(text);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~RemoteServer() { g_object_unref(server); }

  SoupServer* server;
  std::string uri;
  std::atomic<int> requests{0};
};

TEST(Bridge, RemoteContentNeverLoads) {
  RemoteServer remote;
  with_running_app([&](RunningApp& app) {
    // Every navigation the policy is asked about, seen as the question is
    // asked: the shell's handler answers within the same emission.
    std::vector<std::string> asked;
    const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
          auto* decision = WEBKIT_POLICY_DECISION(g_value_get_object(&values[1]));
          if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            static_cast<std::vector<std::string>*>(data)->push_back(
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
          }
          return TRUE;
        },
        &asked, nullptr);
    const auto asked_about = [&](const std::string& uri) {
      return std::find(asked.begin(), asked.end(), uri) != asked.end();
    };

    // The top-level load is refused: the view stays on the app, and the
    // server has been asked nothing.
    webkit_web_view_load_uri(app.view(), remote.uri.c_str());
    EXPECT_TRUE(app.spin_until([&] {
      return asked_about(remote.uri) &&
             g_strcmp0(webkit_web_view_get_uri(app.view()), "quorvell://app/index.html") == 0;
    })) << webkit_web_view_get_uri(app.view());
    g_signal_remove_emission_hook(signal, hook);
    EXPECT_EQ(remote.requests.load(), 0);
    EXPECT_EQ(app.call("return window.__QUORVELL_HOST__"), "true");
  });
}

// What the page tries to load from elsewhere, each refused by the content
// policy before any request leaves: the remote server is asked nothing.
TEST(ContentPolicy, RemoteLoadsAreRefused) {
  RemoteServer remote;
  with_running_app([&](RunningApp& app) {
    const std::string script = "const remote = " + nlohmann::json(remote.uri).dump() + R"js(;
      const seen = [];
      let expected = 7, allSeen;
      const complete = new Promise((resolve) => allSeen = resolve);
      document.addEventListener('securitypolicyviolation', (e) => {
        seen.push(e.violatedDirective);
        if (seen.length === expected) allSeen();
      });
      const settled = (element) => new Promise((resolve) => {
        element.onload = () => resolve('loaded');
        element.onerror = () => resolve('refused');
      });
      const fetched = fetch(remote + 'data.json').then(() => 'fetched', () => 'refused');
      const image = new Image();
      const imageDone = settled(image);
      image.src = remote + 'x.png';
      const script = document.createElement('script');
      const scriptDone = settled(script);
      script.src = remote + 'evil.js';
      document.head.append(script);
      const sheet = document.createElement('link');
      sheet.rel = 'stylesheet';
      const sheetDone = settled(sheet);
      sheet.href = remote + 'x.css';
      document.head.append(sheet);
      const frame = document.createElement('iframe');
      frame.src = remote + 'frame.html';
      document.body.append(frame);
      const style = document.createElement('style');
      style.textContent = 'body { visibility: hidden }';
      document.head.append(style);
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true';
      document.head.append(inline);
      const results = await Promise.all([fetched, imageDone, scriptDone, sheetDone]);
      await complete;
      return [results, seen.sort(), window.__inlineRan === true, getComputedStyle(document.body).visibility];
    )js";
    EXPECT_EQ(app.call(script),
              R"([["refused","refused","refused","refused"],["connect-src","frame-src","img-src","script-src-elem",)"
              R"("script-src-elem","style-src-elem","style-src-elem"],false,"visible"])");
    EXPECT_EQ(remote.requests.load(), 0);
    EXPECT_EQ(app.call("return await window.__QUORVELL_IPC__.invoke('app|version', {})"), version_reply());
  });
}

TEST(Bridge, AnotherWebViewReachesNoCommand) {
  with_running_app([](RunningApp& app) {
    WebKitWebView* other = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(app.view()), nullptr));
    g_object_ref_sink(other);
    webkit_web_view_load_uri(other, "quorvell://app/index.html");
    RunningApp second(app.window(), other);
    ASSERT_TRUE(second.wait_for_page());
    EXPECT_EQ(second.call("return await window.__QUORVELL_IPC__.invoke('app|version', {})"),
              R"("error: the shell did not answer: Message quorvell.invoke was not handled")");
    EXPECT_EQ(second.call("return typeof window.webkit?.messageHandlers?.quorvell"), R"("undefined")");
    g_object_unref(other);
  });
}

// A main frame sent to about:blank (frames may show it) comes back to the
// app with its bridge.
TEST(Navigation, TheMainFrameStaysOnTheApp) {
  with_running_app([](RunningApp& app) {
    std::vector<std::string> committed;
    const gulong handler = g_signal_connect(
        app.view(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
          if (event == WEBKIT_LOAD_COMMITTED) {
            static_cast<std::vector<std::string>*>(data)->push_back(webkit_web_view_get_uri(view));
          }
        }),
        &committed);
    app.call("location.href = 'about:blank'; return null");
    EXPECT_TRUE(app.spin_until([&] { return committed.size() >= 2; }));
    g_signal_handler_disconnect(app.view(), handler);
    EXPECT_EQ(committed, (std::vector<std::string>{"about:blank", "quorvell://app/index.html"}));
    ASSERT_TRUE(app.wait_for_page());
    EXPECT_EQ(app.call("return await window.__QUORVELL_IPC__.invoke('app|version', {})"), version_reply());
  });
}

// The web process shows the sandbox's seccomp filter, where the machine can
// make the sandbox.
TEST(WebProcess, RunsInTheSandbox) {
  if (const std::optional<std::string> failure = shell::web_process_sandbox_failure()) {
    GTEST_SKIP() << "the web process sandbox cannot start on this machine: " << *failure;
  }
  with_running_app([](RunningApp&) {
    // This process's descendants (bubblewrap stands in between).
    std::vector<std::string> filters;
    for (const pid_t pid : descendants_named("WebKitWebProces")) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Seccomp:")) filters.push_back(line);
      }
    }
    ASSERT_FALSE(filters.empty()) << "no web process found";
    for (const std::string& line : filters) EXPECT_EQ(line, "Seccomp:\t2");
  });
}

// The page's data and cache directories (the session's notebooks) are the
// user's alone: made so, and tightened at the next start when opened up.
TEST(PageData, PrivateToTheUser) {
  std::string data, cache;
  with_running_app([&](RunningApp& app) {
    WebKitWebsiteDataManager* manager =
        webkit_web_context_get_website_data_manager(webkit_web_view_get_context(app.view()));
    data = webkit_website_data_manager_get_base_data_directory(manager);
    cache = webkit_website_data_manager_get_base_cache_directory(manager);
  });
  namespace fs = std::filesystem;
  const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(data), fs::perms::owner_all);
  EXPECT_EQ(mode(cache), fs::perms::owner_all);
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  fs::permissions(cache, fs::perms::all);
  with_running_app([](RunningApp&) {});
  EXPECT_EQ(mode(data), fs::perms::owner_all);
  EXPECT_EQ(mode(cache), fs::perms::owner_all);
}

TEST(PageData, LocalStorageSurvivesARestart) {
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(app.call("localStorage.setItem('quorvell.test', 'kept'); return null"), "null");
  });
  with_running_app(
      [](RunningApp& app) { EXPECT_EQ(app.call("return localStorage.getItem('quorvell.test')"), "\"kept\""); });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "shell-test"); }
