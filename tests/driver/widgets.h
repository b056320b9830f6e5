#pragma once

// Reading the program's own GTK widgets: what the desktop tests and the
// benchmarks find menus and boxes with.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace quorvell::testing {

// The container's children, in their order.
std::vector<GtkWidget*> children_of(GtkWidget* container);

// A menu item's label, "-" for a separator.
std::string label_of(GtkWidget* item);

// The labels of a menu's items, in their order.
std::vector<std::string> labels_of(GtkWidget* shell);

// The menu bar above the web view in the program's window, once the page has set one.
GtkWidget* menu_bar_in(GtkWindow* window);

// Mapped and not withdrawn: a window the user sees.
bool on_screen(GtkWindow* window);

// The first toplevel on screen other than `besides` that `wanted` accepts, or null.
GtkWindow* toplevel_on_screen(GtkWindow* besides, const std::function<bool(GtkWindow*)>& wanted);

// The toplevel on screen other than `besides` titled `title`, or null.
GtkWindow* toplevel_titled(GtkWindow* besides, std::string_view title);

// The popup menu open on `attached` (the web view), if any.
GtkWidget* open_popup(GtkWidget* attached);

// Whether one of the window's accelerator groups holds the key.
bool accelerator_bound(GtkWindow* window, guint key, GdkModifierType modifiers);

}  // namespace quorvell::testing
