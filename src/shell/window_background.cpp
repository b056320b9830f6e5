#include "shell/window_background.h"

#include <string_view>

namespace quorvell::shell {

namespace {

// The page root's background in the page's style sheet: --color-surface-raised
// of the light palette, --color-surface of the dark one.
constexpr GdkRGBA light_surface{0xf8 / 255.0, 0xfa / 255.0, 0xfc / 255.0, 1.0};
constexpr GdkRGBA dark_surface{0x0f / 255.0, 0x17 / 255.0, 0x2a / 255.0, 1.0};

std::string_view scheme_name(bool dark) { return dark ? "dark" : "light"; }

// As WebKitGTK decides the page's prefers-color-scheme on GTK 3.
bool toolkit_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  g_autofree gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  return prefer_dark || (theme && g_str_has_suffix(theme, "-dark"));
}

}  // namespace

std::optional<bool> read_shown_scheme(const std::string& path) {
  g_autofree gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return std::nullopt;
  const std::string_view name(text, size);
  if (name == scheme_name(true)) return true;
  if (name == scheme_name(false)) return false;
  return std::nullopt;
}

void keep_shown_scheme(const std::string& path, bool dark) {
  if (read_shown_scheme(path) == dark) return;
  const std::string_view name = scheme_name(dark);
  g_file_set_contents(path.c_str(), name.data(), static_cast<gssize>(name.size()), nullptr);
}

GdkRGBA page_surface_colour(std::optional<bool> dark) {
  return dark.value_or(toolkit_prefers_dark()) ? dark_surface : light_surface;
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

}  // namespace quorvell::shell
