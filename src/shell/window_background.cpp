#include "shell/window_background.h"

#include <string_view>

namespace quorvell::shell {

namespace {

constexpr char handler_name[] = "quorvellPageScheme";

// The page root's background in the page's style sheet: --color-surface-raised
// of the light palette, --color-surface of the dark one.
constexpr GdkRGBA light_surface{0xf8 / 255.0, 0xfa / 255.0, 0xfc / 255.0, 1.0};
constexpr GdkRGBA dark_surface{0x0f / 255.0, 0x17 / 255.0, 0x2a / 255.0, 1.0};

// The page applies its scheme by the class and the color-scheme style of its
// root element (at start-up, and whenever the settings change it); its
// setting is then in its storage. A setting the page would not take reads
// as "auto", as the page reads it.
constexpr char report_script[] = R"JS((() => {
  const report = () => {
    let scheme = 'auto';
    try {
      const stored = JSON.parse(localStorage.getItem('quorvell.appSettings.v1'));
      if (stored && (stored.colorScheme === 'light' || stored.colorScheme === 'dark')) scheme = stored.colorScheme;
    } catch {}
    window.webkit.messageHandlers.quorvellPageScheme.postMessage(scheme).catch(() => {});
  };
  new MutationObserver(report).observe(document.documentElement,
                                       { attributes: true, attributeFilter: ['class', 'style'] });
})();)JS";

std::string_view scheme_name(PageScheme scheme) {
  switch (scheme) {
    case PageScheme::light:
      return "light";
    case PageScheme::dark:
      return "dark";
    case PageScheme::automatic:
      break;
  }
  return "auto";
}

PageScheme scheme_named(std::string_view name) {
  if (name == "light") return PageScheme::light;
  if (name == "dark") return PageScheme::dark;
  return PageScheme::automatic;
}

// As WebKitGTK decides the page's prefers-color-scheme on GTK 3.
bool toolkit_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  g_autofree gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  return prefer_dark || (theme && g_str_has_suffix(theme, "-dark"));
}

// Anything but one of the three names changes nothing; the file is written
// only when the setting changed, not at every start.
gboolean store_page_scheme(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  if (jsc_value_is_string(value)) {
    g_autofree gchar* text = jsc_value_to_string(value);
    const std::string_view name = text;
    const auto& path = *static_cast<const std::string*>(data);
    if (scheme_name(scheme_named(name)) == name && read_page_scheme(path) != scheme_named(name)) {
      g_file_set_contents(path.c_str(), text, -1, nullptr);
    }
  }
  g_autoptr(JSCValue) nothing = jsc_value_new_undefined(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, nothing);
  return TRUE;
}

}  // namespace

PageScheme read_page_scheme(const std::string& path) {
  g_autofree gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return PageScheme::automatic;
  return scheme_named(std::string_view(text, size));
}

GdkRGBA page_surface_colour(PageScheme scheme) {
  const bool dark = scheme == PageScheme::dark || (scheme == PageScheme::automatic && toolkit_prefers_dark());
  return dark ? dark_surface : light_surface;
}

void paint_before_page(GtkWindow* window, WebKitWebView* view, const GdkRGBA& colour) {
  webkit_web_view_set_background_color(view, &colour);
  // The display fills a window it maps with the window's own background
  // before the toolkit has drawn anything: black, unless it is told.
  g_signal_connect_data(
      window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_set_background_rgba(gtk_widget_get_window(widget), static_cast<const GdkRGBA*>(data));
        G_GNUC_END_IGNORE_DEPRECATIONS
      }),
      gdk_rgba_copy(&colour), [](gpointer data, GClosure*) { gdk_rgba_free(static_cast<GdkRGBA*>(data)); },
      G_CONNECT_DEFAULT);
  g_autofree gchar* css_colour = gdk_rgba_to_string(&colour);
  const std::string css = std::string("window { background-color: ") + css_colour + "; }";
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string_view page_scheme_script() { return report_script; }

void keep_page_scheme(WebKitUserContentManager* content, const std::string& path) {
  g_signal_connect_data(
      content, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
      G_CALLBACK(store_page_scheme), new std::string(path),
      [](gpointer kept, GClosure*) { delete static_cast<std::string*>(kept); }, G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
}

}  // namespace quorvell::shell
