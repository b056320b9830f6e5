#pragma once

// The page draws its own caret and blinks it; the web view's native caret
// under it is transparent, yet each of its blinks makes the web view run its
// display link for a stretch of frames, which is most of what an idle window
// costs. The web view takes its blink from the toolkit's settings.

#include <gtk/gtk.h>

namespace quorvell::shell {

// While `window` is active (only then does the native caret blink), the
// toolkit's settings ask for a blink too slow ever to happen; whenever it is
// not, the user's own settings are back, for the process's other windows
// (file choosers, message boxes).
void still_native_caret_while_active(GtkWindow* window);

}  // namespace quorvell::shell
