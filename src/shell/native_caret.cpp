#include "shell/native_caret.h"

#include <climits>

namespace quorvell::shell {

namespace {

void follow_activity(GtkWindow* window, GParamSpec*, gpointer) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  if (gtk_window_is_active(window)) {
    // Blinking stays on: with it off, the web view repaints its caret at
    // every frame instead.
    g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", INT_MAX, nullptr);
  } else {
    gtk_settings_reset_property(settings, "gtk-cursor-blink");
    gtk_settings_reset_property(settings, "gtk-cursor-blink-time");
  }
}

}  // namespace

void still_native_caret_while_active(GtkWindow* window) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(follow_activity), nullptr);
}

}  // namespace quorvell::shell
