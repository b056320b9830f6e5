/*
 * Starts xdotool as a child process and waits on a GLib main context until it ends or a deadline
 * passes, whichever comes first. Which context is iterated decides whether the program's own
 * events are dispatched in the meantime. A late child is killed and then still waited for. The
 * answer is empty on success, or else a short text naming the subcommand.
 */
#include "xdotool.h"

#include <signal.h>

#include <glib.h>

namespace quorvell::testing {

std::optional<std::string> run_xdotool(std::vector<std::string> arguments, EventLoop loop, int timeout_ms) {
  arguments.insert(arguments.begin(), "xdotool");
  // With the arguments {"key", "ctrl+s"} the messages name "xdotool key".
  const std::string what = arguments.size() > 1 ? "xdotool " + arguments[1] : "xdotool";
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                     &error)) {
    return "cannot start xdotool: " + std::string(error->message);
  }

  // The end of xdotool and the deadline are watched on the program's own
  // context when its loop runs meanwhile, else on one of their own.
  g_autoptr(GMainContext) own = loop == EventLoop::Runs ? nullptr : g_main_context_new();
  GMainContext* context = own ? own : g_main_context_default();
  struct Wait {
    bool ended = false;
    bool late = false;
    int status = 0;
  } wait;
  g_autoptr(GSource) exit_watch = g_child_watch_source_new(pid);
  g_source_set_callback(exit_watch, G_SOURCE_FUNC(+[](GPid child, gint status, gpointer data) {
                          auto& out = *static_cast<Wait*>(data);
                          out.status = status;
                          out.ended = true;
                          g_spawn_close_pid(child);
                        }),
                        &wait, nullptr);
  g_source_attach(exit_watch, context);
  g_autoptr(GSource) deadline = g_timeout_source_new(static_cast<guint>(timeout_ms));
  g_source_set_callback(
      deadline,
      [](gpointer data) {
        static_cast<Wait*>(data)->late = true;
        return G_SOURCE_REMOVE;
      },
      &wait, nullptr);
  g_source_attach(deadline, context);

  while (!wait.ended && !wait.late) g_main_context_iteration(context, TRUE);
  if (!wait.ended) {
    kill(pid, SIGKILL);
    while (!wait.ended) g_main_context_iteration(context, TRUE);  // the watch still refers to `wait`
  }
  // The deadline callback points at the local `wait`, so its source is taken off the context
  // before this function returns.
  g_source_destroy(deadline);
  // Lateness is tested first, because a killed child's status reports the signal and not xdotool's
  // own outcome.
  if (wait.late) return what + " did not end";
  if (!g_spawn_check_wait_status(wait.status, nullptr)) return what + " failed";
  return std::nullopt;
}

}  // namespace quorvell::testing
