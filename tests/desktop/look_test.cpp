// The program's look under Xvfb: the menu bar in the page's colour scheme,
// the scroll bars of the tab strip and the shortcut list beside what they
// scroll in the real web view, and screenshots of the main surfaces in both
// schemes at the default and the smallest window size, for a person to look
// at (QUORVELL_LOOK_DIR, the suite's artefacts).
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "widgets.h"

namespace quorvell::testing {
namespace {

// Drives the page as a user does: its buttons, its settings dialog, its editor.
constexpr char page_helpers[] = R"JS(
window.frames2 = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
window.button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent === text);
window.chooseScheme = async (scheme) => {
  button('Settings').click();
  // Opening sets the dialog's fields from the settings in force first.
  await frames2();
  const select = document.querySelector('.settingsDialog select');
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, scheme);
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await frames2();
  button('Save').click();
  await frames2();
};
window.replaceText = (text) => {
  document.querySelector('.cm-content').focus();
  document.execCommand('selectAll');
  document.execCommand('insertText', false, text);
};
window.pageDark = () => document.documentElement.classList.contains('dark');
return null;
)JS";

// How light the menu bar's text is drawn, 0 (black) to 1 (white): dark text
// in the theme's light variant, light text in its dark one.
double menu_text_lightness(GtkWidget* bar) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(children_of(bar).front()));
  GdkRGBA color;
  gtk_style_context_get_color(gtk_widget_get_style_context(label), gtk_widget_get_state_flags(label), &color);
  return 0.2126 * color.red + 0.7152 * color.green + 0.0722 * color.blue;
}

void with_look_page(const std::function<void(RunningApp&, GtkWidget* bar)>& body) {
  with_running_app([&](RunningApp& app) {
    GtkWidget* bar = nullptr;
    ASSERT_TRUE(app.spin_until([&] { return (bar = menu_bar_in(app.window())) && !children_of(bar).empty(); }));
    ASSERT_EQ(app.call(page_helpers), "null");
    body(app, bar);
  });
}

TEST(MenuBar, TakesTheThemesVariantOfThePagesSchemeAtOnce) {
  with_look_page([](RunningApp& app, GtkWidget* bar) {
    // The display's theme is light, and the page follows it at first.
    ASSERT_EQ(app.call("return pageDark()"), "false");
    const auto menu_is = [&](bool dark) {
      return app.spin_until([&] { return (menu_text_lightness(bar) > 0.5) == dark; });
    };
    EXPECT_TRUE(menu_is(false));
    struct Step {
      const char* scheme;
      bool dark;
    };
    // Automatic after dark: the page follows the system again, not the menu
    // bar's own variant.
    for (const Step step : {Step{"dark", true}, Step{"light", false}, Step{"dark", true}, Step{"auto", false}}) {
      SCOPED_TRACE(step.scheme);
      app.call(std::string("await chooseScheme('") + step.scheme + "'); return null");
      EXPECT_TRUE(becomes(app, "return pageDark()", step.dark ? "true" : "false"));
      EXPECT_TRUE(menu_is(step.dark)) << menu_text_lightness(bar);
    }
  });
}

// A dialog opened by a real click rings none of its controls until a key is
// pressed, and one opened by a key rings its focused control at once; either
// way the focus is where the dialog put it.
TEST(DialogFocusRing, WaitsForTheKeyboardAfterAClick) {
  with_look_page([](RunningApp& app, GtkWidget*) {
    const std::string ringed =
        "const shown = document.activeElement;"
        "return shown.className + ' ' + (getComputedStyle(shown).outlineStyle !== 'none')";
    const std::string dialog_open = "return !!document.querySelector('.helpDialog[open]')";
    point_at(app, "button[title^=\"Keyboard\"]");
    ASSERT_TRUE(xdotool({"click", "1"}, EventLoop::Runs));
    ASSERT_TRUE(becomes(app, dialog_open, "true"));
    EXPECT_TRUE(becomes(app, ringed, "\"helpDialogBtn helpDialogBtn--primary false\""));
    press(app.window(), {{"key", "shift"}});
    EXPECT_TRUE(becomes(app, ringed, "\"helpDialogBtn helpDialogBtn--primary true\""));
    press(app.window(), {{"key", "Escape"}});
    ASSERT_TRUE(becomes(app, dialog_open, "false"));
    press(app.window(), {{"key", "ctrl+shift+h"}});
    ASSERT_TRUE(becomes(app, dialog_open, "true"));
    EXPECT_TRUE(becomes(app, ringed, "\"helpDialogBtn helpDialogBtn--primary true\""));
  });
}

