/*
 * Helpers that read GTK widget state for tests: container children, menu labels, the menu bar,
 * toplevel windows on screen, open popups and accelerators. They only query and never change
 * widgets. Lists that GTK returns newly allocated are freed here, but the widgets in them are not.
 */
#include "widgets.h"

namespace quorvell::testing {

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  std::vector<GtkWidget*> children;
  for (GList* node = list; node; node = node->next) children.push_back(GTK_WIDGET(node->data));
  // Only the list is freed. The widgets stay owned by their container, so the pointers stay good
  // as long as it keeps them.
  g_list_free(list);
  return children;
}

std::string label_of(GtkWidget* item) {
  if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "-";
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label ? label : "";
}

std::vector<std::string> labels_of(GtkWidget* shell) {
  std::vector<std::string> labels;
  for (GtkWidget* item : children_of(shell)) labels.push_back(label_of(item));
  return labels;
}

GtkWidget* menu_bar_in(GtkWindow* window) {
  const std::vector<GtkWidget*> children = children_of(gtk_bin_get_child(GTK_BIN(window)));
  // Only the first child is looked at, so a menu bar placed anywhere else in the window's box is
  // not found.
  return !children.empty() && GTK_IS_MENU_BAR(children.front()) ? children.front() : nullptr;
}

bool on_screen(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // The GdkWindow is null until the widget is realized, so it is checked before its state is read.
  return gtk_widget_get_mapped(GTK_WIDGET(window)) && gdk && !(gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN);
}

GtkWindow* toplevel_on_screen(GtkWindow* besides, const std::function<bool(GtkWindow*)>& wanted) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (window != besides && on_screen(window) && wanted(window)) found = window;
  }
  g_list_free(all);
  return found;
}

GtkWindow* toplevel_titled(GtkWindow* besides, std::string_view title) {
  return toplevel_on_screen(besides, [&](GtkWindow* window) {
    const char* text = gtk_window_get_title(window);
    // An untitled window has a null title and never matches, and titles must be equal in full.
    return text && title == text;
  });
}

GtkWidget* open_popup(GtkWidget* attached) {
  GList* menus = gtk_menu_get_for_attach_widget(attached);
  for (GList* node = menus; node; node = node->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(node->data))) return GTK_WIDGET(node->data);
  }
  return nullptr;
}

bool accelerator_bound(GtkWindow* window, guint key, GdkModifierType modifiers) {
  for (GSList* node = gtk_accel_groups_from_object(G_OBJECT(window)); node; node = node->next) {
    guint entries = 0;
    gtk_accel_group_query(GTK_ACCEL_GROUP(node->data), key, modifiers, &entries);
    if (entries > 0) return true;
  }
  return false;
}

}  // namespace quorvell::testing
