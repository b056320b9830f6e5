#pragma once

// The permission grant: which commands the page may call, from which window,
// and the global scopes of the file-access and opener services.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvell::shell {

// A window-label pattern: "*" matches any run of characters, "?" one.
class GlobPattern {
 public:
  explicit GlobPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  bool matches(std::string_view text) const;
  const std::string& text() const { return pattern_; }

 private:
  std::string pattern_;
};

struct GrantEntry {
  std::vector<GlobPattern> windows;
  bool local_content_only = true;
};

struct ScopeGrant {
  std::vector<std::string> allowed;  // fs: paths ("$HOME", "$HOME/**"); opener: URL patterns ("https://*")
};

class PermissionAuthority {
 public:
  PermissionAuthority() = default;
  PermissionAuthority(std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed_commands, ScopeGrant fs,
                      ScopeGrant opener)
      : allowed_commands_(std::move(allowed_commands)), fs_(std::move(fs)), opener_(std::move(opener)) {}

  // The command key ("evaluate_notebook", "dialog|open") is granted to the
  // window with this label, for content of this kind.
  bool allows(std::string_view command, std::string_view window_label, bool local_content) const;

  std::size_t allowed_command_count() const { return allowed_commands_.size(); }
  const std::map<std::string, std::vector<GrantEntry>, std::less<>>& allowed_commands() const {
    return allowed_commands_;
  }
  const ScopeGrant& fs_scope() const { return fs_; }
  const ScopeGrant& opener_scope() const { return opener_; }

 private:
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed_commands_;
  ScopeGrant fs_;
  ScopeGrant opener_;
};

}  // namespace quorvell::shell
