#pragma once

// What a service may use of the running shell once the window exists.

#include <cstdint>
#include <string_view>

#include <webkit2/webkit2.h>

namespace quorvell::shell {

class FileScope;

class ShellRuntime {
 public:
  virtual GtkWindow* window() const = 0;
  virtual WebKitWebView* web_view() const = 0;
  // The window's vertical box: a menu bar goes at its start, above the web view.
  virtual GtkBox* layout() const = 0;
  // Sends a JSON payload to the page's channel `id` (its
  // window.__QUORVELL_IPC__.deliver), in the app's own main frame only.
  virtual void deliver_to_channel(std::uint64_t id, std::string_view payload_json) = 0;
  // The page forgets its channel `id`: nothing is delivered to it any more.
  virtual void release_channel(std::uint64_t id) = 0;
  // Ends the event loop; the process then exits with `exit_code`.
  virtual void quit(int exit_code) = 0;
  // The paths the page may read and write: shared by the file-access and
  // dialog services.
  virtual FileScope& file_scope() = 0;

 protected:
  ~ShellRuntime() = default;
};

}  // namespace quorvell::shell
