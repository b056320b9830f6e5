#pragma once

// The "menu" service: menu records made one call at a time ("menu|new"),
// installed as the window's menu bar or shown as a popup at the pointer.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glib_owner.h"
#include "shell/services/resource_table.h"

namespace quorvell::shell {

enum class MenuKind { Item, Predefined, Submenu, Menu };
enum class PredefinedItem { Separator, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll };

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  bool operator==(const Accelerator&) const = default;
};

// "CmdOrCtrl+Shift+S" → Control+Shift+s. None for text we cannot read.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// What a menu may hold, checked as its record is made: GTK builds, lays out
// and destroys menus recursively, and a record may name the same entry many
// times over.
inline constexpr std::size_t max_menu_depth = 10;     // menus within menus
inline constexpr std::size_t max_menu_entries = 1000; // entries of all its menus together

// Tells the page that one of its channels, made in its document number
// `page`, gets no more messages.
using ChannelRelease = std::function<void(std::uint64_t channel, std::uint64_t page)>;

// One record as the page described it. Entries are held by pointer, so a
// submenu keeps working when the page releases the entries it was made of;
// the widgets built from an item hold it too. Once neither the page nor a
// widget holds an item, the page forgets its channel.
struct MenuRecord final : Resource {
  ~MenuRecord() override;

  MenuKind kind = MenuKind::Item;
  std::string id;
  std::string text;                       // item, submenu
  std::optional<Accelerator> accelerator; // item
  bool enabled = true;                    // item
  std::optional<std::uint64_t> channel;   // item: where its activation goes
  std::uint64_t page = 0;                 // item: the document that made the channel
  std::weak_ptr<const ChannelRelease> channel_release;  // item
  PredefinedItem predefined = PredefinedItem::Separator;
  std::vector<std::shared_ptr<const MenuRecord>> entries;  // submenu, menu
  std::size_t depth = 0;         // submenu, menu: its own menu and those within it
  std::size_t entry_count = 0;   // submenu, menu: the entries of all those menus
};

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
  std::shared_ptr<const ChannelRelease> channel_release_;
  // Counts the page's documents: each numbers its channels afresh, so a
  // channel id means something only to the document that made it.
  std::uint64_t page_ = 0;
  std::uint64_t generated_ids_ = 0;
  std::shared_ptr<const MenuRecord> app_menu_;  // the record the bar was built from
  GtkWidget* bar_ = nullptr;  // weak: cleared when the window destroys it
  Owned<GtkAccelGroup, g_object_unref> accelerators_;
  // Bars taken out of the window, each with a reference of ours and its
  // accelerators (its items' labels refer to them), and the idle callback
  // that destroys them once GTK has finished the events it has for them.
  struct RetiredBar {
    Owned<GtkAccelGroup, g_object_unref> accelerators;  // released after the bar
    Owned<GtkWidget, g_object_unref> bar;
  };
  std::vector<RetiredBar> retired_bars_;
  guint retire_source_ = 0;
  Popup* open_popup_ = nullptr;
};

}  // namespace quorvell::shell
