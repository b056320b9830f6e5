// The process service as separate processes: a restart starts the same
// program with the same arguments and ends the first with exit code 0, even
// when the start fails, and once only however often it is asked for; an
// exit ends with the page's code.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string err;
};

struct TemporaryDirectory {
  TemporaryDirectory() {
    gchar* made = g_dir_make_tmp("quorvell-process-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~TemporaryDirectory() { fs::remove_all(path); }
  std::string path;
};

// What the process service wrote: without the line that says the machine
// cannot make the web process sandbox, if it says so.
std::string without_sandbox_notice(const std::string& err) {
  std::string kept;
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = std::min(err.find('\n', start), err.size() - 1);
    const std::string_view line = std::string_view(err).substr(start, end + 1 - start);
    if (line.find("the web process sandbox cannot start here") == std::string_view::npos) kept += line;
    start = end + 1;
  }
  return kept;
}

// Runs `argv` to its end. Standard error is captured only when asked for: a
// relaunched program inherits it and would keep the pipe open.
Outcome run_program(const std::vector<std::string>& argv, const std::string& data_dir, bool capture_error) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "GSETTINGS_BACKEND", "memory", TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", data_dir.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", data_dir.c_str(), TRUE);
  // Xvfb has no accessibility bus, which a sandboxed web process would
  // otherwise warn that it cannot reach.
  env = g_environ_setenv(env, "WEBKIT_A11Y_BUS_ADDRESS", "", TRUE);
  Outcome outcome;
  gchar* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  if (g_spawn_sync(nullptr, args.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                   capture_error ? &err : nullptr, &status, &error)) {
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (err) outcome.err = without_sandbox_notice(err);
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  g_free(err);
  g_strfreev(env);
  return outcome;
}

bool wait_for_file(const std::string& path, int timeout_ms) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  while (!fs::exists(path)) {
    if (g_get_monotonic_time() > deadline) return false;
    g_usleep(50 * 1000);
  }
  return true;
}

std::string file_text(const std::string& path) {
  gchar* contents = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) return "<unreadable>";
  std::string text(contents);
  g_free(contents);
  return text;
}

TEST(ProcessService, RestartStartsTheSameProgramWithTheSameArguments) {
  TemporaryDirectory dir;
  const Outcome first = run_program({STARTUP_PROGRAM, "restart-once", dir.path}, dir.path, false);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_TRUE(fs::exists(dir.path + "/first-run"));
  // Written by the relaunched run as it ends.
  ASSERT_TRUE(wait_for_file(dir.path + "/relaunched", 90000));
  EXPECT_EQ(file_text(dir.path + "/relaunched"), std::string(STARTUP_PROGRAM) + "\nrestart-once\n" + dir.path + "\n");
}

// The programs a run started, once it has ended, are this process's to reap
// (it is their subreaper): all of them are waited for, then counted.
TEST(ProcessService, ABurstOfRestartsStartsOneProgramAndALaterExitChangesNothing) {
  TemporaryDirectory dir;
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const Outcome first = run_program({STARTUP_PROGRAM, "restart-burst", dir.path}, dir.path, false);
  const gint64 deadline = g_get_monotonic_time() + 90 * G_USEC_PER_SEC;
  while (waitpid(-1, nullptr, WNOHANG) >= 0 && g_get_monotonic_time() < deadline) g_usleep(20 * 1000);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  EXPECT_EQ(first.exit_code, 0);
  const auto relaunched = std::ranges::count_if(fs::directory_iterator(dir.path), [](const fs::directory_entry& entry) {
    return entry.path().filename().string().starts_with("relaunched-");
  });
  EXPECT_EQ(relaunched, 1);
}

TEST(ProcessService, RestartEndsTheProcessEvenWhenTheStartFails) {
  TemporaryDirectory dir;
  const std::string copy = dir.path + "/startup_program";
  fs::copy_file(STARTUP_PROGRAM, copy);
  fs::permissions(copy, fs::perms::owner_all);
  const Outcome outcome = run_program({copy, "restart-deleted"}, dir.path, true);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(outcome.err.starts_with("process restart: ")) << outcome.err;
  EXPECT_NE(outcome.err.find("No such file or directory"), std::string::npos) << outcome.err;
}

TEST(ProcessService, ExitEndsWithThePagesCode) {
  TemporaryDirectory dir;
  for (const char* code : {"0", "7"}) {
    SCOPED_TRACE(code);
    const Outcome outcome = run_program({STARTUP_PROGRAM, "exit", code}, dir.path, true);
    EXPECT_EQ(outcome.exit_code, std::stoi(code));
    EXPECT_EQ(outcome.err, "");
  }
}

}  // namespace
