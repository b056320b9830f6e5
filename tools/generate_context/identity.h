#pragma once

// manifest/identity.json: the product's name, version and identifier, and
// its package's description.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvell::tools {

struct Package {
  std::string name, authors, description;
  std::vector<std::string> icons;
};

struct IdentityFile {
  std::string product_name, version, identifier;
  Package package;
};

IdentityFile read_identity(const std::filesystem::path& dir);

}  // namespace quorvell::tools
