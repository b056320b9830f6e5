/*
 * Turns the page's menu descriptions into records in the shared resource table, then builds GTK
 * widgets from them, either as the window's menu bar or as a popup at the pointer. create checks
 * each kind and stores it; Menu and Submenu records hold shared pointers to their entries and keep
 * depth and entry counts within limits. build_entry and build_menu build widgets recursively, and
 * each item's activate handler quits, runs a web view editing command, or sends JSON to the page's
 * channel. page_ goes up at each committed load, so items and channel releases from an earlier
 * document do nothing. attach must run before set_as_app_menu or popup can use the window.
 */
#include "shell/services/menu_service.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/glib_owner.h"
#include "shell/services/registered_services.h"
#include "shell/shell_runtime.h"

namespace quorvell::shell {

namespace {

using nlohmann::json;

// Compares byte by byte with ASCII-only case folding: different lengths never match, and non-ASCII
// bytes must be identical.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

// Case-insensitive lookup of one modifier word, where several spellings share a mask: "CmdOrCtrl",
// "Ctrl" and "control" all give Control, while "Cmd" and "Meta" give Super. An unknown word gives
// none, and parse_accelerator then refuses the whole text.
std::optional<GdkModifierType> modifier_named(std::string_view name) {
  static constexpr std::pair<std::string_view, GdkModifierType> modifiers[] = {
      {"CmdOrCtrl", GDK_CONTROL_MASK}, {"CommandOrControl", GDK_CONTROL_MASK},
      {"Ctrl", GDK_CONTROL_MASK},      {"Control", GDK_CONTROL_MASK},
      {"Shift", GDK_SHIFT_MASK},       {"Alt", GDK_MOD1_MASK},
      {"Option", GDK_MOD1_MASK},       {"Super", GDK_SUPER_MASK},
      {"Cmd", GDK_SUPER_MASK},         {"Command", GDK_SUPER_MASK},
      {"Meta", GDK_SUPER_MASK},
  };
  for (const auto& [text, mask] : modifiers) {
    if (equal_ignoring_case(name, text)) return mask;
  }
  return std::nullopt;
}

// Returns the GDK keyval for a key name, or 0 when the name can't be read; 0 is the failure
// parse_accelerator checks for.
guint key_named(std::string_view name) {
  static constexpr std::pair<std::string_view, guint> keys[] = {
      {"Plus", GDK_KEY_plus},      {"Space", GDK_KEY_space},         {"Tab", GDK_KEY_Tab},
      {"Enter", GDK_KEY_Return},   {"Return", GDK_KEY_Return},       {"Escape", GDK_KEY_Escape},
      {"Esc", GDK_KEY_Escape},     {"Backspace", GDK_KEY_BackSpace}, {"Delete", GDK_KEY_Delete},
      {"Insert", GDK_KEY_Insert},  {"Home", GDK_KEY_Home},           {"End", GDK_KEY_End},
      {"PageUp", GDK_KEY_Page_Up}, {"PageDown", GDK_KEY_Page_Down},  {"Up", GDK_KEY_Up},
      {"Down", GDK_KEY_Down},      {"Left", GDK_KEY_Left},           {"Right", GDK_KEY_Right},
  };
  for (const auto& [text, key] : keys) {
    if (equal_ignoring_case(name, text)) return key;
  }
  // Two or three characters starting with F are read only as a function key. "F12" gives number
  // 12, so GDK_KEY_F1 + 11. "F0", "F25" and "Fa" give 0 and never fall through to the
  // single-character case. A lone "F" is one character, so it gets there and becomes f.
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
    int number = 0;
    for (const char digit : name.substr(1)) {
      if (!g_ascii_isdigit(digit)) return 0;
      number = number * 10 + (digit - '0');
    }
    // The function keyvals are numbered in a row, so F1 plus an offset reaches F2 to F24.
    if (number >= 1 && number <= 24) return GDK_KEY_F1 + static_cast<guint>(number - 1);
    return 0;
  }
  // One printable character: its key, lower case, as GTK matches accelerators.
  if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) ||
      g_utf8_strlen(name.data(), static_cast<gssize>(name.size())) != 1) {
    return 0;
  }
  // Only visible, non-space characters count: "A" and "a" both give the keyval of a, and a space
  // gives 0.
  const gunichar c = g_utf8_get_char(name.data());
  return g_unichar_isgraph(c) ? gdk_unicode_to_keyval(g_unichar_tolower(c)) : 0;
}

