#pragma once

// The web view's tooltip goes away when a modal dialog of the page covers
// the element it belongs to.
//
// The web view asks the page for the element under the pointer, and so for
// its tooltip, only when the pointer moves: a dialog that opens while the
// pointer rests (by a key, a menu item, the page itself) would leave the
// tooltip of the element beneath drawn over it. A watch script reports each
// opening of a modal dialog, and the view is then given a motion event where
// the pointer already is, so that it looks again at what lies under it.

#include <webkit2/webkit2.h>

#include "shell/page_watch.h"

namespace quorvell::shell {

class CoveredTooltips {
 public:
  // Watches the pages `view` shows through `content`; the view outlives this.
  void follow(WebKitUserContentManager* content, WebKitWebView* view);

 private:
  WebKitWebView* view_ = nullptr;
  PageWatch watch_;
};

}  // namespace quorvell::shell
