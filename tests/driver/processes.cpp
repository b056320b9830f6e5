/*
 * Reads every process from /proc and follows parent links down from a root to find its
 * descendants. Each call takes a fresh snapshot, so a process that starts or ends in between may
 * or may not be seen. Entries whose stat file cannot be read are skipped.
 */
#include "processes.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace quorvell::testing {

namespace {

struct Process {
  pid_t pid;
  pid_t parent;
  std::string name;
};

// Every process /proc shows now, by process id.
std::vector<Process> all_processes() {
  std::vector<Process> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // The parent id starts four characters after the last ')', past a space, the state letter and
    // another space. For "42 (a b) S 7 ..." stoi reads 7 and stops at the next space.
    processes.push_back({std::stoi(pid), std::stoi(line.substr(close + 4)), line.substr(open + 1, close - open - 1)});
  }
  std::ranges::sort(processes, {}, &Process::pid);
  return processes;
}

// The members of `processes` that descend from `root`, `root` first.
std::vector<const Process*> tree_in(const std::vector<Process>& processes, pid_t root = getpid()) {
  const auto self = std::ranges::find(processes, root, &Process::pid);
  if (self == processes.end()) return {};
  std::vector<const Process*> tree{&*self};
  // This walks the tree breadth first. It uses an index rather than an iterator because the vector
  // grows while it is read. Since the list is sorted, the children found at each step come in pid
  // order.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const Process& process : processes) {
      if (process.parent == tree[i]->pid) tree.push_back(&process);
    }
  }
  return tree;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> pids;
  for (const Process* process : tree_in(all_processes(), root)) pids.push_back(process->pid);
  return pids;
}

std::vector<pid_t> descendants_named(std::string_view name) {
  const std::vector<Process> processes = all_processes();
  std::vector<pid_t> found;
  for (const Process* process : tree_in(processes)) {
    // The process itself is the root of the tree, so it is left out here by its pid.
    if (process->pid != getpid() && process->name.starts_with(name)) found.push_back(process->pid);
  }
  std::ranges::sort(found);
  return found;
}

}  // namespace quorvell::testing