// One predefined item: the name the page uses, its label (null only for Separator), the
// accelerator shown or bound, and the editing command.
struct PredefinedInfo {
  std::string_view name;
  PredefinedItem item;
  const char* label;
  Accelerator accelerator;
  const char* editing_command;  // run in the web view; null for the others
};

constexpr Accelerator control(guint key) { return {key, GDK_CONTROL_MASK}; }

// info_of dereferences its search without a check, so every PredefinedItem value must have exactly
// one row here.
constexpr std::array<PredefinedInfo, 8> predefined_items{{
    {"Separator", PredefinedItem::Separator, nullptr, {}, nullptr},
    {"Quit", PredefinedItem::Quit, "Quit", control(GDK_KEY_q), nullptr},
    {"Undo", PredefinedItem::Undo, "Undo", control(GDK_KEY_z), WEBKIT_EDITING_COMMAND_UNDO},
    {"Redo", PredefinedItem::Redo, "Redo", control(GDK_KEY_y), WEBKIT_EDITING_COMMAND_REDO},
    {"Cut", PredefinedItem::Cut, "Cut", control(GDK_KEY_x), WEBKIT_EDITING_COMMAND_CUT},
    {"Copy", PredefinedItem::Copy, "Copy", control(GDK_KEY_c), WEBKIT_EDITING_COMMAND_COPY},
    {"Paste", PredefinedItem::Paste, "Paste", control(GDK_KEY_v), WEBKIT_EDITING_COMMAND_PASTE},
    {"SelectAll", PredefinedItem::SelectAll, "Select All", control(GDK_KEY_a), WEBKIT_EDITING_COMMAND_SELECT_ALL},
}};

const PredefinedInfo& info_of(PredefinedItem item) {
  return *std::find_if(predefined_items.begin(), predefined_items.end(),
                       [item](const PredefinedInfo& info) { return info.item == item; });
}

// Matches exactly as the page spells the names, case included.
std::optional<MenuKind> kind_named(std::string_view name) {
  if (name == "MenuItem") return MenuKind::Item;
  if (name == "Predefined") return MenuKind::Predefined;
  if (name == "Submenu") return MenuKind::Submenu;
  if (name == "Menu") return MenuKind::Menu;
  return std::nullopt;
}

// The kind named by the string under `key`; none for anything else.
std::optional<MenuKind> kind_argument(const Arguments& args, std::string_view key) {
  // A missing key or a non-string value gives none, the same as an unknown name.
  const json* name = args.value(key);
  return name && name->is_string() ? kind_named(name->get<std::string>()) : std::nullopt;
}

// The records `record` is built from: itself and every entry within it, each once.
void collect_records(const MenuRecord& record, std::unordered_set<const Resource*>& found) {
  // insert fails for a record already seen, so shared or repeated entries are walked once. A Menu
  // with [A, Sub] where Sub holds A yields {Menu, A, Sub}.
  if (!found.insert(&record).second) return;
  for (const std::shared_ptr<const MenuRecord>& entry : record.entries) collect_records(*entry, found);
}

// Puts the keys on the item's label without binding them, so pressing them does nothing through
// this item. This applies only when the child is an accel label, as a label-built menu item's
// child is.
void show_accelerator(GtkWidget* item, Accelerator accelerator) {
  if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), accelerator.key, accelerator.modifiers);
  }
}

}  // namespace

