#pragma once

// Everything the shell runs with, compiled in: identity, the window, the
// package information, the update settings, the permission grant and the
// embedded page.

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.h"
#include "shell/permissions.h"
#include "update/semantic_version.h"

namespace quorvell::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the page data directory
};

struct WindowConfig {
  std::string label;
  std::string url;  // within the embedded files
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool center = false;
  bool zoom_hotkeys_enabled = false;
  bool drag_drop_enabled = true;  // the shell takes files dropped on the window
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
  std::string windows_install_mode;
};

struct PackageInfo {
  std::string name;
  update::SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ApplicationContext {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::vector<std::string> package_icons;
  UpdaterSettings updater;
  PackageInfo package;
  std::span<const unsigned char> default_window_icon_rgba;  // 32 × 32, 8-bit RGBA, rows from the top
  PermissionAuthority permissions;
  std::unique_ptr<AssetTable> assets;
};

// Generated from manifest/: builds the context once, taking the page in.
// Throws ContextBuildError when a text fixed at build time does not parse.
ApplicationContext build_application_context(AssetTable assets);

// The context could not be built; the context thread reports it and ends the
// process.
struct ContextBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws ContextBuildError carrying `what`. Called by the generated code.
[[noreturn]] void fatal_context_error(std::string_view what);

}  // namespace quorvell::shell
