#include "shell/file_drops.h"

namespace quorvell::shell {

namespace {

// A drag of another program that offers a list of URIs, as file managers
// offer files. A drag with a source widget started in this process: the
// page's own, such as a tab moved along the tab bar.
bool offers_files(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

// The handlers run before the web view's own, which a handled motion or
// drop never reaches; the web view therefore asks for none of the data.
gboolean file_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!offers_files(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean file_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!offers_files(context)) return FALSE;
  gtk_drag_finish(context, TRUE, FALSE, time);
  return TRUE;
}

// The web view saw no motion of this drag, so it sees no leave either.
void file_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (offers_files(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

}  // namespace

void take_file_drops(GtkWidget* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(file_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(file_drop), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(file_drag_leave), nullptr);
}

}  // namespace quorvell::shell