// The text after the last '+' names the key, and each '+'-separated word before it names a
// modifier. "CmdOrCtrl+Shift+S" gives key s with Control|Shift. "Ctrl++" gives Control with the
// plus key. "+" gives the plus key alone.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::string_view key_text;
  // A trailing "++" names the plus key itself.
  if (text.ends_with("++") || text == "+") {
    key_text = "+";
    // For "Ctrl++" two characters go, leaving "Ctrl". For "+" one goes, leaving no modifiers.
    text.remove_suffix(text == "+" ? 1 : 2);
  } else {
    const std::size_t last = text.rfind('+');
    // With no '+' the whole text is the key. "Ctrl+" leaves an empty key name, which key_named
    // turns into 0 and so a refusal.
    key_text = last == std::string_view::npos ? text : text.substr(last + 1);
    text = last == std::string_view::npos ? std::string_view() : text.substr(0, last);
  }
  while (!text.empty()) {
    const std::size_t bar = text.find('+');
    // An empty word, as in "+Shift+S", matches no modifier and is refused.
    const std::optional<GdkModifierType> modifier = modifier_named(text.substr(0, bar));
    if (!modifier) return std::nullopt;
    // The masks are ORed, so a repeated modifier such as "Ctrl+Control+S" does no harm.
    accelerator.modifiers = static_cast<GdkModifierType>(accelerator.modifiers | *modifier);
    text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
    // A '+' just before the key, as in "Ctrl++S", leaves an empty last word; that is refused here.
    if (bar != std::string_view::npos && text.empty()) return std::nullopt;
  }
  accelerator.key = key_named(key_text);
  if (accelerator.key == 0) return std::nullopt;
  return accelerator;
}

// Runs when the last holder lets go: the table, a parent record or a widget's action. It releases
// the channel only if the item has one and the service still exists, because the weak pointer no
// longer locks once the service has reset channel_release_.
MenuRecord::~MenuRecord() {
  if (!channel) return;
  if (const std::shared_ptr<const ChannelRelease> release = channel_release.lock()) (*release)(*channel, page);
}

namespace {

// Serves "menu|new", "menu|set_as_app_menu" and "menu|popup". It keeps at most one installed bar
// and one open popup at a time.
class MenuService final : public Service {
 public:
  explicit MenuService(std::shared_ptr<ResourceTable> table);
  ~MenuService() override;

  std::string_view name() const override { return "menu"; }
  void attach(ShellRuntime& runtime) override;
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  struct Popup;

  void create(const CommandCall& call, const Reply& reply);
  void set_as_app_menu(const CommandCall& call, const Reply& reply);
  void popup(const CommandCall& call, const Reply& reply);

  GtkWidget* build_entry(const std::shared_ptr<const MenuRecord>& record, GtkAccelGroup* bound);
  GtkWidget* build_menu(const MenuRecord& record, GtkAccelGroup* bound);
  void retire_app_menu(const MenuRecord* successor);
  static gboolean destroy_retired_bars(gpointer data);
  static void popup_hidden(GtkWidget* menu, gpointer data);

  std::shared_ptr<ResourceTable> table_;
  ShellRuntime* runtime_ = nullptr;
  // Every item record holds this only weakly. The destructor resets it so that records outliving
  // the service never call back into it.
  std::shared_ptr<const ChannelRelease> channel_release_;
  // Counts the page's documents: each numbers its channels afresh, so a
  // channel id means something only to the document that made it.
  std::uint64_t page_ = 0;
  // Goes up once per record made without an id, so each generated id is distinct.
  std::uint64_t generated_ids_ = 0;
  std::shared_ptr<const MenuRecord> app_menu_;  // the record the bar was built from
  GtkWidget* bar_ = nullptr;                    // weak: cleared when the window destroys it
  // The window's accel group for the current bar; the bar's real key bindings live here.
  Owned<GtkAccelGroup, g_object_unref> accelerators_;
  // Bars taken out of the window, each with a reference of ours and its
  // accelerators (its items' labels refer to them), and the idle callback
  // that destroys them once GTK has finished the events it has for them.
  struct RetiredBar {
    Owned<GtkAccelGroup, g_object_unref> accelerators;  // released after the bar
    Owned<GtkWidget, g_object_unref> bar;
  };
  std::vector<RetiredBar> retired_bars_;
  // Id of the pending idle callback, or 0 when none. Several retirements share one callback, and
  // the destructor cancels it.
  guint retire_source_ = 0;
  // The shown popup, or null. The object itself is freed by popup_hidden's idle callback or by the
  // destructor.
  Popup* open_popup_ = nullptr;
};

// The reply is answered once the menu hides. The handler id lets the hide handler be disconnected
// before the menu is destroyed.
struct MenuService::Popup {
  MenuService* service;
  GtkWidget* menu;
  Reply reply;
  gulong hide_handler = 0;
};

MenuService::MenuService(std::shared_ptr<ResourceTable> table)
    : table_(std::move(table)),
      channel_release_(std::make_shared<const ChannelRelease>([this](std::uint64_t channel, std::uint64_t page) {
        // An item made in document 3 that is dropped after a reload (page_ now 4) releases
        // nothing, since its channel id may now name one of the new document's channels.
        if (runtime_ && page == page_) runtime_->release_channel(channel);
      })) {}

// Until this runs, runtime_ is null and set_as_app_menu and popup fail with a reply. The handler
// counts each committed load in page_.
void MenuService::attach(ShellRuntime& runtime) {
  runtime_ = &runtime;
  g_signal_connect(runtime.web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<MenuService*>(data)->page_;
                   }),
                   this);
}

