/*
 * Turns a page message into a command call, routes it, and sends the answer back. answer_page_call
 * checks the message's name and parameter type, splits the text with parse_call_message, and hands
 * the call and a Reply to CommandRouter::route. The Reply's sink holds a shared AnsweredCall,
 * which keeps the page's message and its reply-region descriptor alive until send_reply wraps the
 * answer with reply_envelope. send_reply then answers either inline or through the region.
 */
#include "shell/bridge.h"

#include <gio/gunixfdlist.h>
#include <glib.h>

#include <memory>

#include "shell/arguments.h"
#include "shell/glib_owner.h"
#include "shell/page_bridge_protocol.h"
#include "shell/reply_region.h"

namespace quorvell::shell {

std::optional<CommandCall> parse_call_message(std::string_view message, std::string_view window_label) {
  // Only the first line feed splits the text: any later line feed stays in the arguments, and an
  // empty name before it still parses.
  const std::size_t line_end = message.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  return CommandCall{std::string(message.substr(0, line_end)), std::string(message.substr(line_end + 1)),
                     std::string(window_label)};
}

std::string reply_envelope(bool ok, std::string_view json) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string envelope;
  // The reserve allows about an eighth more for escapes, plus the prefix and closing brace; text
  // that needs more only costs a reallocation.
  envelope.reserve(json.size() + json.size() / 8 + 24);
  envelope.append(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)");
  const auto escape = [&](char32_t unit) {
    envelope.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) envelope.push_back(hex[(unit >> shift) & 0xF]);
  };
  for (std::size_t i = 0; i < json.size();) {
    const auto byte = static_cast<unsigned char>(json[i]);
    if (byte < 0x80) {
      // Runs of ASCII go over in one piece.
      std::size_t end = i + 1;
      while (end < json.size() && static_cast<unsigned char>(json[end]) < 0x80) ++end;
      envelope.append(json, i, end - i);
      i = end;
      continue;
    }
    // Non-ASCII appears only inside JSON strings, where an escape means the same.
    const std::size_t length = static_cast<std::size_t>(g_utf8_skip[byte]);
    // g_utf8_skip gives the sequence length from the lead byte; a sequence that is invalid or cut
    // off by the end becomes U+FFFD and advances one byte, so the next byte is read afresh.
    gunichar c = i + length <= json.size() ? g_utf8_get_char_validated(json.data() + i, static_cast<gssize>(length))
                                           : static_cast<gunichar>(-1);
    const bool valid = c < 0x110000;
    if (!valid) c = 0xFFFD;
    if (c >= 0x10000) {
      escape(0xD800 + ((c - 0x10000) >> 10));
      escape(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      escape(c);
    }
    i += valid ? length : 1;
  }
  envelope.push_back('}');
  return envelope;
}

void CommandRouter::route(const CommandCall& call, bool local_content, const Reply& reply) const {
  // The permission check comes first, so no service or handler ever sees a refused command.
  if (!permissions_.allows(call.name, call.window_label, local_content)) {
    reply.fail("Command " + call.name + " not allowed by ACL");
    return;
  }
  // Only a name with a bar goes to the services: the part before the first bar picks every service
  // of that name in turn, with the rest as the command, and a service that returns false lets the
  // next one or the handler try.
  if (const std::size_t bar = call.name.find('|'); bar != std::string::npos) {
    const std::string_view service_name = std::string_view(call.name).substr(0, bar);
    for (const std::unique_ptr<Service>& service : services_) {
      if (service->name() != service_name) continue;
      try {
        if (service->handle(std::string_view(call.name).substr(bar + 1), call, reply)) return;
      } catch (const InvalidArguments& refused) {
        reply.fail(refused.what());
        return;
      }
    }
  }
  if (handler_ && handler_(call, reply)) return;
  reply.fail("Command " + call.name + " not found");
}

namespace {

// The call a reply answers: the page's message, which holds the reply region
// the page handed over (a descriptor of its fd list) as long as it lives.
struct AnsweredCall {
  explicit AnsweredCall(WebKitUserMessage* call) : message(take_reference(call)) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(call);
    // A region is taken only when exactly one descriptor came with the message; it is peeked, so
    // the message's fd list still owns it.
    if (fds && g_unix_fd_list_get_length(fds) == 1) region = g_unix_fd_list_peek_fds(fds, nullptr)[0];
  }

  Owned<WebKitUserMessage, g_object_unref> message;
  int region = -1;
};

// The envelope goes back inline when small, through the call's region when
// large; a large one without a region to take it fails instead.
void send_reply(const AnsweredCall& answered, bool ok, std::string_view json) {
  std::string envelope = reply_envelope(ok, json);
  guint64 shared_length = 0;
  // Above the inline limit, a successful write to the region empties the inline bytes and sends
  // only the length. Otherwise the reply becomes a failure that tells whether the region was
  // missing or the hand-over failed.
  if (envelope.size() > page_bridge::inline_reply_limit) {
    if (answered.region >= 0 && write_reply_region(answered.region, envelope)) {
      shared_length = envelope.size();
      envelope.clear();
    } else {
      envelope = reply_envelope(
          false, json_string(answered.region < 0 ? page_bridge::no_region_failure : page_bridge::hand_over_failure));
    }
  }
  GVariant* inline_bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, envelope.data(), envelope.size(), 1);
  GVariant* answer = g_variant_new("(t@ay)", shared_length, inline_bytes);
  webkit_user_message_send_reply(answered.message.get(), webkit_user_message_new(page_bridge::invoke_message, answer));
}

}  // namespace

bool answer_page_call(WebKitUserMessage* message, const CommandRouter& router, std::string_view window_label,
                      bool local_content) {
  if (g_strcmp0(webkit_user_message_get_name(message), page_bridge::invoke_message) != 0) return false;
  // Sharing the AnsweredCall lets an asynchronous service answer after this function has returned.
  auto answered = std::make_shared<const AnsweredCall>(message);
  const Reply reply([answered](bool ok, std::string json) { send_reply(*answered, ok, json); });

  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_bridge::invoke_parameters))) {
    reply.fail("the call must be a text");
    return true;
  }
  gboolean transport_form = FALSE;
  g_autoptr(GVariant) call_text = nullptr;
  g_variant_get(parameters, "(b@ay)", &transport_form, &call_text);
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_variant_get_fixed_array(call_text, &size, 1));
  std::optional<CommandCall> call = parse_call_message(std::string_view(text, size), window_label);
  if (!call) {
    reply.fail("the call has no command name");
    return true;
  }
  call->reply_form = transport_form ? page_bridge::ReplyForm::transport : page_bridge::ReplyForm::plain;
  router.route(*call, local_content, reply);
  return true;
}

}  // namespace quorvell::shell
