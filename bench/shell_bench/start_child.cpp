#include "start_child.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <optional>

#include "lib/startup.h"
#include "shell/page_bridge_protocol.h"
#include "start_stamps.h"

namespace quorvell::bench {
namespace {

std::optional<StartStamps> stamps;

// The page's first evaluation request, as it reaches the shell: an emission
// hook runs before the shell's own handler, which ends the emission.
gboolean stamp_first_evaluation(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return TRUE;
  auto* message = static_cast<WebKitUserMessage*>(g_value_get_object(&values[1]));
  GVariant* parameters = message ? webkit_user_message_get_parameters(message) : nullptr;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(shell::page_bridge::invoke_parameters))) {
    return TRUE;
  }
  g_autoptr(GVariant) text = g_variant_get_child_value(parameters, 1);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(text, &size, 1));
  constexpr std::string_view evaluate = "evaluate_notebook\n";
  if (size < evaluate.size() || std::memcmp(bytes, evaluate.data(), evaluate.size()) != 0) return TRUE;
  stamps->stamp("evaluation");
  return FALSE;  // once
}

}  // namespace

int run_start_child(gint64 main_entry) {
  stamps.emplace(main_entry);
  quorvell::shell::ShellObserver observer{[](GtkWindow* window, WebKitWebView* view) {
    g_signal_add_emission_hook(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW), 0,
                               stamp_first_evaluation, nullptr, nullptr);
    stamps->watch(window, view);
  }};
  quorvell::StartupSteps steps;
  steps.observer = &observer;
  // The real steps, stamped: splits main -> window into run()'s own set-up,
  // the context build, and GTK plus window and web view creation.
  steps.create_thread = [](pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* data) {
    stamps->stamp("thread");
    return pthread_create(thread, attributes, body, data);
  };
  steps.build_context = [](quorvell::shell::AssetTable assets) {
    quorvell::shell::ApplicationContext context = quorvell::shell::build_application_context(std::move(assets));
    stamps->stamp("context_end");
    return context;
  };
  quorvell::run(steps);
  return 0;
}

}  // namespace quorvell::bench
