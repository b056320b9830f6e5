#include "shell/widget_scheme.h"

#include <string>
#include <string_view>
#include <utility>

#include "shell/app_origin.h"

namespace quorvell::shell {

namespace {

constexpr char watch_world[] = "quorvell-shell";
constexpr char scheme_handler[] = "quorvellScheme";

// Reports the root element's "dark" class at the start and at each change.
constexpr char watch_script[] = R"JS((() => {
  const root = document.documentElement;
  let reported = null;
  const report = () => {
    const dark = root.classList.contains("dark");
    if (dark === reported) return;
    reported = dark;
    window.webkit.messageHandlers.quorvellScheme.postMessage(dark);
  };
  new MutationObserver(report).observe(root, { attributes: true, attributeFilter: ["class"] });
  report();
})();)JS";

// The system's theme without its variant: GTK_THEME ("Name" or
// "Name:variant") wins over the settings, as in GTK itself; a theme that is
// a dark theme by name ("Adwaita-dark") stands for its light base.
std::string system_theme() {
  std::string name;
  if (const char* forced = g_getenv("GTK_THEME"); forced && *forced) {
    name = std::string_view(forced).substr(0, std::string_view(forced).find(':'));
  } else {
    g_autofree gchar* configured = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &configured, nullptr);
    if (configured) name = configured;
  }
  if (name.ends_with("-dark")) name.resize(name.size() - 5);
  return name.empty() ? "Adwaita" : name;
}

void scheme_reported(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Anything but a boolean is not our script's and changes nothing.
  if (!jsc_value_is_boolean(value)) return;
  static_cast<WidgetScheme*>(data)->show(jsc_value_to_boolean(value));
}

}  // namespace

WidgetScheme::~WidgetScheme() {
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(content_.get(), scheme_handler, watch_world);
  }
  if (theme_changed_) g_signal_handler_disconnect(gtk_settings_get_default(), theme_changed_);
  if (laid_) gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(laid_));
}

void WidgetScheme::follow(WebKitUserContentManager* content, std::function<void(bool dark)> shown) {
  content_ = take_reference(content);
  shown_ = std::move(shown);
  g_signal_connect(content, "script-message-received::quorvellScheme", G_CALLBACK(scheme_reported), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, scheme_handler, watch_world);
  const std::string allow = std::string(app_origin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new_for_world(watch_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, watch_world, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

void WidgetScheme::show(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  if (shown_) shown_(dark);
  if (!theme_changed_) {
    // A new system theme gets the variant laid over it afresh.
    theme_changed_ = g_signal_connect_swapped(gtk_settings_get_default(), "notify::gtk-theme-name",
                                              G_CALLBACK(+[](WidgetScheme* scheme) { scheme->lay_variant(); }), this);
  }
  lay_variant();
}

void WidgetScheme::lay_variant() {
  if (!dark_) return;
  GdkScreen* screen = gdk_screen_get_default();
  GtkCssProvider* variant = gtk_css_provider_get_named(system_theme().c_str(), *dark_ ? "dark" : nullptr);
  if (variant == laid_) return;
  if (laid_) gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(laid_));
  laid_ = variant;
  // GTK lays the system's theme at the settings' priority: the variant goes
  // just above it, below the program's and the user's own style sheets.
  if (laid_) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(laid_),
                                              GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
  }
}

}  // namespace quorvell::shell
