// Notebook files and the menu bar in the real program under Xvfb: a file
// opened through the toolkit's chooser and saved with the keys, a recent
// file the file scope refuses, the page's menu bar with its accelerators
// (each key press runs its operation once), the editor's own popup menu
// copying a line with its result, and a file another program drops on the
// window.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "harness.h"
#include "widgets.h"

namespace quorvell::testing {
namespace {

// Reads and edits the page as a user sees it; `keysSeen` lists the keys
// pressed with Ctrl that reached the page.
constexpr char page_helpers[] = R"JS(
window.titles = () => [...document.querySelectorAll('.tabBarTab .tabBarTabTitle')].map((t) => t.textContent);
window.dirtyTitles = () => [...document.querySelectorAll('.tabBarTab--dirty .tabBarTabTitle')].map((t) => t.textContent);
window.editorText = () =>
  [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent).join('\n');
window.replaceText = (text) => {
  document.querySelector('.cm-content').focus();
  document.execCommand('selectAll');
  document.execCommand('insertText', false, text);
};
window.keysSeen = [];
window.addEventListener('keydown', (e) => {
  if (e.ctrlKey && !['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) keysSeen.push(e.key);
}, true);
return null;
)JS";

constexpr char recent_key[] = "quorvell.recentFiles.v1";

GtkWidget* item_labelled(GtkWidget* shell, std::string_view label) {
  for (GtkWidget* item : children_of(shell)) {
    if (label_of(item) == label) return item;
  }
  return nullptr;
}

GtkWidget* submenu_of(GtkWidget* shell, std::string_view label) {
  GtkWidget* item = item_labelled(shell, label);
  return item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
}

// The menu bar above the web view, once the page has installed it.
GtkWidget* menu_bar_of(const RunningApp& app) { return menu_bar_in(app.window()); }

// The labels of the page's Open Recent submenu, or none before the menu bar.
std::vector<std::string> recent_labels(const RunningApp& app) {
  GtkWidget* bar = menu_bar_of(app);
  GtkWidget* recent = bar ? submenu_of(submenu_of(bar, "File"), "Open Recent") : nullptr;
  return recent ? labels_of(recent) : std::vector<std::string>{};
}

// Runs `body` on the page as at a first start, with `recent` (JSON) as the
// stored recent files when given.
void with_files_page(const std::string& recent, const std::function<void(RunningApp&)>& body) {
  with_running_app([&](RunningApp& app) {
    const auto editor_ready = [&] {
      return app.call("return !window.__replaced && !!document.querySelector('.cm-content')") == "true";
    };
    const auto menu_installed = [&] {
      GtkWidget* bar = menu_bar_of(app);
      return bar && !children_of(bar).empty();
    };
    ASSERT_TRUE(app.spin_until(editor_ready));
    // A first start checks for updates and reports the outcome in a box that
    // would take the keyboard: it is answered, and the next page starts
    // without a check.
    if (app.call("return !localStorage.getItem('quorvell.appSettings.v1')") == "true") {
      GtkWindow* box = nullptr;
      app.spin_until(
          [&] {
            for (const char* title : {"Update failed", "No update", "Update available"}) {
              if (!box) box = toplevel_titled(app.window(), title);
            }
            return box != nullptr;
          },
          30000);
      if (box) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    }
    // The page writes its session as it unloads: its writes go nowhere
    // first. Its menu bar gives way to an empty one, so that the new page's
    // menu is known when it comes; only once it is in place, or it could
    // come after the empty one and be taken for the new page's.
    ASSERT_TRUE(app.spin_until(menu_installed));
    std::string reset =
        "const ipc = window.__QUORVELL_IPC__;"
        "const [rid] = await ipc.invoke('menu|new', {kind: 'Menu', options: {items: []}});"
        "await ipc.invoke('menu|set_as_app_menu', {rid});"
        "const set = Storage.prototype.setItem; localStorage.clear();"
        "set.call(localStorage, 'quorvell.appSettings.v1', '{\"checkUpdatesOnStartup\":false}');";
    if (!recent.empty()) reset += "set.call(localStorage, '" + std::string(recent_key) + "', '" + recent + "');";
    ASSERT_EQ(app.call("window.__replaced = true;" + reset +
                       "Storage.prototype.setItem = () => {}; location.reload(); return null"),
              "null");
    ASSERT_TRUE(app.spin_until(editor_ready));
    ASSERT_TRUE(app.spin_until(menu_installed));
    ASSERT_EQ(app.call(page_helpers), "null");
    body(app);
  });
}

// Key presses are handled in order: once the page has seen a later key, it
// would have seen every earlier one that reached it. Ctrl+F12 is nobody's key.
std::string keys_that_reached_the_page(const RunningApp& app) {
  xdotool({"key", "ctrl+F12"}, EventLoop::Runs);
  std::string seen;
  app.spin_until([&] {
    seen = app.call("return keysSeen");
    return seen.find("F12") != std::string::npos;
  });
  return seen;
}

// Presses `key` in the editor of the main window, once keys are seen to reach the page.
void press_in_editor(const RunningApp& app, const std::string& key) {
  ASSERT_EQ(app.call("document.querySelector('.cm-content').focus(); return null"), "null");
  press(app.window(), {});
  ASSERT_TRUE(app.spin_until([&] { return app.call("return document.hasFocus()") == "true"; }));
  ASSERT_NE(keys_that_reached_the_page(app).find("F12"), std::string::npos);
  ASSERT_EQ(app.call("keysSeen = []; return null"), "null");
  xdotool({"key", key}, EventLoop::Runs);
}

// Counts how often each menu item (by label) is activated and how many file
// choosers are shown, from the toolkit's own signals.
class Activity {
 public:
  Activity() {
    activate_ =
        g_signal_add_emission_hook(g_signal_lookup("activate", GTK_TYPE_MENU_ITEM), 0, on_activate, this, nullptr);
    map_ = g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, this, nullptr);
  }
  ~Activity() {
    g_signal_remove_emission_hook(g_signal_lookup("activate", GTK_TYPE_MENU_ITEM), activate_);
    g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), map_);
  }
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  int activations(const std::string& label) const {
    const auto found = activations_.find(label);
    return found == activations_.end() ? 0 : found->second;
  }
  int choosers_shown() const { return choosers_; }

