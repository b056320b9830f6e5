#include "processes.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quorvell::testing {

std::vector<pid_t> descendants_named(std::string_view name) {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    names[std::stoi(pid)] = line.substr(open + 1, close - open - 1);
    parents[std::stoi(pid)] = std::stoi(line.substr(close + 4));
  }
  std::vector<pid_t> found;
  for (const auto& [pid, comm] : names) {
    if (!comm.starts_with(name)) continue;
    for (pid_t up = parents[pid]; up > 1; up = parents.contains(up) ? parents[up] : 0) {
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

}  // namespace quorvell::testing
