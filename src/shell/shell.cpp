#include "shell/shell.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "shell/asset_scheme.h"
#include "shell/bridge.h"
#include "shell/child_processes.h"
#include "shell/content_policy.h"
#include "shell/extension_directory.h"
#include "shell/file_drops.h"
#include "shell/file_scope.h"
#include "shell/glib_owner.h"
#include "shell/native_caret.h"
#include "shell/network_isolation.h"
#include "shell/private_directory.h"
#include "shell/shell_runtime.h"
#include "shell/web_process_sandbox.h"
#include "shell/covered_tooltips.h"
#include "shell/widget_scheme.h"
#include "shell/window_background.h"

namespace quorvell::shell {

namespace {

// How long closing waits for the web view's processes to end.
constexpr int web_processes_end_ms = 5000;

// The running application: what the signal handlers of the window and web
// view need. Lives on the stack of `run` for the whole event loop, and holds
// its own references to the window and the web view, so that neither goes
// away under a signal handler that closes the window.
struct RunningShell final : ShellRuntime {
  RunningShell(ApplicationContext running, std::vector<std::unique_ptr<Service>> registered, CommandHandler handler,
               std::string label)
      : context(std::move(running)),
        services(std::move(registered)),
        router(context.permissions, services, std::move(handler)),
        window_label(std::move(label)),
        files(context.permissions.fs_scope().allowed, g_get_home_dir()) {}

  // Closing, in order: nothing from the window or the page reaches the shell
  // any more; the services go (their menus, dialogs and pending replies
  // belong to the window); the page's process ends at once, so that nothing
  // of it comes after the program (what the page stored is with the network
  // process by then); then the window, then the web view.
  ~RunningShell() {
    if (view) g_signal_handlers_disconnect_by_data(view.get(), this);
    if (main_window) g_signal_handlers_disconnect_by_data(main_window.get(), this);
    services.clear();
    if (view) webkit_web_view_terminate_web_process(view.get());
    if (main_window) gtk_widget_destroy(GTK_WIDGET(main_window.get()));
  }
  RunningShell(const RunningShell&) = delete;
  RunningShell& operator=(const RunningShell&) = delete;

  GtkWindow* window() const override { return main_window.get(); }
  WebKitWebView* web_view() const override { return view.get(); }
  GtkBox* layout() const override { return box; }
  FileScope& file_scope() override { return files; }

  void deliver_to_channel(std::uint64_t id, std::string_view payload_json) override {
    run_in_page("window.__QUORVELL_IPC__.deliver(" + std::to_string(id) + ", " + std::string(payload_json) + ");");
  }

  void release_channel(std::uint64_t id) override {
    run_in_page("window.__QUORVELL_IPC__.release(" + std::to_string(id) + ");");
  }