 private:
  static gboolean on_activate(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* item = GTK_WIDGET(g_value_get_object(&values[0]));
    static_cast<Activity*>(data)->activations_[label_of(item)]++;
    return TRUE;
  }
  static gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(g_value_get_object(&values[0]))) static_cast<Activity*>(data)->choosers_++;
    return TRUE;
  }

  gulong activate_ = 0, map_ = 0;
  std::map<std::string, int> activations_;
  int choosers_ = 0;
};

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Files, OpenedThroughTheChooserAndSavedWithoutMarkOrCarriageReturns) {
  const std::string path = std::string(g_get_home_dir()) + "/crlf.quor";
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF"
                                        << "a = 1\r\nb = a + 1\r\n";
  with_files_page("", [&](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return menu_bar_of(app) != nullptr; }));
    Activity activity;
    press_in_editor(app, "ctrl+o");
    GtkWindow* chooser = wait_for_titled(app, "Open notebook");
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser));
    // Typed in its own small folder, so that the entry's completion reads only that.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
    ASSERT_NO_FATAL_FAILURE(type_location(app, chooser, "crlf.quor"));
    // Return is ignored until the folder has loaded, so it is pressed again
    // until the chooser goes; the next press only once the chooser has
    // handled the last one, so that none reaches the window behind it.
    struct Presses {
      int handled = 0;
      bool gone = false;
    } presses;
    // The service destroys the chooser once it is answered.
    g_object_add_weak_pointer(G_OBJECT(chooser), reinterpret_cast<gpointer*>(&chooser));
    g_signal_connect(chooser, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       static_cast<Presses*>(data)->handled++;
                       return FALSE;
                     }),
                     &presses);
    g_signal_connect(chooser, "hide",
                     G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Presses*>(data)->gone = true; }),
                     &presses);
    press(chooser, {});
    ASSERT_TRUE(app.spin_until([&] {
      if (presses.gone) return true;
      const int before = presses.handled;
      xdotool({"key", "Return"}, EventLoop::Runs);
      app.spin_until([&] { return presses.handled > before || presses.gone; });
      return presses.gone;
    }));
    if (chooser) {
      g_signal_handlers_disconnect_by_data(chooser, &presses);
      g_object_remove_weak_pointer(G_OBJECT(chooser), reinterpret_cast<gpointer*>(&chooser));
    }

    EXPECT_TRUE(becomes(app, "return titles()", R"(["Untitled","crlf.quor"])"));
    EXPECT_TRUE(becomes(app, "return editorText()", R"("a = 1\nb = a + 1\n")"));
    // The editor holds line feeds where the file has CRLF: changed.
    EXPECT_TRUE(becomes(app, "return dirtyTitles()", R"(["crlf.quor"])"));
    EXPECT_TRUE(
        becomes(app, "return JSON.parse(localStorage.getItem('quorvell.recentFiles.v1'))", "[\"" + path + "\"]"));
    EXPECT_TRUE(app.spin_until([&] { return recent_labels(app) == std::vector<std::string>{"1. crlf.quor"}; }));
    // The page took the key in its turn; the menu bar's accelerator stayed still.
    EXPECT_EQ(keys_that_reached_the_page(app), R"(["o","F12"])");
    EXPECT_EQ(activity.activations("Open…"), 0);
    EXPECT_EQ(activity.choosers_shown(), 1);

    press_in_editor(app, "ctrl+s");
    EXPECT_TRUE(becomes(app, "return dirtyTitles()", "[]"));
    EXPECT_EQ(file_bytes(path), "a = 1\nb = a + 1\n");
    EXPECT_EQ(keys_that_reached_the_page(app), R"(["s","F12"])");
    EXPECT_EQ(activity.activations("Save"), 0);
    EXPECT_EQ(activity.choosers_shown(), 1);

    // Save As… asks once, starting at the file.
    press_in_editor(app, "ctrl+shift+s");
    GtkWindow* save_chooser = wait_for_titled(app, "Save notebook");
    ASSERT_NE(save_chooser, nullptr);
    g_autofree char* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(save_chooser));
    EXPECT_STREQ(suggested, "crlf.quor");
    g_object_add_weak_pointer(G_OBJECT(save_chooser), reinterpret_cast<gpointer*>(&save_chooser));
    press(save_chooser, {{"key", "Escape"}});
    ASSERT_TRUE(app.spin_until([&] { return !save_chooser || !on_screen(save_chooser); }));
    if (save_chooser) g_object_remove_weak_pointer(G_OBJECT(save_chooser), reinterpret_cast<gpointer*>(&save_chooser));
    EXPECT_EQ(keys_that_reached_the_page(app), R"(["S","F12"])");
    EXPECT_EQ(activity.activations("Save As…"), 0);
    EXPECT_EQ(activity.choosers_shown(), 2);
  });
  std::remove(path.c_str());
}

