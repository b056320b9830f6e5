/*
 * Builds the two pieces of a bare measurement window. bare_web_view gives a web view its own
 * website data manager under the user's data and cache directories, a registered custom scheme, an
 * optional sandbox and no hardware acceleration; bare_window wraps that view in a toplevel window.
 * Callers make the view first, pass it to bare_window, then show the window themselves.
 */
#include "bare_window.h"

namespace quorvell::bench {

WebKitWebView* bare_web_view(const char* name, const char* scheme, WebKitURISchemeRequestCallback serve, bool sandbox) {
  // Both directories are derived from `name`, so views made with different names keep separate
  // storage and caches.
  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), name, nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), name, nullptr);
  g_autoptr(WebKitWebsiteDataManager) data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, scheme, serve, nullptr, nullptr);
  // With `sandbox` false the context's own default is left untouched.
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  // The view holds its context from here on.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return view;
}

GtkWindow* bare_window(const char* name, WebKitWebView* view, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), name);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Destroying the window returns from the running gtk_main(), which is how a bare run ends.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return GTK_WINDOW(window);
}

}  // namespace quorvell::bench
