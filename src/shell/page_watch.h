#pragma once

// A script of the shell's own that watches the page and posts what it sees.
// It runs in a script world the page cannot reach, from the start of each
// load of the program's own pages, and posts to a message handler of that
// world only, so the page can neither call it nor post in its name.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/glib_owner.h"

namespace quorvell::shell {

class PageWatch {
 public:
  PageWatch() = default;
  ~PageWatch();
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;

  // Runs `script` in each page shown through `content`; it posts with
  // window.webkit.messageHandlers[`handler`].postMessage(value), and `heard`
  // gets each value.
  void start(WebKitUserContentManager* content, const std::string& handler, const char* script,
             std::function<void(JSCValue*)> heard);

 private:
  Owned<WebKitUserContentManager, g_object_unref> content_;
  std::string handler_;
  std::function<void(JSCValue*)> heard_;
  gulong message_signal_ = 0;
};

}  // namespace quorvell::shell
