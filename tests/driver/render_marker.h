#pragma once

// The page's first render, seen from inside the page: what the benchmarks
// time a start-up by (the real program's and a bare web view's alike), and
// what the tests wait for the first painted frame with.

#include <webkit2/webkit2.h>

namespace quorvell::testing {

// From the next document on, window.__benchRender.rendered holds the page
// clock's time (performance.now) of the first element put into #root, and
// .painted that of the first animation frame after it, in which the page's
// first rendered frame is drawn; null until then. Stamps times, changes
// nothing.
void add_render_marker(WebKitWebView* view);

}  // namespace quorvell::testing