// The window as the screen shows it, the menus popped up over it included.
GdkPixbuf* capture(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, gdk_window_get_width(gdk),
                                    gdk_window_get_height(gdk));
}

bool same_pixels(GdkPixbuf* a, GdkPixbuf* b) {
  const gsize size = gdk_pixbuf_get_byte_length(a);
  return gdk_pixbuf_get_width(a) == gdk_pixbuf_get_width(b) && gdk_pixbuf_get_height(a) == gdk_pixbuf_get_height(b) &&
         size == gdk_pixbuf_get_byte_length(b) &&
         std::memcmp(gdk_pixbuf_read_pixels(a), gdk_pixbuf_read_pixels(b), size) == 0;
}

// Saves the window once the page has drawn two frames and the screen shows
// the same picture twice running.
void save_look(const RunningApp& app, const std::string& name) {
  app.call("await frames2(); return null");
  g_autoptr(GdkPixbuf) last = capture(app.window());
  GdkPixbuf* settled = nullptr;
  ASSERT_TRUE(app.spin_until([&] {
    GdkPixbuf* now = capture(app.window());
    if (same_pixels(now, last)) {
      settled = now;
      return true;
    }
    g_object_unref(last);
    last = now;
    return false;
  })) << name;
  g_autoptr(GError) error = nullptr;
  const std::string path = std::string(QUORVELL_LOOK_DIR) + "/" + name + ".png";
  EXPECT_TRUE(gdk_pixbuf_save(settled, path.c_str(), "png", &error, nullptr)) << path;
  g_object_unref(settled);
}

constexpr char notebook[] =
    "// Trip budget\\n"
    "flights = 2 * $189.90\\n"
    "hotel = 4 * $92\\n"
    "food = $35 * 4\\n"
    "total = flights + hotel + food\\n"
    "daily = total / 4\\n"
    "distance = 1250km\\n"
    "bag = 23kg\\n"
    "huge = 79228162514264337593543950335 / 7\\n"
    "total * 3\\n";

