// The real start-up with one step replaced, for the start-up tests:
//   thread-fails   the context thread cannot be created
//   context-fails  building the application context fails
//   context-out-of-memory
//                  building the application context runs out of memory, and
//                  every allocation after it fails too
//   close          a normal run whose window is closed once the page is up
//   close-busy     the window is closed while the page keeps calling: small
//                  and large replies in flight, a message box open
//   restart-once DIR
//                  the page asks for a restart; the run started again (DIR
//                  holds "first-run" by then) closes its window and writes
//                  its arguments, one a line, to DIR/relaunched
//   restart-burst DIR
//                  the page asks for 400 restarts and then an exit with code
//                  7; each run started again writes DIR/relaunched-PID and
//                  ends at once
//   restart-deleted
//                  deletes its own executable, then the page asks for a restart
//   exit CODE      the page asks to exit with CODE
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "lib/startup.h"

namespace {

// Once set, no allocation of the program's C++ code succeeds, as when the
// system has no memory left.
std::atomic<bool> memory_exhausted = false;

void* allocate(std::size_t size) {
  if (memory_exhausted.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Every form the program's code allocates with comes here, and every release
// goes back to the same allocator.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return memory_exhausted.load(std::memory_order_relaxed) ? nullptr : std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  quorvell::StartupSteps steps;
  quorvell::shell::ShellObserver closer{[](GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer target) {
                       if (event == WEBKIT_LOAD_FINISHED) gtk_widget_destroy(GTK_WIDGET(target));
                     }),
                     window);
  }};
  // The page calls without pause; the window closes once replies flow (the
  // page's title changes), with more calls on their way.
  quorvell::shell::ShellObserver busy_closer{[](GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* page, WebKitLoadEvent event, gpointer) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       static constexpr char storm[] = R"JS(
                         const ipc = window.__QUORVELL_IPC__;
                         const large = "1 + 1\n".repeat(20000);
                         ipc.invoke("dialog|message", {message: "open at close"}).catch(() => {});
                         let replies = 0;
                         const loop = async (call) => {
                           for (;;) {
                             await call().catch(() => {});
                             if (++replies === 16) document.title = "busy";
                           }
                         };
                         for (let i = 0; i < 4; ++i) {
                           loop(() => ipc.invoke("app|version"));
                           loop(() => ipc.invoke("evaluate_notebook", {document: large}));
                         }
                       )JS";
                       webkit_web_view_evaluate_javascript(page, storm, -1, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr);
                     }),
                     nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer target) {
                       gtk_widget_destroy(GTK_WIDGET(target));
                     }),
                     window);
  }};
  // Runs `script` in the page once it is up (first deleting the executable
  // when asked to: after start-up, as an update replaces it).
  struct PageCall {
    std::string script;
    bool delete_executable = false;
  } page_call;
  quorvell::shell::ShellObserver caller{[&page_call](GtkWindow*, WebKitWebView* view) {
    g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView* page, WebKitLoadEvent event, gpointer data) {
          if (event != WEBKIT_LOAD_FINISHED) return;
          const auto& call = *static_cast<PageCall*>(data);
          char self[PATH_MAX] = {};
          if (call.delete_executable && (readlink("/proc/self/exe", self, sizeof self - 1) <= 0 || unlink(self) != 0)) {
            std::_Exit(3);
          }
          webkit_web_view_evaluate_javascript(page, call.script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
        }),
        &page_call);
  }};
  const auto call_from_page = [&](const std::string& command, const std::string& arguments) {
    page_call.script = "window.__QUORVELL_IPC__.invoke('" + command + "', " + arguments + ")";
    steps.observer = &caller;
  };
  const std::string dir = argc > 2 ? argv[2] : "";
  if (mode == "restart-once" && g_file_test((dir + "/first-run").c_str(), G_FILE_TEST_EXISTS)) {
    steps.observer = &closer;
    quorvell::run(steps);
    std::string lines;
    for (int i = 0; i < argc; ++i) lines += std::string(argv[i]) + "\n";
    quorvell::end_process(g_file_set_contents((dir + "/relaunched").c_str(), lines.c_str(), -1, nullptr) ? 0 : 3);
  }
  if (mode == "restart-burst" && g_file_test((dir + "/first-run").c_str(), G_FILE_TEST_EXISTS)) {
    const std::string mark = dir + "/relaunched-" + std::to_string(getpid());
    quorvell::end_process(g_file_set_contents(mark.c_str(), "", 0, nullptr) ? 0 : 3);
  }
  if (mode == "restart-burst") {
    if (!g_file_set_contents((dir + "/first-run").c_str(), "", 0, nullptr)) return 3;
    call_from_page("process|restart", "{}");
    page_call.script = "for (let i = 0; i < 400; ++i) " + page_call.script +
                       "; window.__QUORVELL_IPC__.invoke('process|exit', {code: 7})";
  } else if (mode == "restart-once") {
    if (!g_file_set_contents((dir + "/first-run").c_str(), "", 0, nullptr)) return 3;
    call_from_page("process|restart", "{}");
  } else if (mode == "restart-deleted") {
    page_call.delete_executable = true;
    call_from_page("process|restart", "{}");
  } else if (mode == "exit") {
    call_from_page("process|exit", std::string("{\"code\": ") + (argc > 2 ? argv[2] : "null") + "}");
  } else if (mode == "thread-fails") {
    steps.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  } else if (mode == "context-fails") {
    steps.build_context = [](quorvell::shell::AssetTable) -> quorvell::shell::ApplicationContext {
      throw quorvell::shell::ContextBuildError("the version \"0.2\" is not a semantic version");
    };
  } else if (mode == "context-out-of-memory") {
    steps.build_context = [](quorvell::shell::AssetTable assets) -> quorvell::shell::ApplicationContext {
      memory_exhausted = true;
      return quorvell::shell::build_application_context(std::move(assets));
    };
  } else if (mode == "close") {
    steps.observer = &closer;
  } else if (mode == "close-busy") {
    steps.observer = &busy_closer;
  } else {
    return 2;
  }
  quorvell::end_process(quorvell::run(steps));
}
