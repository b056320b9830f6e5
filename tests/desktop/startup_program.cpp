// The real start-up with one step replaced, for the start-up tests:
//   thread-fails   the context thread cannot be created
//   context-fails  building the application context fails
//   close          a normal run whose window is closed once the page is up
#include <cerrno>
#include <string_view>

#include "lib/startup.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  quorvell::StartupSteps steps;
  quorvell::shell::ShellObserver closer{[](GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer target) {
                       if (event == WEBKIT_LOAD_FINISHED) gtk_widget_destroy(GTK_WIDGET(target));
                     }),
                     window);
  }};
  if (mode == "thread-fails") {
    steps.create_thread = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; };
  } else if (mode == "context-fails") {
    steps.build_context = [](quorvell::shell::AssetTable) -> quorvell::shell::ApplicationContext {
      throw quorvell::shell::ContextBuildError("the version \"0.2\" is not a semantic version");
    };
  } else if (mode == "close") {
    steps.observer = &closer;
  } else {
    return 2;
  }
  quorvell::run(steps);
}