TEST(Files, ARecentFileThatCannotBeReadIsNamedInTheBoxAndLeavesTheMenu) {
  gchar* made = g_dir_make_tmp("quorvell-outside-XXXXXX", nullptr);
  const std::string directory = made;
  g_free(made);
  const std::string outside = directory + "/plan.quor";
  std::ofstream(outside) << "x = 1\n";
  const std::string gone = std::string(g_get_home_dir()) + "/gone.quor";
  struct Case {
    std::string path, label, text;
  };
  const Case cases[] = {
      {outside, "1. plan.quor", "forbidden path: " + outside},
      {gone, "1. gone.quor", "No such file or directory (os error 2): " + gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    with_files_page("[\"" + c.path + "\"]", [&](RunningApp& app) {
      ASSERT_TRUE(app.spin_until([&] { return recent_labels(app) == std::vector<std::string>{c.label}; }));
      gtk_menu_item_activate(
          GTK_MENU_ITEM(item_labelled(submenu_of(submenu_of(menu_bar_of(app), "File"), "Open Recent"), c.label)));
      GtkWindow* box = wait_for_titled(app, "Open recent failed");
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(GTK_IS_MESSAGE_DIALOG(box));
      GtkMessageType type = GTK_MESSAGE_OTHER;
      gchar* text = nullptr;
      g_object_get(box, "message-type", &type, "text", &text, nullptr);
      EXPECT_EQ(type, GTK_MESSAGE_ERROR);
      EXPECT_EQ(std::string(text), c.text);
      g_free(text);
      // Gone from the list and the menu while the box is still up.
      EXPECT_TRUE(app.spin_until([&] { return recent_labels(app) == std::vector<std::string>{"Empty"}; }));
      EXPECT_EQ(app.call("return localStorage.getItem('quorvell.recentFiles.v1')"), R"("[]")");
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      EXPECT_TRUE(becomes(app, "return titles()", R"(["Untitled"])"));
    });
  }
  std::remove(outside.c_str());
  g_rmdir(directory.c_str());
}

// Keys typed as fast as the X server takes them, then Ctrl+S at once: the
// save must see every key pressed before it, though the web view hands the
// page its keys one at a time and the menu bar could act on Ctrl+S at once.
TEST(Files, ASaveHoldsEveryKeyTypedBeforeIt) {
  const std::string path = std::string(g_get_home_dir()) + "/fast.quor";
  std::ofstream(path, std::ios::binary) << "x = 1";
  with_files_page("[\"" + path + "\"]", [&](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return recent_labels(app) == std::vector<std::string>{"1. fast.quor"}; }));
    gtk_menu_item_activate(
        GTK_MENU_ITEM(item_labelled(submenu_of(submenu_of(menu_bar_of(app), "File"), "Open Recent"), "1. fast.quor")));
    ASSERT_TRUE(becomes(app, "return [titles(), editorText()]", R"([["Untitled","fast.quor"],"x = 1"])"));
    Activity activity;
    std::string typed;
    while (typed.size() < 40) typed += " + 12345";
    // One burst: the program reads none of it until xdotool has sent it all.
    press_in_editor(app, "ctrl+End");
    ASSERT_TRUE(xdotool({"type", "--delay", "0", typed}));
    ASSERT_TRUE(xdotool({"key", "ctrl+s"}));

    EXPECT_TRUE(becomes_steadily(app, "return editorText()", "\"x = 1" + typed + "\""));
    EXPECT_TRUE(app.spin_until([&] { return file_bytes(path) == "x = 1" + typed; })) << file_bytes(path);
    EXPECT_TRUE(becomes(app, "return dirtyTitles()", "[]"));
    // One press, one save: the page's own key ran it, the menu item stayed still.
    EXPECT_EQ(activity.activations("Save"), 0);
    EXPECT_EQ(activity.choosers_shown(), 0);
  });
  std::remove(path.c_str());
}

