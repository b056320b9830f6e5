#pragma once

// Reading the program's own GTK widgets: what the desktop tests and the
// benchmarks find menus and boxes with.

#include <vector>

#include <gtk/gtk.h>

namespace quorvell::testing {

// The container's children, in their order.
std::vector<GtkWidget*> children_of(GtkWidget* container);

}  // namespace quorvell::testing
