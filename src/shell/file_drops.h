#pragma once

// Files dragged onto the window from other programs are the shell's: the
// page never sees them, so its editor cannot take a file's text and no
// navigation is tried. The shell accepts such a drop and opens nothing.

#include <gtk/gtk.h>

namespace quorvell::shell {

// Takes the drops of files on `view` before the web view's own handling;
// drags that start in the page itself stay the page's.
void take_file_drops(GtkWidget* view);

}  // namespace quorvell::shell
