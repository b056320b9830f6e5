#pragma once

// Until the page paints, the window shows the shell's own widgets. They get
// the page's surface colour for the colour scheme the page had when it last
// ran, so that no frame flashes white, nor light before a dark page. The
// page's scheme setting lives in its local storage, out of the shell's
// reach: a script in the page hands it over whenever the page applies a
// scheme, and the shell keeps it in a file of its own.

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace quorvell::shell {

// The page's setting: "light", "dark" or "auto" (the system's preference).
enum class PageScheme { light, dark, automatic };

// The scheme kept in `path`; automatic when the file is missing or holds
// anything else.
PageScheme read_page_scheme(const std::string& path);

// The page's root surface colour (its style sheet's) for `scheme`; automatic
// follows the toolkit's dark preference, as the web view's
// prefers-color-scheme does.
GdkRGBA page_surface_colour(PageScheme scheme);

// Paints the window and the web view in `colour` wherever the page has not
// painted yet.
void paint_before_page(GtkWindow* window, WebKitWebView* view, const GdkRGBA& colour);

// Keeps the page's scheme setting in `path`, as `page_scheme_script` reports
// it; that script belongs in the app's main frame at document start.
void keep_page_scheme(WebKitUserContentManager* content, const std::string& path);
std::string_view page_scheme_script();

}  // namespace quorvell::shell
