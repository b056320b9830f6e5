#pragma once

// manifest/grant.json: which commands the page may call from which windows,
// and the file and opener scopes; its stated sizes checked.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/application_context.h"

namespace quorvell::tools {

struct Grant {
  std::vector<std::string> entry_windows;
  bool local_content_only = true;
  std::map<std::string, int> entries_per_command;  // key → number of entries, in key order
  std::vector<std::string> fs_scope, opener_scope;
};

Grant read_grant(const std::filesystem::path& dir, const std::vector<shell::WindowConfig>& windows);

}  // namespace quorvell::tools
