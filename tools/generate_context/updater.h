#pragma once

// manifest/updater.json with the deployment's endpoint and public key file,
// both checked.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvell::tools {

struct Updater {
  std::string endpoint;
  std::string pubkey;  // Base64 of the key file
  std::string install_mode;
};

Updater read_updater(const std::filesystem::path& dir, const std::string& endpoint,
                     const std::filesystem::path& pubkey_file);

}  // namespace quorvell::tools
