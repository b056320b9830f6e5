#pragma once

// Start-up: the services in their order, the command handler, the embedded
// page, the application context built on a thread of its own, and the event
// loop. Every start-up failure is reported on standard error and ends the
// process with exit code 101; every end of the process goes through
// `end_process`.

#include <functional>
#include <pthread.h>

#include "shell/application_context.h"
#include "shell/shell.h"

namespace quorvell {

// The steps that can fail, replaceable so that tests can make them fail.
struct StartupSteps {
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create_thread = pthread_create;
  std::function<shell::ApplicationContext(shell::AssetTable)> build_context = shell::build_application_context;
  const shell::ShellObserver* observer = nullptr;
};

// Runs the program until its window is closed, and gives the exit code the
// page asked for (0 when the window was closed). The shell has released
// everything it made by then.
int run(const StartupSteps& steps = {});

// Ends the process with `exit_code`, after flushing the standard streams.
// The system libraries' exit handlers and destructors do not run: their
// threads (the web view's among them) may still be at work, and nothing they
// hold needs saving.
[[noreturn]] void end_process(int exit_code);

}  // namespace quorvell