// Order matters: release is cut off first, so records freed below don't notify. The load handler
// goes before `this` does. The popup is destroyed with its hide handler removed, so no idle answer
// is scheduled. Retired bars are destroyed now, because the idle callback would find `this` gone.
MenuService::~MenuService() {
  channel_release_.reset();  // the page is going too
  if (runtime_) g_signal_handlers_disconnect_by_data(runtime_->web_view(), this);
  if (open_popup_) {
    g_signal_handler_disconnect(open_popup_->menu, open_popup_->hide_handler);
    gtk_widget_destroy(open_popup_->menu);
    delete open_popup_;  // its dropped reply answers with a failure
  }
  retire_app_menu(nullptr);
  if (retire_source_) g_source_remove(retire_source_);
  destroy_retired_bars(this);
}

// Returns false for any other command and true once it has taken the command.
bool MenuService::handle(std::string_view command, const CommandCall& call, const Reply& reply) {
  if (command == "new") {
    create(call, reply);
  } else if (command == "set_as_app_menu") {
    set_as_app_menu(call, reply);
  } else if (command == "popup") {
    popup(call, reply);
  } else {
    return false;
  }
  return true;
}

// Reads the arguments for each kind and stores a new record in the table. Items remember the
// current document and the release callback. Predefined items pick a row from the table. Menus and
// submenus resolve each [rid, kind] pair through the table.
void MenuService::create(const CommandCall& call, const Reply& reply) {
  const Arguments args(call);
  const std::optional<MenuKind> kind = kind_argument(args, "kind");
  if (!kind) args.reject("kind", "expected MenuItem, Predefined, Submenu or Menu");
  const Arguments options = args.object("options");

  auto record = std::make_shared<MenuRecord>();
  record->kind = *kind;
  // Item and Submenu both need a text, which becomes the label.
  if (*kind == MenuKind::Item || *kind == MenuKind::Submenu) record->text = options.string("text");
  if (*kind == MenuKind::Item) {
    record->id = options.optional_string("id").value_or("");
    if (const std::optional<std::string> accelerator = options.optional_string("accelerator")) {
      record->accelerator = parse_accelerator(*accelerator);
      if (!record->accelerator) options.reject("accelerator", "cannot read `" + *accelerator + "`");
    }
    record->enabled = options.boolean("enabled", true);
    record->channel = args.optional_channel("handler");
    // Lets activation and release tell whether the channel belongs to the current document.
    record->page = page_;
    record->channel_release = channel_release_;
  } else if (*kind == MenuKind::Predefined) {
    const json* item = options.value("item");
    const auto info = item && item->is_string()
                          ? std::find_if(predefined_items.begin(), predefined_items.end(),
                                         [&](const PredefinedInfo& i) { return i.name == item->get<std::string>(); })
                          : predefined_items.end();
    if (info == predefined_items.end()) options.reject("item", "no such predefined item");
    record->predefined = info->item;
  } else {
    const json* items = options.value("items");
    if (!items || !items->is_array()) options.reject("items", "expected a list of [rid, kind]");
    // Depth 1 counts this menu itself; each entry of depth d makes it at least d + 1. A Menu
    // holding a Submenu of plain items gets 2.
    record->depth = 1;
    for (const json& entry : *items) {
      const bool pair = entry.is_array() && entry.size() == 2 && entry[1].is_string();
      const std::optional<Rid> rid = pair ? rid_from_json(entry[0]) : std::nullopt;
      if (!rid) options.reject("items", "expected a list of [rid, kind]");
      std::shared_ptr<const MenuRecord> held = table_->find<MenuRecord>(*rid);
      if (!held) return reply.fail("no menu record with rid " + std::to_string(*rid));
      // The kind the page names for the entry must be the stored record's kind.
      if (kind_named(entry[1].get<std::string>()) != held->kind) {
        return reply.fail("the menu record with rid " + std::to_string(*rid) + " is not a " +
                          entry[1].get<std::string>());
      }
      if (held->kind == MenuKind::Menu) return reply.fail("a Menu cannot be an entry of another menu");
      // With a limit of 10, an entry that is already 10 deep is refused.
      if (held->depth + 1 > max_menu_depth) {
        return reply.fail("menus may nest at most " + std::to_string(max_menu_depth) + " levels deep");
      }
      record->depth = std::max(record->depth, held->depth + 1);
      // Counts each entry plus all entries beneath it, repeats included. The same 5-item submenu
      // listed twice adds 2 × (1 + 5) = 12 against the limit of 1000.
      record->entry_count += 1 + held->entry_count;
      if (record->entry_count > max_menu_entries) {
        return reply.fail("a menu may hold at most " + std::to_string(max_menu_entries) +
                          " entries, those of its submenus included");
      }
      record->entries.push_back(std::move(held));
    }
  }
  // Records the page gives no id of its own get one that no page id uses.
  if (record->id.empty()) record->id = "__quorvell_menu_" + std::to_string(++generated_ids_);
  // Copied before the record is moved into the table.
  const std::string id = record->id;
  const Rid rid = table_->add(std::move(record));
  // The reply is [rid, id]. The replace handler turns invalid UTF-8 in the id into replacement
  // characters instead of throwing.
  reply.succeed(json::array({rid, id}).dump(-1, ' ', false, json::error_handler_t::replace));
}

