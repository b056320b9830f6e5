#pragma once

// Reading the program's own GTK widgets: what the desktop tests and the
// benchmarks find menus and boxes with.

#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace quorvell::testing {

// The container's children, in their order.
std::vector<GtkWidget*> children_of(GtkWidget* container);

// A menu item's label, "-" for a separator.
std::string label_of(GtkWidget* item);

// The labels of a menu's items, in their order.
std::vector<std::string> labels_of(GtkWidget* shell);

}  // namespace quorvell::testing
