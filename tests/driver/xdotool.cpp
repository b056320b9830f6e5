#include "xdotool.h"

#include <signal.h>

#include <glib.h>

#include "page_call.h"

namespace quorvell::testing {

std::optional<std::string> run_xdotool(std::vector<std::string> arguments, int timeout_ms) {
  arguments.insert(arguments.begin(), "xdotool");
  const std::string what = arguments.size() > 1 ? "xdotool " + arguments[1] : "xdotool";
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                     &pid, &error)) {
    return "cannot start xdotool: " + std::string(error->message);
  }
  struct Exit {
    bool done = false;
    int status = 0;
  } exit;
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto& out = *static_cast<Exit*>(data);
        out.status = status;
        out.done = true;
        g_spawn_close_pid(child);
      },
      &exit);
  if (!spin_until([&] { return exit.done; }, timeout_ms)) {
    kill(pid, SIGKILL);
    while (!exit.done) g_main_context_iteration(nullptr, TRUE);  // the watch still refers to `exit`
    return what + " did not end";
  }
  if (!g_spawn_check_wait_status(exit.status, nullptr)) return what + " failed";
  return std::nullopt;
}

}  // namespace quorvell::testing
