#include "shell/covered_tooltips.h"

namespace quorvell::shell {

namespace {

// Posts each time the page goes from no modal dialog to one.
constexpr char watch_script[] = R"JS((() => {
  let covered = false;
  const check = () => {
    const now = document.querySelector("dialog:modal") !== null;
    if (now && !covered) window.webkit.messageHandlers.quorvellCovered.postMessage(true);
    covered = now;
  };
  new MutationObserver(check).observe(document, {
    subtree: true, childList: true, attributes: true, attributeFilter: ["open"],
  });
})();)JS";

// Gives `view` a motion event at the pointer's place, when the pointer is
// over it.
void recheck_pointer(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (!window || !gtk_widget_get_mapped(view)) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  // Anywhere else (another window, a menu over the view) the view has had
  // its leave event, which took the tooltip away.
  if (!pointer || gdk_device_get_window_at_position(pointer, nullptr, nullptr) != window) return;
  int x = 0, y = 0;
  GdkModifierType state{};
  gdk_window_get_device_position(window, pointer, &x, &y, &state);
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  motion->motion.window = GDK_WINDOW(g_object_ref(window));
  motion->motion.send_event = TRUE;
  motion->motion.time = GDK_CURRENT_TIME;
  motion->motion.x = x;
  motion->motion.y = y;
  int root_x = 0, root_y = 0;
  gdk_window_get_root_coords(window, x, y, &root_x, &root_y);
  motion->motion.x_root = root_x;
  motion->motion.y_root = root_y;
  motion->motion.state = state;
  gdk_event_set_device(motion, pointer);
  gtk_widget_event(view, motion);
  gdk_event_free(motion);
}

}  // namespace

void CoveredTooltips::follow(WebKitUserContentManager* content, WebKitWebView* view) {
  view_ = view;
  watch_.start(content, "quorvellCovered", watch_script, [this](JSCValue*) { recheck_pointer(GTK_WIDGET(view_)); });
}

}  // namespace quorvell::shell
