#include "shell/file_scope.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quorvell::shell {

namespace {

// More links than this on one path is a loop, as the kernel counts them.
constexpr int max_symlinks = 40;

// Puts the components of `path` on `pending` so that the first one is taken
// first (`pending` is a stack).
void push_components(std::vector<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string child_of(const std::string& dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

// The absolute path with ".", ".." and every symbolic link resolved, walking
// one component at a time (each link's target is walked in turn, so a
// dangling link is followed to where it points, not taken as a new file).
// From the first component that does not exist on, the rest is appended as
// it is: a ".." there would climb out of a directory that does not exist, so
// the path is refused.
std::optional<std::string> canonical(std::string_view path) {
  if (!is_absolute(path)) return std::nullopt;
  std::vector<std::string> pending;
  push_components(pending, path);
  std::string resolved = "/";
  bool missing = false;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      if (missing) return std::nullopt;
      resolved = parent_of(resolved);  // `resolved` has no links: its parent is lexical
      continue;
    }
    std::string next = child_of(resolved, part);
    if (missing) {
      resolved = std::move(next);
      continue;
    }
    struct stat info;
    if (lstat(next.c_str(), &info) != 0) {
      // Not there, under a file, or not searchable: the operation on the path
      // fails on its own with the system's error, from this same place.
      if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return std::nullopt;
      missing = true;
      resolved = std::move(next);
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      resolved = std::move(next);
      continue;
    }
    if (++links > max_symlinks) return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(next.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() == '/') resolved = "/";
    push_components(pending, target);
  }
  return resolved;
}

bool is_below(const std::string& path, const std::string& dir) {
  if (dir == "/") return path.size() > 1;
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

// What "**" matches below `dir`: any path under it whose components are not
// hidden, as a shell's glob reads them. Hidden files and directories hold
// what runs at login (~/.bashrc, ~/.config/autostart): the page reaches them
// only when the user picked them.
bool is_visible_below(const std::string& path, const std::string& dir) {
  if (!is_below(path, dir)) return false;
  const std::string_view rest = std::string_view(path).substr(dir == "/" ? 0 : dir.size());
  return rest.find("/.") == std::string_view::npos;
}

// The path with ".", ".." and repeated slashes taken out, links left as they
// are: what a dialog's path and the page's copy of it have in common.
std::string lexical(const std::string& path) {
  g_autofree gchar* normal = g_canonicalize_filename(path.c_str(), nullptr);
  return normal;
}

}  // namespace

bool PickedFile::still_there(FileIdentity directory_now, std::optional<FileIdentity> entry_now) const {
  return directory_now == directory && (!entry_now || entry_now == file);
}

FileScope::FileScope(std::vector<std::string> patterns, std::string home)
    : patterns_(std::move(patterns)), home_(std::move(home)) {
  if (canonical(home_) == "/") {
    g_message("the home directory %s is the whole disk: the page reaches only the files picked in a dialog",
              home_.c_str());
  }
}

std::optional<FileAccess> FileScope::resolve(std::string_view path) const {
  if (!is_absolute(path)) return std::nullopt;
  // The path the user picked goes to the file picked, even when a link has
  // since been put on the way.
  const std::string as_picked = lexical(std::string(path));
  for (const PickedFile& picked : picked_) {
    if (picked.picked_as == as_picked) return FileAccess{picked.path, &picked};
  }
  std::optional<std::string> resolved = canonical(path);
  if (!resolved) return std::nullopt;
  for (const PickedFile& picked : picked_) {
    if (picked.path == *resolved) return FileAccess{picked.path, &picked};
  }
  if (within_patterns(*resolved)) return FileAccess{std::move(*resolved)};
  return std::nullopt;
}

bool FileScope::within_patterns(const std::string& resolved) const {
  // Resolved on every call, so that a home reached through a link compares
  // with what the path resolves to.
  const std::optional<std::string> home = canonical(home_);
  for (std::string_view pattern : patterns_) {
    std::string base;
    if (pattern.starts_with("$HOME") && (pattern.size() == 5 || pattern[5] == '/')) {
      // A home that is the whole disk would put every file in reach.
      if (!home || *home == "/") continue;
      pattern.remove_prefix(5);
      base = *home;
    }
    const bool recursive = pattern.ends_with("/**");
    if (recursive) pattern.remove_suffix(3);
    const std::optional<std::string> root = canonical(base + std::string(pattern));
    if (!root) continue;
    if (recursive ? is_visible_below(resolved, *root) : resolved == *root) return true;
  }
  return false;
}

void FileScope::allow_picked(std::string_view path) {
  if (!is_absolute(path)) return;
  std::string as_picked = lexical(std::string(path));
  std::optional<std::string> resolved = canonical(path);
  std::erase_if(picked_, [&](const PickedFile& old) { return old.picked_as == as_picked || old.path == resolved; });
  // Within the patterns the file is allowed by them, whatever it is.
  if (!resolved || within_patterns(*resolved)) return;
  struct stat directory;
  if (stat(parent_of(*resolved).c_str(), &directory) != 0) return;  // nothing could be written there
  struct stat file;
  std::optional<FileIdentity> identity;
  if (lstat(resolved->c_str(), &file) == 0) identity = FileIdentity::of(file);
  picked_.push_back({std::move(as_picked), std::move(*resolved), FileIdentity::of(directory), identity});
}

void FileScope::picked_rewritten(const PickedFile& picked, FileIdentity file) {
  for (PickedFile& entry : picked_) {
    if (&entry == &picked) entry.file = file;
  }
}

}  // namespace quorvell::shell
