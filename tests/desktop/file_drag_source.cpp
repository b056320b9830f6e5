// Another program offering a file by drag and drop, as a file manager does:
//   file_drag_source X Y URI
// shows a small window at (X, Y) whose drag offers URI as text/uri-list, and
// writes one line when its window is on screen ("ready"), when the file's
// URI is asked for ("asked") and when the drag has ended ("dropped", or
// "refused" when no window took it); then it ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) return 2;
  static char* uris[] = {argv[3], nullptr};
  static bool refused = false;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 80, 80);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* handle = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), handle);

  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), GTK_TARGET_OTHER_APP, 0}};
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(handle, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
                     say("asked");
                     gtk_selection_data_set_uris(data, uris);
                   }),
                   nullptr);
  g_signal_connect(handle, "drag-failed", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
                     refused = true;
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(handle, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
                     say(refused ? "refused" : "dropped");
                     gtk_main_quit();
                   }),
                   nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     say("ready");
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
