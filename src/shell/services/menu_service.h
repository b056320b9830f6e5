#pragma once

// The "menu" service: menu records made one call at a time ("menu|new"),
// installed as the window's menu bar or shown as a popup at the pointer.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glib_owner.h"
#include "shell/services/resource_table.h"

namespace quorvell::shell {

enum class MenuKind { item, predefined, submenu, menu };
enum class PredefinedItem { separator, quit, undo, redo, cut, copy, paste, select_all };

struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  bool operator==(const Accelerator&) const = default;
};

// "CmdOrCtrl+Shift+S" → Control+Shift+s. None for text we cannot read.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// One record as the page described it. Entries are held by pointer, so a
// submenu keeps working when the page releases the entries it was made of.
struct MenuRecord final : Resource {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::string text;                       // item, submenu
  std::optional<Accelerator> accelerator; // item
  bool enabled = true;                    // item
  std::optional<std::uint64_t> channel;   // item: where its activation goes
  PredefinedItem predefined = PredefinedItem::separator;
  std::vector<std::shared_ptr<const MenuRecord>> entries;  // submenu, menu
};

class MenuService final : public Service {
 public:
  explicit MenuService(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  ~MenuService() override;

  std::string_view name() const override { return "menu"; }
  void attach(ShellRuntime& runtime) override { runtime_ = &runtime; }
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  struct Popup;

  void create(const CommandCall& call, const Reply& reply);
  void set_as_app_menu(const CommandCall& call, const Reply& reply);
  void popup(const CommandCall& call, const Reply& reply);

  GtkWidget* build_entry(const MenuRecord& record, GtkAccelGroup* bound);
  GtkWidget* build_menu(const MenuRecord& record, GtkAccelGroup* bound);
  void remove_app_menu();
  static void popup_hidden(GtkWidget* menu, gpointer data);

  std::shared_ptr<ResourceTable> table_;
  ShellRuntime* runtime_ = nullptr;
  std::uint64_t generated_ids_ = 0;
  GtkWidget* bar_ = nullptr;  // weak: cleared when the window destroys it
  Owned<GtkAccelGroup, g_object_unref> accelerators_;
  Popup* open_popup_ = nullptr;
};

}  // namespace quorvell::shell
