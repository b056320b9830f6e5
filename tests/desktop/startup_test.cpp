// The program's start-up as a separate process: exit codes and what it
// writes when it cannot start.
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/web_process_sandbox.h"

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

Outcome run_program(const std::vector<std::string>& argv, bool with_display = true) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "GSETTINGS_BACKEND", "memory", TRUE);
  gchar* home = g_dir_make_tmp("quorvell-startup-XXXXXX", nullptr);
  env = g_environ_setenv(env, "XDG_DATA_HOME", home, TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", home, TRUE);
  // Xvfb has no accessibility bus, which a sandboxed web process would
  // otherwise warn that it cannot reach.
  env = g_environ_setenv(env, "WEBKIT_A11Y_BUS_ADDRESS", "", TRUE);
  if (!with_display) {
    env = g_environ_unsetenv(env, "DISPLAY");
    env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  }
  Outcome outcome;
  gchar* out = nullptr;
  gchar* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  if (g_spawn_sync(nullptr, args.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = out;
    outcome.err = err;
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  g_free(out);
  g_free(err);
  g_strfreev(env);
  g_free(home);
  return outcome;
}

// The output is read until every process that holds the streams has closed
// them, the web view's helper processes included: whatever they write while
// the program closes, however late, shows here.
// Where the machine cannot make the web process sandbox, the one line that
// says so is all there is.
TEST(Startup, ClosingTheWindowEndsQuietlyWithExitCodeZero) {
  const std::optional<std::string> no_sandbox = quorvell::shell::web_process_sandbox_failure();
  for (const char* mode : {"close", "close-busy"}) {
    SCOPED_TRACE(mode);
    const Outcome outcome = run_program({STARTUP_PROGRAM, mode});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.out, "");
    if (no_sandbox) {
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
      EXPECT_NE(outcome.err.find("the web process sandbox cannot start here, the page runs without it: " + *no_sandbox),
                std::string::npos)
          << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, "");
    }
  }
}

TEST(Startup, NoDisplayIsARunFailure) {
  const Outcome outcome = run_program({QUORVELL_PROGRAM}, /*with_display=*/false);
  EXPECT_EQ(outcome.exit_code, 101);
  EXPECT_NE(outcome.err.find("src/lib:30:10"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("error while running the application: cannot open the display"), std::string::npos)
      << outcome.err;
}

TEST(Startup, ContextThreadThatCannotBeCreated) {
  const Outcome outcome = run_program({STARTUP_PROGRAM, "thread-fails"});
  EXPECT_EQ(outcome.exit_code, 101);
  EXPECT_NE(outcome.err.find("src/lib:29:14"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"),
            std::string::npos)
      << outcome.err;
}

// Both reports, the context thread's and then the main thread's line, and
// exit code 101; an allocation failure too, with no memory left to report in.
TEST(Startup, ContextThatFailsToBuild) {
  struct Case {
    const char* mode;
    const char* thread_text;
  };
  const Case cases[] = {
      {"context-fails", "the version \"0.2\" is not a semantic version"},
      {"context-out-of-memory", "std::bad_alloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome outcome = run_program({STARTUP_PROGRAM, c.mode});
    EXPECT_EQ(outcome.exit_code, 101);
    const std::size_t thread_report =
        outcome.err.find(std::string("thread 'app-context-gen' failed at src/lib:29:14:\n") + c.thread_text + "\n");
    const std::size_t main_line = outcome.err.find("the generated application context failed during its creation\n");
    EXPECT_NE(thread_report, std::string::npos) << outcome.err;
    EXPECT_NE(main_line, std::string::npos) << outcome.err;
    EXPECT_LT(thread_report, main_line);
  }
}

}  // namespace
