// The menu service in the real program under Xvfb, driven from the page:
// the application menu and its accelerators, popups at the pointer, and the
// release of records. xdotool stands in for the user's pointer and keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "widgets.h"
#include "shell/services/menu_service.h"

namespace quorvell::testing {
namespace {

// Makes records through "menu|new" as the page's menu module does; every
// item's channel appends what it receives to window.menuLog, then calls
// window.onChosen when there is one.
constexpr char page_helpers[] = R"JS(
window.ipc = window.__QUORVELL_IPC__;
window.menuLog = [];
const made = async (kind, options, handler) => {
  const [rid] = await ipc.invoke('menu|new', handler ? {kind, options, handler} : {kind, options});
  return [rid, kind];
};
window.make = {
  item: (id, text, extra = {}) =>
    made('MenuItem', {id, text, ...extra}, ipc.channel((payload) => {
      window.menuLog.push(payload);
      window.onChosen?.(payload);
    })),
  predefined: (item) => made('Predefined', {item}),
  submenu: (text, items) => made('Submenu', {text, items}),
  menu: async (items) => (await made('Menu', {items}))[0],
};
return null;
)JS";

// The page's application menu, in part.
constexpr char app_menu[] = R"JS(
const quorvell = await make.submenu('Quorvell', [
  await make.item('settings', 'Settings', {accelerator: 'CmdOrCtrl+,'}),
  await make.predefined('Separator'),
  await make.predefined('Quit'),
]);
const file = await make.submenu('File', [
  await make.item('file-open', 'Open…', {accelerator: 'CmdOrCtrl+O'}),
  await make.submenu('Open Recent', [await make.item('file-open-recent-empty', 'Empty', {enabled: false})]),
  await make.item('file-save-as', 'Save As…', {accelerator: 'CmdOrCtrl+Shift+S'}),
]);
const edit = await make.submenu('Edit', await Promise.all(
  ['Undo', 'Redo', 'Separator', 'Cut', 'Copy', 'Paste', 'SelectAll'].map((name) => make.predefined(name))));
return await ipc.invoke('menu|set_as_app_menu', {rid: await make.menu([quorvell, file, edit])});
)JS";

GtkBox* layout_of(const RunningApp& app) { return GTK_BOX(gtk_bin_get_child(GTK_BIN(app.window()))); }

GtkWidget* menu_bar_of(const RunningApp& app) { return menu_bar_in(app.window()); }

// The page installs its own menu bar at start: the tests' menus come after it.
void with_menu_page(const std::function<void(RunningApp&)>& body) {
  with_running_app([&](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return menu_bar_of(app) != nullptr; }));
    ASSERT_EQ(app.call(page_helpers), "null");
    body(app);
  });
}

// The item labelled `label` in `shell` or its submenus.
GtkWidget* find_item(GtkWidget* shell, std::string_view label) {
  for (GtkWidget* item : children_of(shell)) {
    if (label_of(item) == label) return item;
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      if (GtkWidget* found = find_item(submenu, label)) return found;
    }
  }
  return nullptr;
}

GtkWidget* submenu_of(GtkWidget* shell, std::string_view label) {
  GtkWidget* item = find_item(shell, label);
  return item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
}

// The accelerator an item shows without binding it, as GTK writes it.
std::string shown_accelerator(GtkWidget* item) {
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), &key, &modifiers);
  gchar* text = gtk_accelerator_name(key, modifiers);
  std::string name = text;
  g_free(text);
  return name;
}

// Moves the pointer to (x, y) in the window.
void move_pointer_onto(const RunningApp& app, int x, int y) {
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(app.window())), &origin_x, &origin_y);
  EXPECT_TRUE(xdotool({"mousemove", std::to_string(origin_x + x), std::to_string(origin_y + y)}));
}

bool log_is(const RunningApp& app, const std::string& expected) {
  return app.spin_until([&] { return app.call("return menuLog") == expected; });
}

