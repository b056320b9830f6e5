/*
 * Runs a script of the shell's own in a separate script world, and hands each value the script
 * posts to a callback. start holds a reference to the content manager, connects the handler's
 * detailed signal with the stored callback as its data, and registers the handler in that world.
 * It then adds the script, which starts with each top-frame load under the app origin. The
 * destructor undoes the connection and registration only if start ran.
 */
#include "shell/page_watch.h"

#include <utility>

#include "shell/app_origin.h"

namespace quorvell::shell {

namespace {

constexpr char watch_world[] = "quorvell-shell";

void message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  (*static_cast<std::function<void(JSCValue*)>*>(data))(webkit_javascript_result_get_js_value(result));
}

}  // namespace

PageWatch::~PageWatch() {
  if (!content_) return;
  g_signal_handler_disconnect(content_.get(), message_signal_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_.get(), handler_.c_str(), watch_world);
}

void PageWatch::start(WebKitUserContentManager* content, const std::string& handler, const char* script,
                      std::function<void(JSCValue*)> heard) {
  content_ = take_reference(content);
  handler_ = handler;
  heard_ = std::move(heard);
  const std::string signal = "script-message-received::" + handler_;
  // The signal data is the address of heard_, so this object must not move while connected;
  // copying is deleted.
  message_signal_ = g_signal_connect(content, signal.c_str(), G_CALLBACK(message_received), &heard_);
  webkit_user_content_manager_register_script_message_handler_in_world(content, handler_.c_str(), watch_world);
  const std::string allow = std::string(app_origin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  g_autoptr(WebKitUserScript) user_script =
      webkit_user_script_new_for_world(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, watch_world, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
}

}  // namespace quorvell::shell
