#include "shell/widget_scheme.h"

#include <string>
#include <string_view>
#include <utility>

namespace quorvell::shell {

namespace {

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

}  // namespace

WidgetScheme::~WidgetScheme() {
  if (theme_changed_) g_signal_handler_disconnect(gtk_settings_get_default(), theme_changed_);
  if (laid_) gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(laid_));
}

void WidgetScheme::follow(WebKitUserContentManager* content, std::function<void(bool dark)> shown) {
  shown_ = std::move(shown);
  watch_.start(content, "quorvellScheme", watch_script, [this](JSCValue* value) {
    // Anything but a boolean is not our script's and changes nothing.
    if (jsc_value_is_boolean(value)) show(jsc_value_to_boolean(value));
  });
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
