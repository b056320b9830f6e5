#pragma once

// The paths the page may read and write: the grant's scope (the home
// directory and everything under it but hidden files and directories) and
// the files the user picked in an open or save dialog during this run.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvell::shell {

// A file or directory as the system names it, whatever path leads there.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  static FileIdentity of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file the user picked that the patterns do not reach: where it was and
// what was there then, so that a link or another file put in its place later
// is not taken for it.
struct PickedFile {
  std::string picked_as;             // the path the dialog gave, "." and ".." taken out
  std::string path;                  // absolute, its links resolved when picked
  FileIdentity directory;            // the directory it lies in
  std::optional<FileIdentity> file;  // as seen without following a link; none for a new file

  // Whether the directory and what its entry holds now (none: nothing) are
  // still what was picked: the same directory, and the same file or none.
  bool still_there(FileIdentity directory_now, std::optional<FileIdentity> entry_now) const;
};

// Where a call on a path goes.
struct FileAccess {
  std::string path;                    // absolute, its links resolved
  const PickedFile* picked = nullptr;  // the pick that allows it; null when the patterns do
};

class FileScope {
 public:
  // `patterns` as the grant gives them ("$HOME", "$HOME/**"; "**" matches no
  // component that begins with a dot); `home` is the user's home directory.
  // A home that resolves to "/" gives the "$HOME" patterns nothing.
  FileScope(std::vector<std::string> patterns, std::string home);

  // Where `path` goes when it lies within the scope, else none. Relative
  // paths are refused. A picked path goes to the file picked, wherever its
  // links point now; the access is valid until the next pick.
  std::optional<FileAccess> resolve(std::string_view path) const;

  // A path the user picked in a dialog: allowed for the rest of the run. A
  // path picked again is remembered as it is now.
  void allow_picked(std::string_view path);

  // The file picked has been replaced by this program's own write.
  void picked_rewritten(const PickedFile& picked, FileIdentity file);

 private:
  bool within_patterns(const std::string& resolved) const;

  std::vector<std::string> patterns_;
  std::string home_;
  std::vector<PickedFile> picked_;
};

}  // namespace quorvell::shell
