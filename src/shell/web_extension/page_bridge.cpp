// The page side of the bridge, loaded by every web process of the shell's
// web context. It gives the app's main frame its invoke function and marker
// and carries calls to the shell as user messages; replies come back in the
// message or, when large, through a reply region of this process.
//
// Only the main frame of a document on the app origin gets the bridge. The
// shell checks every call again (window, web view, page), since this process
// renders content and is the less trusted side.

#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_origin.h"
#include "shell/glib_owner.h"
#include "shell/page_bridge_protocol.h"
#include "shell/reply_region.h"

namespace quorvell::shell {
namespace {

// Called with the native `send(text, transportForm, resolve, reject)`;
// defines the page's marker and its invoke functions. Every argument goes
// over as JSON text, which also keeps object key order. A lone surrogate
// (half of a pair cut by an edit) would make the text JSON no reader
// accepts: it goes over as U+FFFD. `invokeTransport` asks for the reply in
// the command's transport form (ReplyForm in page_bridge_protocol.h).
constexpr char bridge_script[] = R"JS((send) => {
  const wellFormed = (key, value) => (typeof value === "string" ? value.toWellFormed() : value);
  const channels = new Map();
  let nextChannel = 1;
  const call = (cmd, args, transportForm) => {
    let text;
    try {
      text = String(cmd) + "\n" + JSON.stringify(args === undefined ? {} : args, wellFormed);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return new Promise((resolve, reject) => send(text, transportForm, resolve, reject)).then((reply) => {
      const envelope = JSON.parse(reply);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  };
  const ipc = Object.freeze({
    invoke: (cmd, args) => call(cmd, args, false),
    invokeTransport: (cmd, args) => call(cmd, args, true),
    channel(callback) {
      const id = nextChannel++;
      channels.set(id, callback);
      return { __channel__: id };
    },
    deliver(id, payload) {
      const callback = channels.get(id);
      if (callback) callback(payload);
    },
    release(id) {
      channels.delete(id);
    },
  });
  const readOnly = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "__QUORVELL_IPC__", readOnly(ipc));
  Object.defineProperty(window, "__QUORVELL_HOST__", readOnly(true));
})JS";

// The process's reply regions: a few, each kept for reuse by later calls, so
// that its pages are filled once. A call finds none free only in a burst;
// it then goes without, and only a large reply to it fails.
class RegionPool {
 public:
  // The index of a free region, or none when all are taken or the system
  // gives no new one.
  std::optional<std::size_t> acquire() {
    for (std::size_t i = 0; i < regions_.size(); ++i) {
      if (!regions_[i].busy) {
        regions_[i].busy = true;
        return i;
      }
    }
    if (regions_.size() == page_bridge::region_pool_size) return std::nullopt;
    const int fd = create_reply_region();
    if (fd < 0) return std::nullopt;
    regions_.push_back({fd, true});
    return regions_.size() - 1;
  }
  void release(std::size_t index) { regions_[index].busy = false; }
  int fd(std::size_t index) const { return regions_[index].fd; }

 private:
  struct Region {
    int fd;
    bool busy;
  };
  std::vector<Region> regions_;
};

RegionPool& regions() {
  static RegionPool pool;
  return pool;
}

// One call in flight: the page's promise functions and the region its reply
// may come back in.
struct PendingCall {
  PendingCall(JSCValue* resolve_function, JSCValue* reject_function, std::optional<std::size_t> region_index)
      : resolve(take_reference(resolve_function)), reject(take_reference(reject_function)), region(region_index) {}
  ~PendingCall() {
    if (region) regions().release(*region);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  void settle(GBytes* envelope) const {
    g_autoptr(JSCValue) text = jsc_value_new_string_from_bytes(jsc_value_get_context(resolve.get()), envelope);
    g_autoptr(JSCValue) returned = jsc_value_function_call(resolve.get(), JSC_TYPE_VALUE, text, G_TYPE_NONE);
  }
  void refuse(const std::string& reason) const {
    g_autoptr(JSCValue) returned = jsc_value_function_call(reject.get(), G_TYPE_STRING, reason.c_str(), G_TYPE_NONE);
  }

  Owned<JSCValue, g_object_unref> resolve;
  Owned<JSCValue, g_object_unref> reject;
  std::optional<std::size_t> region;
};

// The envelope of a reply: inline, or the first bytes of the call's region;
// none when it cannot be read. The caller owns it.
GBytes* reply_envelope(WebKitUserMessage* reply, const PendingCall& call) {
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_bridge::reply_parameters))) return nullptr;
  guint64 length = 0;
  g_autoptr(GVariant) inline_bytes = nullptr;
  g_variant_get(parameters, "(t@ay)", &length, &inline_bytes);
  if (length == 0) return g_variant_get_data_as_bytes(inline_bytes);
  if (!call.region) return nullptr;
  std::optional<MappedReply> mapped = MappedReply::map(regions().fd(*call.region), length);
  if (!mapped) return nullptr;
  auto* kept = new MappedReply(std::move(*mapped));
  return g_bytes_new_with_free_func(
      kept->bytes().data(), kept->bytes().size(), [](gpointer data) { delete static_cast<MappedReply*>(data); }, kept);
}

void reply_arrived(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    call->refuse(std::string("the shell did not answer: ") + (error ? error->message : "no reply"));
    return;
  }
  g_autoptr(GBytes) envelope = reply_envelope(reply, *call);
  if (!envelope) {
    call->refuse("the shell's reply could not be read");
    return;
  }
  call->settle(envelope);  // copies the text into the page's heap
}

void send_call(JSCValue* text, gboolean transport_form, JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(data);
  auto call = std::make_unique<PendingCall>(resolve, reject, regions().acquire());
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(text);
  // Floating: the message takes it.
  GVariant* parameters =
      g_variant_new("(b@ay)", transport_form, g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  if (call->region) g_unix_fd_list_append(fds, regions().fd(*call->region), nullptr);
  // Floating as well: sending it sinks it.
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(page_bridge::invoke_message, parameters, fds);
  webkit_web_page_send_message_to_view(page, message, nullptr, reply_arrived, call.release());
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || !uri || !is_app_uri(uri)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) install = jsc_context_evaluate(context, bridge_script, -1);
  g_autoptr(JSCValue) send = jsc_value_new_function(context, nullptr, G_CALLBACK(send_call), page, nullptr, G_TYPE_NONE,
                                                    4, JSC_TYPE_VALUE, G_TYPE_BOOLEAN, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  g_autoptr(JSCValue) installed = jsc_value_function_call(install, JSC_TYPE_VALUE, send, G_TYPE_NONE);
}

}  // namespace
}  // namespace quorvell::shell

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(quorvell::shell::window_object_cleared), nullptr);
}
