#include "shell/web_process_sandbox.h"

#include <algorithm>
#include <future>

namespace quorvell::shell {

namespace {

constexpr char bubblewrap[] = "/usr/bin/bwrap";

// The same trial WebKit makes inside containers: bubblewrap with every
// namespace the web process gets.
std::optional<std::string> try_sandbox() {
  if (!g_file_test(bubblewrap, G_FILE_TEST_IS_EXECUTABLE)) return std::string(bubblewrap) + " is missing";
  const char* argv[] = {bubblewrap, "--ro-bind",     "/",    "/",    "--proc", "/proc", "--dev",
                        "/dev",     "--unshare-all", "true", nullptr};
  g_autofree gchar* errors = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                    &errors, &status, &error)) {
    return std::string(error->message);
  }
  g_autoptr(GError) failed = nullptr;
  if (g_spawn_check_wait_status(status, &failed)) return std::nullopt;
  // bubblewrap says why, as in "No permissions to create a new namespace";
  // on one line, as the log gives it.
  std::string why = errors && *g_strstrip(errors) ? errors : failed->message;
  std::ranges::replace(why, '\n', ' ');
  return why;
}

// Made once per process, on a thread of its own: it takes tens of
// milliseconds, which start-up spends on the toolkit meanwhile.
const std::shared_future<std::optional<std::string>>& trial() {
  static const std::shared_future<std::optional<std::string>> result =
      std::async(std::launch::async, try_sandbox).share();
  return result;
}

}  // namespace

void begin_web_process_sandbox_trial() { trial(); }

std::optional<std::string> web_process_sandbox_failure() { return trial().get(); }

void confine_web_processes(WebKitWebContext* context, const std::string& extension_directory) {
  if (const std::optional<std::string> failure = web_process_sandbox_failure()) {
    g_message("the web process sandbox cannot start here, the page runs without it: %s", failure->c_str());
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_add_path_to_sandbox(context, extension_directory.c_str(), TRUE);
}

}  // namespace quorvell::shell