TEST(Accelerators, ReadFromThePagesText) {
  using shell::Accelerator;
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  struct Case {
    const char* text;
    std::optional<Accelerator> expected;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+S", Accelerator{GDK_KEY_s, ctrl_shift}},
      {"CmdOrCtrl+,", Accelerator{GDK_KEY_comma, ctrl}},
      {"CmdOrCtrl+O", Accelerator{GDK_KEY_o, ctrl}},
      {"cmdorctrl+shift+h", Accelerator{GDK_KEY_h, ctrl_shift}},
      {"CmdOrCtrl++", Accelerator{GDK_KEY_plus, ctrl}},
      {"Alt+F4", Accelerator{GDK_KEY_F4, GDK_MOD1_MASK}},
      {"Ctrl+PageDown", Accelerator{GDK_KEY_Page_Down, ctrl}},
      {"F11", Accelerator{GDK_KEY_F11, {}}},
      {"", std::nullopt},
      {"CmdOrCtrl", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"CmdOrCtrl++S", std::nullopt},
      {"Hyper+S", std::nullopt},
      {"Ctrl+Shift+Foo", std::nullopt},
      {"Ctrl+F25", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shell::parse_accelerator(c.text), c.expected);
  }
}

TEST(AppMenu, BarAboveTheViewAndItsItemsReachThePage) {
  with_menu_page([](RunningApp& app) {
    ASSERT_EQ(app.call(app_menu), "null");
    GtkWidget* bar = menu_bar_of(app);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(children_of(GTK_WIDGET(layout_of(app))).back(), GTK_WIDGET(app.view()));
    EXPECT_EQ(labels_of(bar), (std::vector<std::string>{"Quorvell", "File", "Edit"}));
    EXPECT_EQ(labels_of(submenu_of(bar, "Quorvell")), (std::vector<std::string>{"Settings", "-", "Quit"}));
    EXPECT_EQ(labels_of(submenu_of(bar, "File")), (std::vector<std::string>{"Open…", "Open Recent", "Save As…"}));
    EXPECT_EQ(labels_of(submenu_of(bar, "Edit")),
              (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
    EXPECT_FALSE(gtk_widget_get_sensitive(find_item(bar, "Empty")));
    EXPECT_TRUE(gtk_widget_get_sensitive(find_item(bar, "Open…")));

    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(bar, "Open…")));
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(bar, "Settings")));
    EXPECT_TRUE(log_is(app, R"([{"id":"file-open"},{"id":"settings"}])")) << app.call("return menuLog");
  });
}

TEST(AppMenu, AcceleratorsBindTheItemsButNotTheEditKeys) {
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  struct Case {
    const char* item;
    guint key;
    GdkModifierType modifiers;
    bool bound;
  };
  const Case cases[] = {
      {"Open…", GDK_KEY_o, ctrl, true},        {"Save As…", GDK_KEY_s, ctrl_shift, true},
      {"Settings", GDK_KEY_comma, ctrl, true}, {"Quit", GDK_KEY_q, ctrl, true},
      {"Undo", GDK_KEY_z, ctrl, false},        {"Redo", GDK_KEY_y, ctrl, false},
      {"Cut", GDK_KEY_x, ctrl, false},         {"Copy", GDK_KEY_c, ctrl, false},
      {"Paste", GDK_KEY_v, ctrl, false},       {"Select All", GDK_KEY_a, ctrl, false},
  };
  with_menu_page([&](RunningApp& app) {
    ASSERT_EQ(app.call(app_menu), "null");
    GtkWidget* bar = menu_bar_of(app);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      EXPECT_EQ(accelerator_bound(app.window(), c.key, c.modifiers), c.bound);
      if (!c.bound) {
        gchar* name = gtk_accelerator_name(c.key, c.modifiers);
        EXPECT_EQ(shown_accelerator(find_item(bar, c.item)), name);
        g_free(name);
      }
    }
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(app.window()), GDK_KEY_s, ctrl_shift));
    EXPECT_TRUE(log_is(app, R"([{"id":"file-save-as"}])"));

    // A new application menu takes the place of the old one and its keys.
    ASSERT_EQ(
        app.call("return await ipc.invoke('menu|set_as_app_menu', {rid: await make.menu(["
                 "  await make.submenu('View', [await make.item('reload', 'Reload', {accelerator: 'Ctrl+R'})])])})"),
        "null");
    EXPECT_EQ(labels_of(menu_bar_of(app)), std::vector<std::string>{"View"});
    // The old bar is hidden at once and leaves the window once GTK is idle.
    EXPECT_TRUE(app.spin_until([&] {
      return std::ranges::count_if(children_of(GTK_WIDGET(layout_of(app))),
                                   [](GtkWidget* child) { return GTK_IS_MENU_BAR(child); }) == 1;
    }));
    EXPECT_FALSE(accelerator_bound(app.window(), GDK_KEY_o, ctrl));
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(app.window()), GDK_KEY_r, ctrl));
    EXPECT_TRUE(log_is(app, R"([{"id":"file-save-as"},{"id":"reload"}])"));
  });
}

