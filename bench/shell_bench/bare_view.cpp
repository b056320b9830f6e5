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

#include "bare_window.h"
#include "start_stamps.h"

namespace {

using namespace quorvell::bench;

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

  WebKitWebView* view = bare_web_view("bare-view", "bare", serve, std::string(argv[3]) == "1");
  webkit_web_view_load_uri(view, "bare://page/index.html");
  GtkWindow* window = bare_window("bare-view", view, std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_widget_show_all(GTK_WIDGET(window));
  stamps.watch(window, view);
  gtk_main();
  return 0;
}
