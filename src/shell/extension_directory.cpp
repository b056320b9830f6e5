/*
 * Checks a web-extension directory before startup. The page bridge module must be a regular file
 * there, and no other entry may carry the platform's module suffix. Any failure comes back as a
 * sentence naming its cause.
 */
#include "shell/extension_directory.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "shell/page_bridge_protocol.h"

namespace quorvell::shell {

std::expected<void, std::string> check_extension_directory(const std::string& directory) {
  namespace fs = std::filesystem;
  const fs::path bridge = fs::path(directory) / page_bridge::module_file;
  std::error_code error;
  if (!fs::is_regular_file(bridge, error)) return std::unexpected("the page bridge " + bridge.string() + " is missing");
  // What WebKit would load: every name with the module suffix.
  std::vector<std::string> others;
  // A listing error ends the loop and is reported below. Only the name is tested, so a directory
  // whose name ends in the suffix also counts.
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name != page_bridge::module_file && name.ends_with("." G_MODULE_SUFFIX)) others.push_back(name);
  }
  if (error) return std::unexpected("cannot list " + directory + ": " + error.message());
  if (others.empty()) return {};
  // Sorted so that the message names the same entries in the same order on every run.
  std::ranges::sort(others);
  std::string list;
  for (const std::string& name : others) list += (list.empty() ? "" : ", ") + name;
  return std::unexpected("the web-extension directory " + directory +
                         " holds modules other than the page bridge: " + list);
}

}  // namespace quorvell::shell
