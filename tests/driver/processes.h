#pragma once

// The processes this one started, looked for among all its descendants:
// WebKit may start its processes through a sandbox launcher.

#include <sys/types.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace quorvell::testing {

// `root` and every process it started, at any depth; `root` first.
std::vector<pid_t> process_tree(pid_t root = getpid());

// The descendants of this process whose name (as /proc gives it, at most 15
// characters) begins with `name`.
std::vector<pid_t> descendants_named(std::string_view name);

}  // namespace quorvell::testing
