#include "shell/file_scope.h"

namespace quorvell::shell {

FileScope::FileScope(std::vector<std::string> patterns, std::string home)
    : patterns_(std::move(patterns)), home_(std::move(home)) {}

std::optional<std::string> FileScope::resolve(std::string_view) const { return std::nullopt; }

void FileScope::allow_picked(std::string_view path) { picked_.emplace_back(path); }

}  // namespace quorvell::shell