// `bound` is the bar's accel group, or null for a popup. With a group, accelerators are really
// bound; without one, they are only shown.
GtkWidget* MenuService::build_entry(const std::shared_ptr<const MenuRecord>& held, GtkAccelGroup* bound) {
  const MenuRecord& record = *held;
  if (record.kind == MenuKind::Predefined) {
    const PredefinedInfo& info = info_of(record.predefined);
    // Only Separator has no label.
    if (!info.label) return gtk_separator_menu_item_new();
    GtkWidget* item = gtk_menu_item_new_with_label(info.label);
    // The edit keys stay with the page's editor: shown, never bound.
    if (bound && record.predefined == PredefinedItem::Quit) {
      gtk_widget_add_accelerator(item, "activate", bound, info.accelerator.key, info.accelerator.modifiers,
                                 GTK_ACCEL_VISIBLE);
    } else {
      show_accelerator(item, info.accelerator);
    }
    struct Action {
      MenuService* service;
      PredefinedItem item;
    };
    // The Action is heap-allocated per item and deleted by the destroy notify when the handler
    // goes with the item.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto& action = *static_cast<Action*>(data);
          // runtime_ is set here, because only set_as_app_menu and popup build items and both
          // check it first.
          ShellRuntime& runtime = *action.service->runtime_;
          if (action.item == PredefinedItem::Quit) {
            runtime.quit(0);
          } else {
            // Runs in the web view, so the command acts on the page's selection or editable
            // content.
            webkit_web_view_execute_editing_command(runtime.web_view(), info_of(action.item).editing_command);
          }
        }),
        new Action{this, record.predefined}, [](gpointer data, GClosure*) { delete static_cast<Action*>(data); },
        GConnectFlags{});
    return item;
  }

  // The label is taken literally, with no mnemonic parsing.
  GtkWidget* item = gtk_menu_item_new_with_label(record.text.c_str());
  if (record.kind == MenuKind::Submenu) {
    // The same accel group passes down, so items in nested submenus of the bar are bound too.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(record, bound));
    return item;
  }
  // A disabled item is greyed out and can't be activated.
  gtk_widget_set_sensitive(item, record.enabled);
  if (record.accelerator) {
    if (bound) {
      gtk_widget_add_accelerator(item, "activate", bound, record.accelerator->key, record.accelerator->modifiers,
                                 GTK_ACCEL_VISIBLE);
    } else {
      show_accelerator(item, *record.accelerator);
    }
  }
  if (record.channel) {
    // Holds the record, and so the page's channel, as long as the item is.
    struct Action {
      MenuService* service;
      std::shared_ptr<const MenuRecord> record;
      std::string payload;
    };
    // The payload is JSON made here, never text pasted into a script.
    std::string payload = json{{"id", record.id}}.dump(-1, ' ', false, json::error_handler_t::replace);
    // The Action holds the record (and through it the channel) until the item is destroyed.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto& action = *static_cast<Action*>(data);
          // An item the page made before it was loaded again: its channel is gone with it.
          if (action.record->page != action.service->page_) return;
          // The page receives {"id": ...} and so learns which item was chosen.
          action.service->runtime_->deliver_to_channel(*action.record->channel, action.payload);
        }),
        new Action{this, held, std::move(payload)}, [](gpointer data, GClosure*) { delete static_cast<Action*>(data); },
        GConnectFlags{});
  }
  return item;
}

