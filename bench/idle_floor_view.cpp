// The floor of the idle figure: a bare WebKitGTK window against the same
// libraries, with the program's window size, acceleration policy and sandbox
// setting, showing one focused editable line and its blinking caret, and
// nothing else. Started by road_bench, which measures it the way it measures
// the program:
//
//   idle_floor_view WIDTH HEIGHT SANDBOX(0|1) native|drawn
//
// native: the web view's own caret blinks at the toolkit's rate.
// drawn:  as the program does it, the native caret is transparent and
//         stilled, and a caret of the page's is blinked by a timer.
//
// Prints "focused" once the line has the focus, then runs until killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char native_page[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Floor</title></head>"
    "<body><div id=\"line\" contenteditable=\"true\">price = 20</div><script>"
    "const line = document.getElementById('line');"
    "line.addEventListener('focus', () => { document.title = 'focused'; });"
    "line.focus();"
    "</script></body></html>";

constexpr char drawn_page[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Floor</title><style>"
    "#line { caret-color: transparent; position: relative; }"
    "#caret { position: absolute; left: 0; top: 0; width: 1px; height: 1.2em; background: black; }"
    ".hidden { visibility: hidden; }"
    "</style></head>"
    "<body><div id=\"line\" contenteditable=\"true\">price = 20<span id=\"caret\"></span></div><script>"
    "const line = document.getElementById('line');"
    "line.addEventListener('focus', () => { document.title = 'focused'; });"
    "setInterval(() => document.getElementById('caret').classList.toggle('hidden'), 600);"
    "line.focus();"
    "</script></body></html>";

const char* page = native_page;

void serve(WebKitURISchemeRequest* request, gpointer) {
  const gsize size = std::string(page).size();
  g_autoptr(GInputStream) body = g_memory_input_stream_new_from_data(page, static_cast<gssize>(size), nullptr);
  webkit_uri_scheme_request_finish(request, body, static_cast<gint64>(size), "text/html");
}

void announce_focus(WebKitWebView* view, GParamSpec*, gpointer) {
  if (const char* title = webkit_web_view_get_title(view); title && std::string(title) == "focused") {
    std::printf("focused\n");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 5 ? argv[4] : "";
  if (mode != "native" && mode != "drawn") {
    g_printerr("usage: %s WIDTH HEIGHT SANDBOX(0|1) native|drawn\n", argv[0]);
    return 2;
  }
  gtk_init(nullptr, nullptr);
  if (mode == "drawn") {
    page = drawn_page;
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", INT_MAX, nullptr);
  }

  g_autofree gchar* data_dir = g_build_filename(g_get_user_data_dir(), "idle-floor", nullptr);
  g_autofree gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "idle-floor", nullptr);
  g_autoptr(WebKitWebsiteDataManager) data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  if (std::string(argv[3]) == "1") webkit_web_context_set_sandbox_enabled(context, TRUE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "notify::title", G_CALLBACK(announce_focus), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/index.html");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
