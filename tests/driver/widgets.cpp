#include "widgets.h"

namespace quorvell::testing {

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  std::vector<GtkWidget*> children;
  for (GList* node = list; node; node = node->next) children.push_back(GTK_WIDGET(node->data));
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

}  // namespace quorvell::testing