TEST(AppMenu, KeysFromTheKeyboard) {
  with_menu_page([](RunningApp& app) {
    ASSERT_EQ(app.call(app_menu), "null");
    ASSERT_EQ(app.call("const area = document.createElement('textarea'); area.id = 'keys'; area.value = 'x = 5kg';"
                       "area.addEventListener('keydown', (e) => { if (e.ctrlKey && e.key !== 'Control') "
                       "menuLog.push('ctrl+' + e.key) });"
                       "document.body.prepend(area); area.focus(); area.setSelectionRange(0, 0); return null"),
              "null");
    gtk_window_present(app.window());
    gtk_widget_grab_focus(GTK_WIDGET(app.view()));
    move_pointer_onto(app, 200, 200);
    ASSERT_TRUE(app.spin_until([&] { return app.call("return document.hasFocus()") == "true"; }));

    // The predefined edit items run the web view's own editing commands.
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu_bar_of(app), "Select All")));
    EXPECT_TRUE(app.spin_until([&] {
      return app.call(
                 "const area = document.getElementById('keys'); return [area.selectionStart, area.selectionEnd]") ==
             "[0,7]";
    }));
    ASSERT_EQ(app.call("document.getElementById('keys').setSelectionRange(0, 0); return null"), "null");

    // The page sees a key first; one it leaves alone then runs the item it is the accelerator of.
    ASSERT_TRUE(xdotool({"key", "ctrl+comma"}));
    EXPECT_TRUE(log_is(app, R"(["ctrl+,",{"id":"settings"}])")) << app.call("return menuLog");

    // The editor keeps Ctrl+A: the key reaches the page, which selects all.
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    EXPECT_TRUE(log_is(app, R"(["ctrl+,",{"id":"settings"},"ctrl+a"])")) << app.call("return menuLog");
    EXPECT_EQ(app.call("const area = document.getElementById('keys'); return [area.selectionStart, area.selectionEnd]"),
              "[0,7]");
  });
}

// The centre of `widget` on the screen.
std::pair<int, int> screen_centre(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, gtk_widget_get_allocated_width(widget) / 2,
                                   gtk_widget_get_allocated_height(widget) / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
  return {origin_x + x, origin_y + y};
}

