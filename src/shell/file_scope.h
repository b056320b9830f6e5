#pragma once

// The paths the page may read and write: the grant's scope (the home
// directory and everything under it but hidden files and directories) and
// the paths the user picked in an open or save dialog during this run.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvell::shell {

class FileScope {
 public:
  // `patterns` as the grant gives them ("$HOME", "$HOME/**"; "**" matches no
  // component that begins with a dot); `home` is the user's home directory.
  // A home that resolves to "/" gives the "$HOME" patterns nothing.
  FileScope(std::vector<std::string> patterns, std::string home);

  // The absolute, normalised form of `path` when it lies within the scope,
  // else none. Relative paths are refused.
  std::optional<std::string> resolve(std::string_view path) const;

  // A path the user picked in a dialog: allowed for the rest of the run.
  void allow_picked(std::string_view path);

 private:
  std::vector<std::string> patterns_;
  std::string home_;
  std::vector<std::string> picked_;
};

}  // namespace quorvell::shell
