// The tooltips of the page's buttons in the real program under Xvfb: one
// goes away when a modal dialog covers its button while the pointer rests
// on it, however the dialog opens, and when the pointer leaves the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"
#include "widgets.h"

namespace quorvell::testing {
namespace {

constexpr char settings_button[] = "button[title^=\"Settings\"]";

// The tooltip window GTK shows for the web view, if any.
GtkWindow* shown_tooltip(const RunningApp& app) {
  return toplevel_on_screen(
      app.window(), [](GtkWindow* window) { return gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP; });
}

void open_about_from_menu(RunningApp& app) {
  GtkWidget* app_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(children_of(menu_bar_in(app.window())).front()));
  for (GtkWidget* item : children_of(app_menu)) {
    if (label_of(item) == "About Quorvell") gtk_menu_item_activate(GTK_MENU_ITEM(item));
  }
}

TEST(Tooltip, GoesAwayWhenItsButtonIsCoveredOrThePointerLeaves) {
  with_running_app([](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] {
      GtkWidget* bar = menu_bar_in(app.window());
      return bar && !children_of(bar).empty();
    }));
    struct Way {
      const char* name;
      std::function<void(RunningApp&)> act;
      bool opens_dialog;
    };
    // Neither the menu item nor the page's own click moves the pointer or
    // presses a key, the events after which GTK itself drops a tooltip.
    const Way ways[] = {
        {"about box from the menu item", open_about_from_menu, true},
        {"settings opened by the page",
         [](RunningApp& running) {
           running.call(std::string("setTimeout(() => document.querySelector('") + settings_button +
                        "').click()); return null");
         },
         true},
        {"settings by Ctrl+,",
         [](RunningApp& running) {
           press(running.window(), {{"key", "ctrl+comma"}});
         },
         true},
        {"pointer leaving the window",
         [](RunningApp&) {
           xdotool({"mousemove", "--sync", "1270", "1010"}, EventLoop::Runs);
         },
         false},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(way.name);
      // From elsewhere onto the button, so that the view sees it entered: a
      // leave the view has not taken in yet would leave the tooltip unchanged.
      const std::string hovered =
          std::string("return document.querySelector('") + settings_button + "').matches(':hover')";
      ASSERT_TRUE(xdotool({"mousemove", "--sync", "1270", "1010"}, EventLoop::Runs));
      ASSERT_TRUE(becomes(app, hovered, "false"));
      point_at(app, settings_button);
      ASSERT_TRUE(becomes(app, hovered, "true"));
      ASSERT_TRUE(app.spin_until([&] { return shown_tooltip(app) != nullptr; }));
      way.act(app);
      if (way.opens_dialog) {
        EXPECT_TRUE(becomes(app, "return !!document.querySelector('dialog:modal')", "true"));
      }
      EXPECT_TRUE(app.spin_until([&] { return shown_tooltip(app) == nullptr; }));
      app.call("for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close(); return null");
      ASSERT_TRUE(becomes(app, "return !!document.querySelector('dialog[open]')", "false"));
    }
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "tooltip-test"); }