TEST(Popup, AnsweredOnlyOnceTheMenuHasClosed) {
  struct Case {
    const char* name;
    std::function<void(GtkWidget* menu)> close;
    const char* log;
  };
  const Case cases[] = {
      {"an item chosen",
       [](GtkWidget* menu) {
         const auto [x, y] = screen_centre(find_item(menu, "Copy with result"));
         EXPECT_TRUE(xdotool({"mousemove", std::to_string(x), std::to_string(y)}) && xdotool({"click", "1"}));
       },
       R"([{"id":"editor-copy-smart-toggle"},"answered"])"},
      {"dismissed with Escape",
       [](GtkWidget*) {
         EXPECT_TRUE(xdotool({"key", "Escape"}));
       },
       R"(["answered"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_menu_page([&](RunningApp& app) {
      gtk_window_present(app.window());
      move_pointer_onto(app, 150, 120);
      ASSERT_TRUE(app.spin_until([&] {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(app.window()));
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
        int x = 0, y = 0;
        gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
        return x == 150 && y == 120;
      }));
      ASSERT_EQ(app.call("const rid = await make.menu(["
                         "  await make.item('first', 'First'),"
                         "  await make.item('editor-copy-smart-toggle', 'Copy with result'),"
                         "  await make.predefined('Separator'), await make.predefined('Copy')]);"
                         "ipc.invoke('menu|popup', {rid, kind: 'Menu', window: 'main', at: null})"
                         "  .then((value) => menuLog.push(value === null ? 'answered' : value),"
                         "        (error) => menuLog.push('failed: ' + error));"
                         "return null"),
                "null");
      GtkWidget* menu = nullptr;
      ASSERT_TRUE(app.spin_until([&] { return (menu = open_popup(GTK_WIDGET(app.view()))) != nullptr; }));
      EXPECT_EQ(labels_of(menu), (std::vector<std::string>{"First", "Copy with result", "-", "Copy"}));

      // At the pointer: the menu's corner where the pointer was.
      int window_x = 0, window_y = 0, menu_x = 0, menu_y = 0;
      gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(app.window())), &window_x, &window_y);
      gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(menu)), &menu_x, &menu_y);
      EXPECT_NEAR(menu_x, window_x + 150, 8);
      EXPECT_NEAR(menu_y, window_y + 120, 8);

      // Still open (the answer comes only once it has hidden): no answer yet.
      EXPECT_TRUE(gtk_widget_get_visible(menu));
      EXPECT_EQ(app.call("return menuLog"), "[]");
      c.close(menu);
      EXPECT_TRUE(log_is(app, c.log)) << app.call("return menuLog");
      EXPECT_EQ(open_popup(GTK_WIDGET(app.view())), nullptr);
    });
  }
}