// Nesting is bounded by the depth and entry checks create made.
GtkWidget* MenuService::build_menu(const MenuRecord& record, GtkAccelGroup* bound) {
  GtkWidget* menu = gtk_menu_new();
  for (const std::shared_ptr<const MenuRecord>& entry : record.entries) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_entry(entry, bound));
  }
  // New widgets start hidden, so the whole tree must be shown.
  gtk_widget_show_all(menu);
  return menu;
}

// The installed menu gives way to `successor` (none when the service ends).
// The page never releases the records of an application menu: those that
// only the replaced menu was built from are released here. Its bar leaves
// the window at once and is destroyed once GTK is idle: GTK may still hold
// events for it, such as those of the click that chose one of its items
// and so had the page rebuild the menu.
void MenuService::retire_app_menu(const MenuRecord* successor) {
  // Nothing is closed when the same record is set again. Otherwise, records only the old menu used
  // are closed: old {M1, A, B} and new {M2, B} close M1 and A and keep B.
  if (app_menu_ && app_menu_.get() != successor) {
    std::unordered_set<const Resource*> replaced, kept;
    collect_records(*app_menu_, replaced);
    if (successor) collect_records(*successor, kept);
    for (const Resource* record : kept) replaced.erase(record);
    table_->close_all(replaced);
  }
  app_menu_.reset();
  if (bar_) {
    GtkWidget* bar = bar_;
    // The weak pointer is removed first, so the bar's later destruction doesn't write to bar_.
    g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
    bar_ = nullptr;
    // The window is alive while its bar is.
    if (accelerators_) gtk_window_remove_accel_group(runtime_->window(), accelerators_.get());
    // Closes any menu of the bar still open before it is hidden.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
    gtk_widget_hide(bar);
    retired_bars_.push_back({std::move(accelerators_), take_reference(bar)});
    // One low-priority callback destroys every bar retired before it runs.
    if (!retire_source_) retire_source_ = g_idle_add_full(G_PRIORITY_LOW, destroy_retired_bars, this, nullptr);
  }
  // Also clears a group that had no bar.
  accelerators_.reset();
}

// The id is cleared first, so a later retirement schedules a fresh callback. std::exchange empties
// the list before destroying, and returning G_SOURCE_REMOVE makes each callback run once.
gboolean MenuService::destroy_retired_bars(gpointer data) {
  auto& service = *static_cast<MenuService*>(data);
  service.retire_source_ = 0;
  for (const RetiredBar& retired : std::exchange(service.retired_bars_, {})) gtk_widget_destroy(retired.bar.get());
  return G_SOURCE_REMOVE;
}

// Retires the old bar with this record as successor, so records both menus share stay open. It
// then binds a new accel group and builds the bar from the Menu's entries.
void MenuService::set_as_app_menu(const CommandCall& call, const Reply& reply) {
  const Rid rid = rid_argument(Arguments(call));
  std::shared_ptr<const MenuRecord> record = table_->find<MenuRecord>(rid);
  // Only a Menu can be the bar; a Submenu is refused.
  if (!record || record->kind != MenuKind::Menu) return reply.fail("no Menu with rid " + std::to_string(rid));
  if (!runtime_) return reply.fail("the window is not ready");

  retire_app_menu(record.get());
  accelerators_.reset(gtk_accel_group_new());
  gtk_window_add_accel_group(runtime_->window(), accelerators_.get());
  bar_ = gtk_menu_bar_new();
  for (const std::shared_ptr<const MenuRecord>& entry : record->entries) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), build_entry(entry, accelerators_.get()));
  }
  // Clears bar_ if the window destroys the bar itself.
  g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  gtk_box_pack_start(runtime_->layout(), bar_, FALSE, FALSE, 0);
  // Index 0 puts the bar above the layout's other children.
  gtk_box_reorder_child(runtime_->layout(), bar_, 0);
  gtk_widget_show_all(bar_);
  // Holding the record keeps its entries alive as long as the bar is installed.
  app_menu_ = std::move(record);
  reply.succeed("null");
}