  // In the app's own main frame only.
  void run_in_page(const std::string& script) {
    const char* page = webkit_web_view_get_uri(view.get());
    if (!page || !is_app_uri(page)) return;
    webkit_web_view_evaluate_javascript(view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  void quit(int code) override {
    exit_code = code;
    gtk_main_quit();
  }

  ApplicationContext context;
  Owned<WebKitWebView, g_object_unref> view;
  Owned<GtkWindow, g_object_unref> main_window;
  std::vector<std::unique_ptr<Service>> services;
  CommandRouter router;
  std::string window_label;
  std::string start_uri;  // the page the main frame shows
  FileScope files;
  WidgetScheme widget_scheme;
  CoveredTooltips covered_tooltips;
  GtkBox* box = nullptr;  // the window's, as long as the window is
  int exit_code = 0;
  // What the window shows where the page has not painted yet.
  GdkRGBA surface{};
  // Whether the page finished a load since the shell last reloaded it after
  // its process ended: a page whose process dies while it loads is not
  // reloaded again and again.
  bool loaded_since_recovery = true;
};

std::string data_directory(const char* base, const std::string& identifier) {
  g_autofree gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  return path;
}

// Keeps every frame on the app's own content; links leave through the opener
// service, never by navigating the web view.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  const bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                       (is_app_uri(target) || target == "about:blank" || target == "about:srcdoc");
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* refuse_new_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The main frame stays on the app. The policy lets about:blank through for
// the page's frames and cannot tell them from the main frame; a main frame
// that lands there would be a dead window without the bridge, so it is taken
// back to the start page (the page keeps its session in local storage).
void keep_main_frame_on_app(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && is_app_uri(uri)) return;
  webkit_web_view_load_uri(view, static_cast<RunningShell*>(data)->start_uri.c_str());
}

// A call from the page side of the bridge. Only the main web view listens,
// so calls from any other view stay unanswered and their page sees the web
// process's "unhandled" error.
gboolean user_message_received(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  const auto& shell = *static_cast<const RunningShell*>(data);
  // The page is the app's own content only while the view shows the app origin.
  const char* page_uri = webkit_web_view_get_uri(view);
  const bool local_content = page_uri && is_app_uri(page_uri);
  return answer_page_call(message, shell.router, shell.window_label, local_content);
}

// The page's process ended (it crashed, ran out of memory or was ended from
// outside): the page comes back instead of a blank window, and its session
// with it, which lives in local storage. The shell's own ending of it, when
// it closes, is left alone.
void reload_page(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& shell = *static_cast<RunningShell*>(data);
  if (!shell.loaded_since_recovery) {
    g_printerr("quorvell: the page's process ended again while the page loaded; not reloading it\n");
    return;
  }
  g_printerr("quorvell: the page's process %s; reloading the page\n",
             reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit" : "ended");
  shell.loaded_since_recovery = false;
  webkit_web_view_reload(view);
}

void page_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<RunningShell*>(data)->loaded_since_recovery = true;
}

void add_page_script(WebKitUserContentManager* manager, const std::string& source) {
  const std::string allow = std::string(app_origin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
}

void set_window_icon(GtkWindow* window, std::span<const unsigned char> rgba) {
  if (rgba.size() != 32 * 32 * 4) return;
  g_autoptr(GdkPixbuf) icon =
      gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
}

// The window manager's functions the window does not offer (maximize,
// minimize, close). GTK withholds closing by itself as the window is
// realized; this sets the whole list once it has.
void withhold_window_functions(GtkWidget* widget, gpointer data) {
  const auto withheld = static_cast<GdkWMFunction>(GPOINTER_TO_UINT(data));
  // With GDK_FUNC_ALL the other bits name the functions left out.
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(GDK_FUNC_ALL | withheld));
}

// Ctrl with plus or minus zooms the page a step in or out, Ctrl+0 back to
// its own size; other keys go on to the page.
gboolean zoom_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  constexpr double step = 0.1, smallest = 0.3, largest = 3.0;
  // Shift too: on many layouts plus is a shifted key.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
  WebKitWebView* view = static_cast<RunningShell*>(data)->view.get();
  const double level = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(view, std::min(largest, level + step));
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(view, std::max(smallest, level - step));
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Keys reach the page before the menu bar's accelerators. The web view hands
// the page its key presses one at a time, so an accelerator run the moment
// its key arrives overtakes the keys still on their way: a save would miss
// the last characters typed. A key the page leaves alone comes back from the
// web view in its turn, and only then goes to the accelerators and the
// window's own bindings; a key the page takes runs nothing else, so one press
// still runs one operation. The window's own handler must not see the key as
// well: it would hand a returned key to the web view again, for ever.
gboolean keys_to_page_first(GtkWidget* widget, GdkEventKey* event, gpointer view) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (gtk_window_get_focus(window) != GTK_WIDGET(view)) return FALSE;
  if (!gtk_window_propagate_key_event(window, event) && !gtk_window_activate_key(window, event)) {
    gtk_bindings_activate_event(G_OBJECT(window), event);
  }
  return TRUE;
}

// The toolkit owns a new toplevel window; the reference returned is the
// shell's own.
Owned<GtkWindow, g_object_unref> create_window(const WindowConfig& config) {
  Owned<GtkWindow, g_object_unref> owned = take_reference(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* window = owned.get();
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width && config.min_height) {
    hints.min_width = static_cast<int>(*config.min_width);
    hints.min_height = static_cast<int>(*config.min_height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width && config.max_height) {
    hints.max_width = static_cast<int>(*config.max_width);
    hints.max_height = static_cast<int>(*config.max_height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focus);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  const unsigned withheld = (config.maximizable ? 0 : GDK_FUNC_MAXIMIZE) |
                            (config.minimizable ? 0 : GDK_FUNC_MINIMIZE) | (config.closable ? 0 : GDK_FUNC_CLOSE);
  if (withheld) {
    g_signal_connect_after(window, "realize", G_CALLBACK(withhold_window_functions), GUINT_TO_POINTER(withheld));
  }
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  return owned;
}

// The view keeps its web context, and the context its own table of the
// embedded files; the reference returned is the shell's own.
Owned<WebKitWebView, g_object_unref> create_web_view(RunningShell& shell, const std::string& style_nonce) {
  const Identity& identity = shell.context.identity;
  const std::string data_dir = data_directory(g_get_user_data_dir(), identity.identifier);
  const std::string cache_dir = data_directory(g_get_user_cache_dir(), identity.identifier);
  make_private_directory(data_dir);
  make_private_directory(cache_dir);
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  isolate_from_network(data);
  g_autoptr(WebKitWebContext) web_context = webkit_web_context_new_with_website_data_manager(data);
  register_asset_scheme(web_context, *shell.context.assets);
  webkit_web_context_set_web_extensions_directory(web_context, QUORVELL_WEB_EXTENSIONS_DIR);
  confine_web_processes(web_context, QUORVELL_WEB_EXTENSIONS_DIR);

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  for (const std::unique_ptr<Service>& service : shell.services) {
    if (std::string script = service->page_script(); !script.empty()) add_page_script(content, script);
  }
  add_page_script(content, style_nonce_script(style_nonce));
  // The window's widgets follow the scheme the page shows, and the next
  // start paints the window in it before the page has.
  const std::string scheme_file = cache_dir + "/page-scheme";
  shell.surface = page_surface_colour(read_shown_scheme(scheme_file));
  shell.widget_scheme.follow(content, [scheme_file](bool dark) { keep_shown_scheme(scheme_file, dark); });
  const std::string policy = content_security_policy(style_nonce);

  Owned<WebKitWebView, g_object_unref> owned(WEBKIT_WEB_VIEW(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
                                     "default-content-security-policy", policy.c_str(), nullptr))));
  WebKitWebView* view = owned.get();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A notebook is flat text: painting it without the compositor keeps a
  // window without a GPU (virtual machines, remote desktops) from spending
  // cores on software GL for every caret blink and paste, and costs nothing
  // visible where there is one.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_web_view), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(keep_main_frame_on_app), &shell);
  g_signal_connect(view, "user-message-received", G_CALLBACK(user_message_received), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(reload_page), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(page_load_changed), &shell);
  shell.covered_tooltips.follow(content, view);
  return owned;
}

}  // namespace

std::expected<int, std::string> ShellBuilder::run(ApplicationContext context, const ShellObserver* observer) && {
  if (context.windows.empty()) return std::unexpected(std::string("the application context has no window"));
  begin_web_process_sandbox_trial();  // answered by the time the web view is made
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  // Without its page-side bridge the page could call nothing.
  if (auto extensions = check_extension_directory(QUORVELL_WEB_EXTENSIONS_DIR); !extensions) {
    return std::unexpected(extensions.error());
  }

  const std::optional<std::string> style_nonce = make_style_nonce();
  if (!style_nonce) return std::unexpected(std::string("the system gave no random bytes for the page's style nonce"));

  const WindowConfig config = context.windows.front();
  int exit_code = 0;
  {
    RunningShell shell(std::move(context), std::move(services_), std::move(handler_), config.label);
    for (const std::unique_ptr<Service>& service : shell.services) {
      if (auto ready = service->setup(shell.context); !ready) {
        return std::unexpected(std::string(service->name()) + " service: " + ready.error());
      }
    }

    // The web view loads first: its web and network processes then start up
    // while the window is being built.
    shell.view = create_web_view(shell, *style_nonce);
    shell.start_uri = std::string(app_origin) + "/" + config.url;
    webkit_web_view_load_uri(shell.view.get(), shell.start_uri.c_str());

    shell.main_window = create_window(config);
    GtkWindow* window = shell.main_window.get();
    set_window_icon(window, shell.context.default_window_icon_rgba);
    paint_before_page(window, shell.view.get(), shell.surface);
    still_native_caret_while_active(window);
    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    shell.box = GTK_BOX(layout);
    gtk_box_pack_end(GTK_BOX(layout), GTK_WIDGET(shell.view.get()), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), layout);
    // Closing the window ends the loop; the shell then releases everything
    // in its own order (~RunningShell).
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), &shell);
    // Zooming needs no order with the typed keys: it goes before the page sees them.
    if (config.zoom_hotkeys_enabled) g_signal_connect(window, "key-press-event", G_CALLBACK(zoom_key), &shell);
    g_signal_connect(window, "key-press-event", G_CALLBACK(keys_to_page_first), shell.view.get());
    if (config.drag_drop_enabled) take_file_drops(GTK_WIDGET(shell.view.get()));
    for (const std::unique_ptr<Service>& service : shell.services) service->attach(shell);
    if (config.visible) gtk_widget_show_all(GTK_WIDGET(window));
    if (observer && observer->window_created) observer->window_created(window, shell.view.get());
    gtk_main();
    exit_code = shell.exit_code;
  }
  // With the web view and its context gone, their processes end.
  wait_for_web_processes(web_processes_end_ms);
  return exit_code;
}

}  // namespace quorvell::shell