TEST(Records, ReleasedAndRefused) {
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case cases[] = {
      {"ipc.invoke('menu|new', {kind: 'Tray', options: {}})",
       "invalid args `kind` for command `menu|new`: expected MenuItem, Predefined, Submenu or Menu"},
      {"ipc.invoke('menu|new', {kind: 'MenuItem', options: {id: 'a'}})",
       "invalid args `options.text` for command `menu|new`: expected a string"},
      {"ipc.invoke('menu|new', {kind: 'MenuItem', options: {id: 'a', text: 'A', accelerator: 'Ctrl+Nope'}})",
       "invalid args `options.accelerator` for command `menu|new`: cannot read `Ctrl+Nope`"},
      {"ipc.invoke('menu|new', {kind: 'MenuItem', options: {id: 'a', text: 'A', enabled: 'no'}})",
       "invalid args `options.enabled` for command `menu|new`: expected a boolean"},
      {"ipc.invoke('menu|new', {kind: 'Predefined', options: {item: 'About'}})",
       "invalid args `options.item` for command `menu|new`: no such predefined item"},
      {"ipc.invoke('menu|new', {kind: 'Menu', options: {items: [[9999, 'MenuItem']]}})",
       "no menu record with rid 9999"},
      {"make.predefined('Copy').then((entry) => make.submenu('E', [[entry[0], 'MenuItem']]))", "is not a MenuItem"},
      {"make.menu([]).then((rid) => make.submenu('E', [[rid, 'Menu']]))", "a Menu cannot be an entry of another menu"},
      {"make.predefined('Copy').then(([rid]) => ipc.invoke('menu|set_as_app_menu', {rid}))", "no Menu with rid"},
      {"make.menu([]).then((rid) => ipc.invoke('menu|popup', {rid, kind: 'Submenu', window: 'main', at: null}))",
       "of that kind"},
      {"ipc.invoke('resources|close', {rid: 9999})", "no resource with rid 9999"},
      // Made as the page makes records: each level holds the one below twice
      // (2^n entries), or a chain of 5,000 submenus. Refused as they are made.
      {"(async () => { let below = await make.item('x', 'X');"
       "  for (let level = 1; level <= 5000; ++level) below = await make.submenu('L' + level, [below, below]); })()",
       "a menu may hold at most 1000 entries, those of its submenus included"},
      {"(async () => { let below = await make.item('x', 'X');"
       "  for (let level = 1; level <= 5000; ++level) below = await make.submenu('L' + level, [below]); })()",
       "menus may nest at most 10 levels deep"},
      {"ipc.invoke('resources|close', {rid: -1})",
       "invalid args `rid` for command `resources|close`: expected a resource id"},
  };
  with_menu_page([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      const std::string answer = app.call(std::string("return await ") + c.call);
      EXPECT_TRUE(answer.starts_with("\"error: ")) << answer;
      EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }

    // A released record is gone, once; a submenu made of it keeps working.
    EXPECT_EQ(app.call("const entry = await make.item('kept', 'Kept');"
                       "const submenu = await make.submenu('S', [entry]);"
                       "const first = await ipc.invoke('resources|close', {rid: entry[0]});"
                       "const again = await ipc.invoke('resources|close', {rid: entry[0]}).catch((e) => e);"
                       "const reuse = await make.submenu('T', [entry]).catch((e) => e);"
                       "const installed = await ipc.invoke('menu|set_as_app_menu', {rid: await make.menu([submenu])});"
                       "return [first, again === 'no resource with rid ' + entry[0],"
                       "        reuse === 'no menu record with rid ' + entry[0], installed]"),
              "[null,true,true,null]");
    gtk_menu_item_activate(GTK_MENU_ITEM(find_item(menu_bar_of(app), "Kept")));
    EXPECT_TRUE(log_is(app, R"([{"id":"kept"}])"));
  });
}

// Writes into a file what this process writes to its standard error while
// it lives: GTK's warnings among it.
class CapturedErrors {
 public:
  CapturedErrors() : saved_(dup(STDERR_FILENO)), file_(std::tmpfile()) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~CapturedErrors() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::fclose(file_);
  }
  CapturedErrors(const CapturedErrors&) = delete;
  CapturedErrors& operator=(const CapturedErrors&) = delete;

  std::string text() const {
    std::fflush(stderr);
    std::string written;
    char buffer[4096];
    for (ssize_t got, at = 0; (got = pread(fileno(file_), buffer, sizeof buffer, at)) > 0; at += got) {
      written.append(buffer, static_cast<std::size_t>(got));
    }
    return written;
  }

 private:
  int saved_;
  std::FILE* file_;
};

// Every widget of a menu bar: the bar, its items and their menus, within.
void widgets_within(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  found.push_back(widget);
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) widgets_within(submenu, found);
  }
  if (GTK_IS_MENU_SHELL(widget)) {
    for (GtkWidget* child : children_of(widget)) widgets_within(child, found);
  }
}

// Counts the widgets of `bar` that have not been finalized yet.
class Survivors {
 public:
  explicit Survivors(GtkWidget* bar) {
    std::vector<GtkWidget*> widgets;
    widgets_within(bar, widgets);
    alive_ = widgets.size();
    for (GtkWidget* widget : widgets) {
      g_object_weak_ref(
          G_OBJECT(widget), [](gpointer data, GObject*) { --*static_cast<std::size_t*>(data); }, &alive_);
    }
  }
  Survivors(const Survivors&) = delete;
  Survivors& operator=(const Survivors&) = delete;
  std::size_t count() const { return alive_; }

 private:
  std::size_t alive_;
};

// The process's toplevel windows: each menu has one of its own.
int toplevels() {
  GList* all = gtk_window_list_toplevels();
  const int count = static_cast<int>(g_list_length(all));
  g_list_free(all);
  return count;
}

