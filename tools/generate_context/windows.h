/*
 * Declares read_windows and the window_flags table it walks. Each table entry names a manifest
 * key, the matching WindowConfig field, and a pointer to that bool member.
 */
#pragma once

// manifest/window.json: the windows, each with the shell's defaults for what
// it leaves out.

#include <filesystem>
#include <string>
#include <vector>

#include "shell/application_context.h"

namespace quorvell::tools {

// The window's on/off settings: the manifest's key, the field it sets.
struct WindowFlag {
  const char* key;
  // The C++ field's name, in snake_case where the key is camelCase; read_windows uses only key and
  // member.
  const char* field;
  // A pointer to member, applied to a WindowConfig to set the flag in place.
  bool shell::WindowConfig::*member;
};
// The fourteen keys here must match the flag keys in read_windows' only_keys list, or a key would
// be rejected there or never read.
inline constexpr WindowFlag window_flags[] = {
    {"resizable", "resizable", &shell::WindowConfig::resizable},
    {"maximizable", "maximizable", &shell::WindowConfig::maximizable},
    {"minimizable", "minimizable", &shell::WindowConfig::minimizable},
    {"closable", "closable", &shell::WindowConfig::closable},
    {"decorations", "decorations", &shell::WindowConfig::decorations},
    {"visible", "visible", &shell::WindowConfig::visible},
    {"focus", "focus", &shell::WindowConfig::focus},
    {"fullscreen", "fullscreen", &shell::WindowConfig::fullscreen},
    {"maximized", "maximized", &shell::WindowConfig::maximized},
    {"alwaysOnTop", "always_on_top", &shell::WindowConfig::always_on_top},
    {"skipTaskbar", "skip_taskbar", &shell::WindowConfig::skip_taskbar},
    {"center", "center", &shell::WindowConfig::center},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", &shell::WindowConfig::zoom_hotkeys_enabled},
    {"dragDropEnabled", "drag_drop_enabled", &shell::WindowConfig::drag_drop_enabled},
};

// dir is the folder holding window.json; every failure throws ManifestError.
std::vector<shell::WindowConfig> read_windows(const std::filesystem::path& dir);

}  // namespace quorvell::tools