TEST(MenuBar, ThePagesMenusWithTheirKeys) {
  with_files_page("", [](RunningApp& app) {
    GtkWidget* bar = nullptr;
    ASSERT_TRUE(app.spin_until([&] { return (bar = menu_bar_of(app)) != nullptr; }));
    EXPECT_EQ(labels_of(bar), (std::vector<std::string>{"Quorvell", "File", "Edit"}));
    EXPECT_EQ(labels_of(submenu_of(bar, "Quorvell")),
              (std::vector<std::string>{"About Quorvell", "-", "Settings", "Keyboard shortcuts", "Check for Updates…",
                                        "-", "Quit"}));
    EXPECT_EQ(labels_of(submenu_of(bar, "File")),
              (std::vector<std::string>{"Open…", "Open Recent", "-", "Save", "Save As…"}));
    EXPECT_EQ(recent_labels(app), std::vector<std::string>{"Empty"});
    GtkWidget* empty = item_labelled(submenu_of(submenu_of(bar, "File"), "Open Recent"), "Empty");
    EXPECT_FALSE(gtk_widget_get_sensitive(empty));

    const auto ctrl = GDK_CONTROL_MASK;
    const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    for (const auto& [key, modifiers] : std::vector<std::pair<guint, GdkModifierType>>{{GDK_KEY_o, ctrl},
                                                                                       {GDK_KEY_s, ctrl},
                                                                                       {GDK_KEY_s, ctrl_shift},
                                                                                       {GDK_KEY_comma, ctrl},
                                                                                       {GDK_KEY_h, ctrl_shift}}) {
      EXPECT_TRUE(accelerator_bound(app.window(), key, modifiers)) << gtk_accelerator_name(key, modifiers);
    }
    // The editor keeps its keys.
    EXPECT_FALSE(accelerator_bound(app.window(), GDK_KEY_c, ctrl));

    // A key only the menu bar knows reaches the page first, then its item once.
    Activity activity;
    press_in_editor(app, "ctrl+comma");
    EXPECT_TRUE(becomes(app, "return document.querySelectorAll('.settingsDialog').length", "1"));
    EXPECT_EQ(keys_that_reached_the_page(app), R"([",","F12"])");
    EXPECT_EQ(activity.activations("Settings"), 1);
  });
}

// Another program's drag of a file, through the X server (XDND) as from a
// file manager: file_drag_source offers it, xdotool is the user's hand.
class FileDragSource {
 public:
  FileDragSource(int x, int y, const std::string& uri) {
    const char* argv[] = {FILE_DRAG_SOURCE, nullptr, nullptr, uri.c_str(), nullptr};
    const std::string at_x = std::to_string(x), at_y = std::to_string(y);
    argv[1] = at_x.c_str();
    argv[2] = at_y.c_str();
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out_, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    g_unix_set_fd_nonblocking(out_, TRUE, nullptr);
  }
  ~FileDragSource() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    if (out_ >= 0) close(out_);
  }
  FileDragSource(const FileDragSource&) = delete;
  FileDragSource& operator=(const FileDragSource&) = delete;

  // The lines it has written so far.
  const std::string& said() {
    char buffer[256];
    for (ssize_t got; out_ >= 0 && (got = read(out_, buffer, sizeof buffer)) > 0;) said_.append(buffer, got);
    return said_;
  }

 private:
  GPid pid_ = 0;
  int out_ = -1;
  std::string said_;
};

