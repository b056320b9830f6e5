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

#include "bare_window.h"

namespace {

using namespace quorvell::bench;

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

  WebKitWebView* view = bare_web_view("idle-floor", "floor", serve, std::string(argv[3]) == "1");
  g_signal_connect(view, "notify::title", G_CALLBACK(announce_focus), nullptr);
  webkit_web_view_load_uri(view, "floor://page/index.html");
  GtkWindow* window = bare_window("idle-floor", view, std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();
  return 0;
}
