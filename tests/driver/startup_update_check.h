#pragma once

// The page's start-up update check would ask the real update server and
// report its outcome in a box that takes the keyboard. Pages driven by tests
// and benchmarks start with it switched off, unless they stored settings of
// their own. Call before the event loop runs, so that the script is in place
// for the first document.

#include <webkit2/webkit2.h>

namespace quorvell::testing {

inline void switch_off_startup_update_check(WebKitWebView* view) {
  constexpr const char* script = R"JS(
    if (localStorage.getItem('quorvell.appSettings.v1') === null) {
      localStorage.setItem('quorvell.appSettings.v1', JSON.stringify({ checkUpdatesOnStartup: false }));
    })JS";
  g_autoptr(WebKitUserScript) settings = webkit_user_script_new(
      script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), settings);
}

}  // namespace quorvell::testing
