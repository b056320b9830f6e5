#pragma once

// The directory the web processes load the page bridge from. WebKit loads
// every module in it, so it must hold ours and no other: a stray module
// there would run inside the page's process.

#include <expected>
#include <string>

namespace quorvell::shell {

// Nothing when `directory` holds the page bridge and no other module; else
// why the program cannot start with it.
std::expected<void, std::string> check_extension_directory(const std::string& directory);

}  // namespace quorvell::shell