// Shows a Menu or Submenu at the pointer and answers "null" once it closes, with or without a
// choice.
void MenuService::popup(const CommandCall& call, const Reply& reply) {
  const Arguments args(call);
  const Rid rid = rid_argument(args);
  const std::optional<MenuKind> asked = kind_argument(args, "kind");
  // Only the calling window, or no window given, is accepted.
  if (const json* window = args.value("window"); window && *window != call.window_label) {
    args.reject("window", "no such window");
  }
  if (args.value("at")) args.reject("at", "only the pointer position (null) is supported");
  const std::shared_ptr<const MenuRecord> record = table_->find<MenuRecord>(rid);
  // A missing kind gives none, which never equals a record's kind, so the page must name the kind.
  if (!record || (record->kind != MenuKind::Menu && record->kind != MenuKind::Submenu) || asked != record->kind) {
    return reply.fail("no Menu or Submenu with rid " + std::to_string(rid) + " of that kind");
  }
  GdkWindow* target = runtime_ ? gtk_widget_get_window(GTK_WIDGET(runtime_->web_view())) : nullptr;
  if (!target) return reply.fail("the window is not shown");

  // One popup at a time: the one before ends (and answers) first.
  if (open_popup_) gtk_menu_popdown(GTK_MENU(open_popup_->menu));

  // No accel group: a popup's keys are shown only.
  GtkWidget* menu = build_menu(*record, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(runtime_->web_view()), nullptr);
  auto* popup = new Popup{this, menu, reply};
  open_popup_ = popup;
  // The hide handler is what answers and frees the popup, unless the destructor does it first.
  popup->hide_handler = g_signal_connect(menu, "hide", G_CALLBACK(popup_hidden), popup);

  // At the pointer inside the web view, held inside it when the pointer is elsewhere.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
  int x = 0, y = 0;
  gdk_window_get_device_position(target, pointer, &x, &y, nullptr);
  // Keeps the point inside the view: in an 800-pixel-wide view, x = −20 becomes 0 and x = 900
  // becomes 799. The max(0, …) keeps the range valid for a zero-sized window.
  const GdkRectangle at{std::clamp(x, 0, std::max(0, gdk_window_get_width(target) - 1)),
                        std::clamp(y, 0, std::max(0, gdk_window_get_height(target) - 1)), 1, 1};
  // The page's call is no input event: GTK gets one that names only the
  // pointer to grab with, as it would find on its own.
  g_autoptr(GdkEvent) trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // The reference is taken because freeing the event releases its window.
  trigger->button.window = GDK_WINDOW(g_object_ref(target));
  trigger->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(menu), target, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  // A popup that could not be shown (no grab) ends at once.
  if (open_popup_ == popup && !gtk_widget_get_visible(menu)) popup_hidden(menu, popup);
}

// Runs once per popup because it disconnects itself. It clears open_popup_ only while that still
// names this popup.
void MenuService::popup_hidden(GtkWidget*, gpointer data) {
  auto* popup = static_cast<Popup*>(data);
  g_signal_handler_disconnect(popup->menu, popup->hide_handler);
  if (popup->service->open_popup_ == popup) popup->service->open_popup_ = nullptr;
  // `hide` comes before the chosen item's `activate`: answering from an idle
  // callback lets that item's message reach the page first.
  g_idle_add(
      [](gpointer data) {
        auto* popup = static_cast<Popup*>(data);
        // The answer is "null" whether or not an item was chosen.
        popup->reply.succeed("null");
        gtk_widget_destroy(popup->menu);
        delete popup;
        return G_SOURCE_REMOVE;
      },
      popup);
}

}  // namespace

std::unique_ptr<Service> make_menu_service(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<MenuService>(std::move(table));
}

}  // namespace quorvell::shell
