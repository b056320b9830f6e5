#include "shell/bridge.h"

#include <glib.h>

#include "shell/arguments.h"

namespace quorvell::shell {

std::optional<CommandCall> parse_call_message(std::string_view message, std::string_view window_label) {
  const std::size_t line_end = message.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  return CommandCall{std::string(message.substr(0, line_end)), std::string(message.substr(line_end + 1)),
                     std::string(window_label)};
}

std::string reply_envelope(bool ok, std::string_view json) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string envelope;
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
  if (!permissions_.allows(call.name, call.window_label, local_content)) {
    reply.fail("Command " + call.name + " not allowed by ACL");
    return;
  }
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

}  // namespace quorvell::shell
