/*
 * Installs a user script that runs at the start of each top-frame document and watches the whole
 * DOM until #root gains its first child. It then stamps page-clock times into a property the page
 * cannot replace. The script only observes and changes nothing in the page.
 */
#include "render_marker.h"

namespace quorvell::testing {

void add_render_marker(WebKitWebView* view) {
  constexpr const char* script = R"JS((() => {
    const mark = { rendered: null, painted: null };
    Object.defineProperty(window, '__benchRender', { value: mark });
    const observer = new MutationObserver(() => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0) {
        mark.rendered = performance.now();
        observer.disconnect();
        // Runs as the next frame is drawn; the one after that has it on screen.
        requestAnimationFrame(() => requestAnimationFrame(() => { mark.painted = performance.now(); }));
      }
    });
    observer.observe(document, { childList: true, subtree: true });
  })();)JS";
  WebKitUserScript* marker = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), marker);
  // Once the script is added, the content manager holds it, so this function gives up its own
  // reference.
  webkit_user_script_unref(marker);
}

}  // namespace quorvell::testing