// How often a drag's motion reached the web view, from the toolkit's own signal.
gboolean count_motion_on_view(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
  auto& [view, motions] = *static_cast<std::pair<GtkWidget*, int>*>(data);
  if (g_value_get_object(&values[0]) == view) ++motions;
  return TRUE;
}

TEST(FileDrop, AFileDroppedOnTheWindowIsTheShellsAndChangesNoTab) {
  const std::string path = std::string(g_get_home_dir()) + "/dropped.quor";
  std::ofstream(path, std::ios::binary) << "dropped = 1\n";
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  with_running_app([&](RunningApp& app) {
    ASSERT_TRUE(becomes(app, "return !!document.querySelector('.cm-content')", "true"));
    ASSERT_EQ(app.call("window.dragEvents = [];"
                       "for (const type of ['dragenter', 'dragover', 'drop'])"
                       "  window.addEventListener(type, () => dragEvents.push(type), true);"
                       "return null"),
              "null");
    const char tabs[] =
        "return [[...document.querySelectorAll('.tabBarTab')].map((tab) => tab.textContent),"
        "        [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent)]";
    const std::string before = app.call(tabs);

    FileDragSource source(1180, 920, uri);
    ASSERT_TRUE(app.spin_until([&] { return source.said().find("ready\n") != std::string::npos; })) << source.said();
    std::pair<GtkWidget*, int> motions{GTK_WIDGET(app.view()), 0};
    const guint motion_signal = g_signal_lookup("drag-motion", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(motion_signal, 0, count_motion_on_view, &motions, nullptr);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(app.view())), &x, &y);
    const std::string over_x = std::to_string(x + 500), over_y = std::to_string(y + 300);
    ASSERT_TRUE(xdotool({"mousemove", "1220", "960"}, EventLoop::Runs));
    ASSERT_TRUE(xdotool({"mousedown", "1"}, EventLoop::Runs));
    ASSERT_TRUE(xdotool({"mousemove", "1200", "940"}, EventLoop::Runs));
    // The drag reaches the window with the pointer's next moves over it.
    int step = 0;
    EXPECT_TRUE(app.spin_until([&] {
      if (motions.second > 0) return true;
      xdotool({"mousemove", over_x, std::to_string(y + 300 + (++step % 2))}, EventLoop::Runs);
      return false;
    }));
    ASSERT_TRUE(xdotool({"mouseup", "1"}, EventLoop::Runs));
    g_signal_remove_emission_hook(motion_signal, hook);
    EXPECT_TRUE(app.spin_until([&] {
      const std::string& said = source.said();
      return said.find("dropped\n") != std::string::npos || said.find("refused\n") != std::string::npos;
    }));

    // Taken by the shell, which asked for nothing; the page saw none of it.
    EXPECT_EQ(source.said(), "ready\ndropped\n");
    EXPECT_EQ(app.call("return dragEvents"), "[]");
    EXPECT_EQ(app.call(tabs), before);
  });
}

TEST(EditorMenu, CopyWithResultPutsTheLineAndItsResultOnTheClipboard) {
  with_files_page("", [](RunningApp& app) {
    app.call("replaceText('x = 5kg'); return null");
    ASSERT_TRUE(
        becomes(app, "return [...document.querySelectorAll('.cm-notebookResultGutterCell')].map((c) => c.textContent)",
                R"(["5kg"])"));
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "untouched", -1);
    gtk_window_present(app.window());
    app.call(
        "const line = document.querySelector('.cm-line'); const box = line.getBoundingClientRect();"
        "line.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,"
        "  clientX: box.left + 10, clientY: box.top + 5})); return null");
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(app.spin_until([&] { return (menu = open_popup(GTK_WIDGET(app.view()))) != nullptr; }));
    EXPECT_EQ(labels_of(menu), (std::vector<std::string>{"Cut", "Copy", "Paste", "-", "Copy with result"}));
    EXPECT_EQ(app.call("return document.querySelectorAll('.tabBarContextMenu').length"), "0");

    gtk_menu_item_activate(GTK_MENU_ITEM(item_labelled(menu, "Copy with result")));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    std::string copied;
    EXPECT_TRUE(app.spin_until([&] {
      gchar* text = gtk_clipboard_wait_for_text(clipboard);
      copied = text ? text : "";
      g_free(text);
      return copied == "x = 5kg # →5kg";
    })) << copied;
    EXPECT_EQ(open_popup(GTK_WIDGET(app.view())), nullptr);
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "files-test"); }
