#include "lib/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "lib/dispatch.h"
#include "lib/memory.h"
#include "shell/services/registered_services.h"

namespace quorvell {

namespace {

constexpr std::size_t context_thread_stack_bytes = 8 * 1024 * 1024;
constexpr const char* context_thread_name = "app-context-gen";  // 15 characters: the system's limit

[[noreturn]] void fail_startup(const char* thread, const char* place, const std::string& text) {
  std::fprintf(stderr, "thread '%s' failed at %s:\n%s\n", thread, place, text.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

std::string system_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

struct ContextJob {
  const StartupSteps* steps;
  shell::AssetTable assets;
  std::optional<shell::ApplicationContext> context;
};

void* build_context_on_thread(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), context_thread_name);
  try {
    job.context.emplace(job.steps->build_context(std::move(job.assets)));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "thread '%s' failed at src/lib:29:14:\n%s\n", context_thread_name, error.what());
  }
  return nullptr;
}

}  // namespace

void run(const StartupSteps& steps) {
  keep_freed_memory_for_reuse();

  shell::ShellBuilder builder;
  builder.register_service(shell::make_fs_service());
  builder.register_service(shell::make_dialog_service());
  builder.register_service(shell::make_opener_service(/*open_links_on_click=*/true));
  builder.register_service(shell::make_process_service());
  builder.register_service(shell::make_updater_service());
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
    fail_startup("main", "src/lib:29:14", "unable to create thread with 8MiB stack: " + system_error(created));
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("the generated application context failed during its creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }

  if (auto ran = std::move(builder).run(std::move(*job.context), steps.observer); !ran) {
    fail_startup("main", "src/lib:30:10", "error while running the application: " + ran.error());
  }
}

}  // namespace quorvell
