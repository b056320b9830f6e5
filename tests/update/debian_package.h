/*
 * Builds a small but real Debian package for tests and returns its bytes. It writes a control file
 * naming the given version into a fresh temporary directory, runs dpkg-deb on that tree, reads the
 * archive back, and removes the directory before either returning the bytes or throwing.
 */
#pragma once

// Real Debian packages for tests, built with dpkg-deb at test time: the
// control file names the given version.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvell::update::testing {

inline std::string debian_package(std::string_view version) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "debian_package.XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so afterwards pattern holds the real directory
  // used as root.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory for a test package");
  const fs::path root = pattern;
  fs::create_directories(root / "tree" / "DEBIAN");
  std::ofstream(root / "tree" / "DEBIAN" / "control")
      << "Package: quorvell\nVersion: " << version
      << "\nArchitecture: amd64\nMaintainer: Tests <tests@quorvell.app>\nDescription: test release\n";
  const std::string command = "dpkg-deb --root-owner-group --build '" + (root / "tree").string() + "' '" +
                              (root / "package.deb").string() + "' >/dev/null";
  const bool built = std::system(command.c_str()) == 0;
  std::ifstream in(root / "package.deb", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The directory is removed before the result is checked, so a failed build leaves nothing
  // behind; an empty read counts as a failure as well.
  fs::remove_all(root);
  if (!built || bytes.empty()) throw std::runtime_error("dpkg-deb could not build a test package");
  return bytes;
}

}  // namespace quorvell::update::testing
