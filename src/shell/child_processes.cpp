#include "shell/child_processes.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvell::shell {

namespace {

// The children of every thread of this process that run one of WebKit's
// helper programs. A program started by the page (a restart) is no helper.
std::vector<pid_t> web_processes() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid = 0; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name.starts_with("WebKit")) found.push_back(pid);
    }
  }
  return found;
}

}  // namespace

void wait_for_web_processes(int timeout_ms) {
  struct Waiting {
    int running = 0;
    bool expired = false;
  } waiting;
  std::vector<guint> sources;
  std::vector<int> descriptors;
  for (const pid_t pid : web_processes()) {
    // Readable once the process has ended, whoever reaps it.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;
    descriptors.push_back(fd);
    ++waiting.running;
    sources.push_back(g_unix_fd_add(
        fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) {
          --static_cast<Waiting*>(data)->running;
          return G_SOURCE_REMOVE;
        },
        &waiting));
  }
  if (waiting.running > 0) {
    const guint deadline = g_timeout_add(
        static_cast<guint>(timeout_ms),
        [](gpointer data) {
          static_cast<Waiting*>(data)->expired = true;
          return G_SOURCE_REMOVE;
        },
        &waiting);
    while (waiting.running > 0 && !waiting.expired) g_main_context_iteration(nullptr, TRUE);
    if (!waiting.expired) g_source_remove(deadline);
    // The ones still running are given up on; their sources go with them.
    for (const guint source : sources) {
      if (GSource* left = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(left);
    }
  }
  for (const int fd : descriptors) close(fd);
}

}  // namespace quorvell::shell
