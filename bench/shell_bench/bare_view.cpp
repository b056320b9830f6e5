// The yardstick of the start-up figures: a bare WebKitGTK window against the
// same libraries, with the program's window size, acceleration policy and
// sandbox setting, showing one small page from a custom scheme. Started by
// shell_bench, interleaved with the real program's starts:
//
//   shell_bench_bare_view WIDTH HEIGHT SANDBOX(0|1)
//
// Prints its stamps as the program's "start" child does (start_stamps.h).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "start_stamps.h"

namespace {

constexpr char page[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Bare</title></head>"
    "<body><div id=\"root\"><p>A bare web view</p></div></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GInputStream) body = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
  webkit_uri_scheme_request_finish(request, body, sizeof page - 1, "text/html");
}

}  // namespace

int main(int argc, char** argv) {
  const gint64 main_entry = g_get_monotonic_time();
  if (argc != 4) {
    g_printerr("usage: %s WIDTH HEIGHT SANDBOX(0|1)\n", argv[0]);
    return 2;
  }
  static quorvell::bench::StartStamps stamps(main_entry);
  gtk_init(nullptr, nullptr);

  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), "bare-view", nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "bare-view", nullptr);
  g_autoptr(WebKitWebsiteDataManager) data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  if (std::string(argv[3]) == "1") webkit_web_context_set_sandbox_enabled(context, TRUE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/index.html");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  stamps.watch(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
  gtk_main();
  return 0;
}
