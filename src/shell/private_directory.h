#pragma once

// The page's data and cache directories hold every notebook of the session
// (local storage): only their owner may enter them.

#include <string>

namespace quorvell::shell {

// Creates `path` (and any missing parent) with mode 0700, or takes the group
// and others' rights away from the directory that is there already. A
// failure is logged: the page then runs with what the system gave it.
void make_private_directory(const std::string& path);

}  // namespace quorvell::shell
