#pragma once

// The "menu" service's records (made one call at a time, "menu|new") and
// the accelerators of their items; the service itself installs them as the
// window's menu bar or shows them as a popup at the pointer
// (make_menu_service in registered_services.h).

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr std::size_t max_menu_depth = 10;      // menus within menus
inline constexpr std::size_t max_menu_entries = 1000;  // entries of all its menus together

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
  std::string text;                                     // item, submenu
  std::optional<Accelerator> accelerator;               // item
  bool enabled = true;                                  // item
  std::optional<std::uint64_t> channel;                 // item: where its activation goes
  std::uint64_t page = 0;                               // item: the document that made the channel
  std::weak_ptr<const ChannelRelease> channel_release;  // item
  PredefinedItem predefined = PredefinedItem::Separator;
  std::vector<std::shared_ptr<const MenuRecord>> entries;  // submenu, menu
  std::size_t depth = 0;                                   // submenu, menu: its own menu and those within it
  std::size_t entry_count = 0;                             // submenu, menu: the entries of all those menus
};

}  // namespace quorvell::shell