// True once the page's channel `id` is gone: a message to it reaches nobody.
constexpr char channel_gone[] = R"JS(
const before = menuLog.length;
window.__QUORVELL_IPC__.deliver(id, 'probe');
return menuLog.length === before;
)JS";

bool channels_gone(const RunningApp& app, const std::string& ids) {
  return app.spin_until(
      [&] { return app.call("return (" + ids + ").every((id) => { " + channel_gone + " })") == "true"; });
}

// The bar gives way to the page's next one, also when that is installed from
// the action of one of its own items, chosen with the pointer: its widgets
// are finalized once GTK is done with them, the records only it was made of
// are released and the page's channels for them with them, and GTK warns of
// nothing. Two hundred rebuilds leave as many menus behind as one.
TEST(AppMenu, AReplacedBarLeavesNothingBehind) {
  with_menu_page([](RunningApp& app) {
    const CapturedErrors errors;
    ASSERT_EQ(app.call("window.channelsMade = [];"
                       "const bridge = window.__QUORVELL_IPC__;"
                       "window.ipc = {...bridge, channel: (callback) => {"
                       "  const made = bridge.channel(callback); channelsMade.push(made.__channel__); return made; }};"
                       "window.installAppMenu = async () => {" +
                       std::string(app_menu) +
                       "};"
                       "window.onChosen = () => installAppMenu();"
                       "await installAppMenu(); return null"),
              "null");
    const std::string first_channels = app.call("return channelsMade.splice(0)");
    GtkWidget* first_bar = menu_bar_of(app);
    ASSERT_NE(first_bar, nullptr);
    const Survivors first_widgets(first_bar);

    // Settings, chosen with the pointer, rebuilds the bar.
    gtk_window_present(app.window());
    GtkWidget* quorvell = find_item(first_bar, "Quorvell");
    ASSERT_TRUE(app.spin_until(
        [&] { return gtk_widget_get_mapped(quorvell) && gtk_widget_get_allocated_width(quorvell) > 1; }));
    const auto [bar_x, bar_y] = screen_centre(quorvell);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(bar_x), std::to_string(bar_y)}) && xdotool({"click", "1"}));
    GtkWidget* settings = find_item(first_bar, "Settings");
    ASSERT_TRUE(app.spin_until(
        [&] { return gtk_widget_get_mapped(settings) && gtk_widget_get_allocated_width(settings) > 1; }));
    const auto [item_x, item_y] = screen_centre(settings);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(item_x), std::to_string(item_y)}) && xdotool({"click", "1"}));
    ASSERT_TRUE(log_is(app, R"([{"id":"settings"}])")) << app.call("return menuLog");
    EXPECT_TRUE(app.spin_until([&] { return menu_bar_of(app) && menu_bar_of(app) != first_bar; }));
    EXPECT_TRUE(app.spin_until([&] { return first_widgets.count() == 0; })) << first_widgets.count() << " left";
    EXPECT_TRUE(channels_gone(app, first_channels));

    ASSERT_EQ(app.call("window.onChosen = null; await installAppMenu(); channelsMade = []; return null"), "null");
    // Counted with the bar before, which may still be on its way out.
    const int windows = toplevels();
    const Survivors widgets_before(menu_bar_of(app));
    ASSERT_EQ(app.call("for (let i = 0; i < 200; ++i) await installAppMenu(); return null"), "null");
    // All but the last menu's channels go, and every widget but the last bar's.
    EXPECT_TRUE(channels_gone(app, app.call("return channelsMade.slice(0, -channelsMade.length / 200)")));
    EXPECT_TRUE(app.spin_until([&] { return widgets_before.count() == 0 && toplevels() <= windows; }))
        << widgets_before.count() << " widgets left, " << toplevels() << " toplevels of " << windows;
    EXPECT_EQ(labels_of(menu_bar_of(app)), (std::vector<std::string>{"Quorvell", "File", "Edit"}));
    EXPECT_EQ(errors.text(), "");
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "menu-test"); }