// Each surface the user meets, in one scheme at one window size.
void save_looks(RunningApp& app, const std::string& prefix) {
  ASSERT_EQ(app.call("while (document.querySelectorAll('.tabBarTab').length > 1) {"
                     "  document.querySelector('.tabBarTab:last-child .tabBarTabClose').click(); await frames2();"
                     "} return null"),
            "null");
  ASSERT_TRUE(becomes(app, "return document.querySelectorAll('.tabBarTab').length", "1"));
  app.call(std::string("replaceText('") + notebook + "'); return null");
  ASSERT_TRUE(becomes(app, "return document.querySelectorAll('.cm-notebookResultGutterCell').length > 6", "true"));
  save_look(app, prefix + "-one-tab");

  // One at a time, as a user adds them.
  app.call(
      "for (let i = 0; i < 11; i++) { document.querySelector('.tabBarNewBtn').click(); await frames2(); }"
      "return null");
  ASSERT_TRUE(becomes(app, "return document.querySelectorAll('.tabBarTab').length", "12"));
  // In the web view itself: its own bars would lie over the labels.
  EXPECT_EQ(app.call("const strip = document.querySelector('.tabBarScroll');"
                     "const bottom = strip.getBoundingClientRect().top + strip.clientTop + strip.clientHeight;"
                     "return strip.offsetHeight - strip.clientHeight >= 4 && [...strip.querySelectorAll("
                     "  '.tabBarTabLabel')].every((label) => label.getBoundingClientRect().bottom <= bottom + 0.5)"),
            "true");
  save_look(app, prefix + "-twelve-tabs");
  app.call("document.querySelector('.tabBarTab').click(); return null");

  app.call("button('Settings').click(); return null");
  ASSERT_TRUE(becomes(app, "return !!document.querySelector('.settingsDialog[open]')", "true"));
  save_look(app, prefix + "-settings");
  app.call("document.querySelector('.settingsDialog').close(); return null");

  app.call("button('Shortcuts').click(); return null");
  ASSERT_TRUE(becomes(app, "return !!document.querySelector('.helpDialog[open]')", "true"));
  EXPECT_EQ(
      app.call("const list = document.querySelector('.helpDialogScroll');"
               "const end = list.getBoundingClientRect().left + list.clientLeft + list.clientWidth;"
               "return (list.scrollHeight <= list.clientHeight || list.offsetWidth - list.clientWidth >= 4) &&"
               "  [...list.querySelectorAll('tr')].every((row) => row.getBoundingClientRect().right <= end + 0.5)"),
      "true");
  save_look(app, prefix + "-shortcuts");
  app.call("document.querySelector('.helpDialog').close(); return null");

  // The page puts up a new menu bar now and then: the one in the window now.
  GtkWidget* app_menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(children_of(menu_bar_in(app.window())).front()));
  for (GtkWidget* item : children_of(app_menu)) {
    if (label_of(item) == "About Quorvell") gtk_menu_item_activate(GTK_MENU_ITEM(item));
  }
  ASSERT_TRUE(becomes(app,
                      "return !!document.querySelector('.aboutDialog[open]') &&"
                      "  document.querySelector('.aboutDialogVersion').textContent.includes('.')",
                      "true"));
  save_look(app, prefix + "-about");
  app.call("document.querySelector('.aboutDialog').close(); return null");

  point_at(app, ".cm-line:nth-child(3)");
  app.call(
      "const line = document.querySelectorAll('.cm-line')[2]; const box = line.getBoundingClientRect();"
      "line.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,"
      "  clientX: box.left + 40, clientY: box.top + 5})); return null");
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(app.spin_until([&] { return (menu = open_popup(GTK_WIDGET(app.view()))) != nullptr; }));
  save_look(app, prefix + "-editor-menu");
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
  ASSERT_TRUE(app.spin_until([&] { return open_popup(GTK_WIDGET(app.view())) == nullptr; }));

  app.call(
      "document.querySelector('.cm-content').focus();"
      "document.querySelector('.cm-content').dispatchEvent(new KeyboardEvent('keydown',"
      "  {key: 'f', code: 'KeyF', ctrlKey: true, bubbles: true, cancelable: true})); return null");
  ASSERT_TRUE(becomes(app, "return !!document.querySelector('.cm-search input[name=search]')", "true"));
  app.call(
      "const field = document.querySelector('.cm-search input[name=search]');"
      "field.value = 'total'; field.dispatchEvent(new Event('input', {bubbles: true})); return null");
  ASSERT_TRUE(becomes(app, "return document.querySelector('.cm-search-hit-count')?.textContent.length > 0", "true"));
  save_look(app, prefix + "-search");
  app.call("document.querySelector('.cm-search button[name=close]').click(); return null");
}

TEST(Look, EverySurfaceInBothSchemesAtBothSizes) {
  g_mkdir_with_parents(QUORVELL_LOOK_DIR, 0755);
  with_look_page([](RunningApp& app, GtkWidget*) {
    struct Size {
      int width, height;
    };
    for (const char* scheme : {"light", "dark"}) {
      app.call(std::string("await chooseScheme('") + scheme + "'); return null");
      for (const Size size : {Size{1100, 720}, Size{600, 400}}) {
        const std::string prefix =
            std::string(scheme) + "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(prefix);
        gtk_window_resize(app.window(), size.width, size.height);
        ASSERT_TRUE(becomes(app, "return innerWidth", std::to_string(size.width)));
        save_looks(app, prefix);
      }
    }
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "look-test"); }
