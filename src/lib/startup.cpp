#include "lib/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/os_error.h"
#include "lib/dispatch.h"
#include "lib/memory.h"
#include "shell/services/registered_services.h"

namespace quorvell {

namespace {

constexpr std::size_t context_thread_stack_bytes = 8 * 1024 * 1024;
constexpr std::string_view context_thread_name = "app-context-gen";  // 15 characters: the system's limit

// Where a failure report says start-up failed: making the context, and
// running the application.
constexpr std::string_view context_place = "src/lib:29:14";
constexpr std::string_view run_place = "src/lib:30:10";

// "thread 'THREAD' failed at PLACE:\nTEXT\n", written piece by piece: a
// report of an allocation failure has no memory to be put together in.
void report_failure(std::string_view thread, std::string_view place, const char* text) {
  for (const std::string_view piece :
       {std::string_view("thread '"), thread, std::string_view("' failed at "), place, std::string_view(":\n")}) {
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  }
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

// Every start-up failure ends here.
[[noreturn]] void fail_startup(std::string_view thread, std::string_view place, const std::string& text) {
  report_failure(thread, place, text.c_str());
  end_process(101);
}

struct ContextJob {
  const StartupSteps* steps;
  shell::AssetTable assets;
  std::optional<shell::ApplicationContext> context;
};

void* build_context_on_thread(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), context_thread_name.data());
  try {
    job.context.emplace(job.steps->build_context(std::move(job.assets)));
  } catch (const std::exception& error) {
    // Reported at once, while the exception still holds its text.
    report_failure(context_thread_name, context_place, error.what());
  }
  return nullptr;
}

}  // namespace

void end_process(int exit_code) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // _exit skips the leak check that would run at exit.
  __lsan_do_leak_check();
#endif
  _exit(exit_code);
}

int run(const StartupSteps& steps) {
  keep_freed_memory_for_reuse();

  shell::ShellBuilder builder;
  for (std::unique_ptr<shell::Service>& service : shell::registered_services()) {
    builder.register_service(std::move(service));
  }
  builder.set_command_handler(dispatch_command);

  ContextJob job{&steps, shell::embedded_assets(), std::nullopt};

  // The context is built on a thread with a fixed 8 MiB stack, whatever the
  // main thread's stack is.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_thread_stack_bytes);
  pthread_t thread;
  const int created = steps.create_thread(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    fail_startup("main", context_place, "unable to create thread with 8MiB stack: " + os_error_text(created));
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    end_process(101);
  }

  const std::expected<int, std::string> ran = std::move(builder).run(std::move(*job.context), steps.observer);
  if (!ran) fail_startup("main", run_place, "error while running the application: " + ran.error());
  return *ran;
}

}  // namespace quorvell
