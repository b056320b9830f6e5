#pragma once

// The window's own widgets (the menu bar, the shell's boxes and menus) in the
// page's colour scheme: the theme's dark variant while the page shows its
// dark scheme, the light one otherwise.
//
// The page says nothing of its scheme to the shell; it shows it by the class
// "dark" on its root element. A watch script of the shell's own reports each
// change of that class.
//
// The variant is laid over the system's theme as a style provider rather
// than through the settings' prefer-dark flag: the web view takes that flag
// as the system's own preference, so a page that follows the system would
// then follow itself and stay dark.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>

#include "shell/page_watch.h"

namespace quorvell::shell {

class WidgetScheme {
 public:
  WidgetScheme() = default;
  ~WidgetScheme();
  WidgetScheme(const WidgetScheme&) = delete;
  WidgetScheme& operator=(const WidgetScheme&) = delete;

  // Watches the page shown through `content` from its next load on;
  // `shown` hears of each change too.
  void follow(WebKitUserContentManager* content, std::function<void(bool dark)> shown);

  // Lays the theme's dark or light variant over the widgets of the screen.
  void show(bool dark);

 private:
  void lay_variant();

  std::function<void(bool dark)> shown_;
  std::optional<bool> dark_;
  GtkCssProvider* laid_ = nullptr;  // the theme's own provider, kept by GTK
  gulong theme_changed_ = 0;
  // Last, so that it is gone first: no report reaches a scheme half gone.
  PageWatch watch_;
};

}  // namespace quorvell::shell
