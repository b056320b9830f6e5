#include "widgets.h"

namespace quorvell::testing {

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  std::vector<GtkWidget*> children;
  for (GList* node = list; node; node = node->next) children.push_back(GTK_WIDGET(node->data));
  g_list_free(list);
  return children;
}

}  // namespace quorvell::testing
