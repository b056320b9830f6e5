/*
 * Reads manifest/window.json into one WindowConfig per entry of the windows array, in order. Each
 * entry is checked key by key: label and url are required non-empty strings, labels must be
 * unique, and sizes must be positive finite numbers. The on/off flags are read through the
 * window_flags table from windows.h. Keys left out keep WindowConfig's defaults, and the minimum
 * and maximum bounds are checked against the resulting width and height.
 */
#include "windows.h"

#include <cmath>
#include <optional>
#include <set>

#include "manifest_json.h"

namespace quorvell::tools {

using shell::WindowConfig;

std::vector<WindowConfig> read_windows(const std::filesystem::path& dir) {
  const std::string where = "manifest/window.json";
  const json root = read_json(dir / "window.json");
  only_keys(root, where, {"windows"});
  const json& list = member(root, "windows", where);
  // Because an empty array fails too, at least one window always comes back.
  if (!list.is_array() || list.empty()) fail(where + ".windows", "expected a non-empty array");

  std::vector<WindowConfig> windows;
  std::set<std::string> labels;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = where + ".windows[" + std::to_string(i) + "]";
    const json& record = list[i];
    only_keys(record, at, {"label",          "url",
                           "title",          "width",
                           "height",         "minWidth",
                           "minHeight",      "maxWidth",
                           "maxHeight",      "resizable",
                           "maximizable",    "minimizable",
                           "closable",       "decorations",
                           "visible",        "focus",
                           "fullscreen",     "maximized",
                           "alwaysOnTop",    "skipTaskbar",
                           "center",         "zoomHotkeysEnabled",
                           "dragDropEnabled"});
    // Fields left out keep the shell's defaults, which WindowConfig holds.
    WindowConfig window;
    window.label = string_member(record, "label", at);
    // insert reports false for a label already seen, so a second "main" fails at its own index.
    if (!labels.insert(window.label).second) fail(at + ".label", "\"" + window.label + "\" is used twice");
    window.url = string_member(record, "url", at);
    if (record.contains("title")) window.title = string_member(record, "title", at);

    auto size = [&](const char* key) -> std::optional<double> {
      if (!record.contains(key)) return std::nullopt;
      const json& value = record[key];
      // Zero and negative values fail the > 0 test, and the finite test rejects infinities.
      if (!value.is_number() || !(value.get<double>() > 0) || !std::isfinite(value.get<double>()))
        fail(at + "." + key, "expected a positive number of logical pixels");
      return value.get<double>();
    };
    auto flag = [&](const char* key, bool& field) {
      if (!record.contains(key)) return;
      if (!record[key].is_boolean()) fail(at + "." + key, "expected true or false");
      field = record[key].get<bool>();
    };
    // width and height keep their defaults when absent, while the four bounds become empty
    // optionals.
    if (auto width = size("width")) window.width = *width;
    if (auto height = size("height")) window.height = *height;
    window.min_width = size("minWidth");
    window.min_height = size("minHeight");
    window.max_width = size("maxWidth");
    window.max_height = size("maxHeight");
    // Bounds are compared with the final size, whether given or default: with a width of 600,
    // minWidth 800 fails.
    if ((window.min_width && *window.min_width > window.width) ||
        (window.min_height && *window.min_height > window.height))
      fail(at, "the minimum size is larger than the window");
    if ((window.max_width && *window.max_width < window.width) ||
        (window.max_height && *window.max_height < window.height))
      fail(at, "the maximum size is smaller than the window");
    // Each table entry pairs a manifest key with a pointer to a bool member, so a flag is set in
    // place through window.*member.
    for (const WindowFlag& window_flag : window_flags) flag(window_flag.key, window.*window_flag.member);
    windows.push_back(std::move(window));
  }
  return windows;
}

}  // namespace quorvell::tools
