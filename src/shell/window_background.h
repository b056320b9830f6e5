#pragma once

// Until the page paints, the window shows the shell's own widgets. They get
// the page's surface colour for the scheme the page showed when it last ran,
// so that no frame flashes white, nor light before a dark page. The shell
// learns the scheme the page shows from its widget-scheme watch and keeps it
// in a file of its own.

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace quorvell::shell {

// Whether the page showed its dark scheme when it last ran, as kept in
// `path`; nothing when the file is missing or holds anything else.
std::optional<bool> read_shown_scheme(const std::string& path);

// Keeps in `path` whether the page shows its dark scheme; the file is written
// only when that changed, not at every start.
void keep_shown_scheme(const std::string& path, bool dark);

// The page's root surface colour (its style sheet's) for the scheme it last
// showed; without one, the toolkit's dark preference decides, as it does for
// the web view's prefers-color-scheme.
GdkRGBA page_surface_colour(std::optional<bool> dark);

// Paints the window and the web view in `colour` wherever the page has not
// painted yet.
void paint_before_page(GtkWindow* window, WebKitWebView* view, const GdkRGBA& colour);

}  // namespace quorvell::shell
