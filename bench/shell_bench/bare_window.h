#pragma once

// A bare WebKitGTK window against the program's libraries, with nothing of
// the program's in it: the yardsticks of the start-up and idle figures.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvell::bench {

// A web view with the program's acceleration policy and, when `sandbox`, its
// sandbox; pages come from `scheme`, answered by `serve`, and it keeps its
// data under `name` in the user's data and cache directories.
WebKitWebView* bare_web_view(const char* name, const char* scheme, WebKitURISchemeRequestCallback serve, bool sandbox);

// A `width` × `height` window titled `name` around `view`, not shown yet;
// closing it ends gtk_main().
GtkWindow* bare_window(const char* name, WebKitWebView* view, int width, int height);

}  // namespace quorvell::bench
