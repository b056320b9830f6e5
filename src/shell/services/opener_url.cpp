#include "shell/services/opener_url.h"

#include <glib.h>

#include <optional>
#include <string_view>

namespace quorvell::shell {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = g_ascii_tolower(c);
  return result;
}

// A space or a control character (C0, DEL, C1 in UTF-8) can split a URL in
// two, or hide a part of it, on its way through the system's handler.
bool has_hidden_parts(std::string_view url) {
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte <= 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) < 0xa0) return true;
  }
  return false;
}

// The fields of a message to write; a mail program may read others
// ("attach=/etc/passwd") as files to send along.
bool is_message_field(std::string_view name) {
  return name == "to" || name == "cc" || name == "bcc" || name == "subject" || name == "body";
}

// The decoded bytes of a %-encoded part, none when an escape is malformed.
std::optional<std::string> decoded(std::string_view part) {
  const std::string text(part);
  g_autoptr(GBytes) bytes = g_uri_unescape_bytes(text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data ? data : "", size);
}

// A field's value %-encoded again: nothing in it (a "?", ";", "&", "=" or
// "#") can end the field or start another for the handler that reads it.
// (GLib's encoder stops at a NUL byte.)
std::string encoded(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || std::string_view("-._~!$'()*,:@").find(c) != std::string_view::npos) {
      text += c;
    } else {
      text += {'%', hex[byte >> 4], hex[byte & 0xf]};
    }
  }
  return text;
}

// A mail link with only the message fields of its query, each parsed once
// and written out again, and no fragment; none when the query cannot be read.
std::optional<std::string> message_url(GUri* uri) {
  std::string url = std::string("mailto:") + g_uri_get_path(uri);
  std::string_view query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
  char separator = '?';
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const std::size_t equals = std::min(pair.find('='), pair.size());
    const std::optional<std::string> name = decoded(pair.substr(0, equals));
    const std::optional<std::string> value = decoded(pair.substr(std::min(equals + 1, pair.size())));
    if (!name || !value) return std::nullopt;
    const std::string field = lower(*name);
    if (!is_message_field(field)) continue;
    url += separator + field + "=" + encoded(*value);
    separator = '&';
  }
  return url;
}

}  // namespace

std::expected<OpenerScope, std::string> OpenerScope::from_patterns(const std::vector<std::string>& patterns) {
  OpenerScope scope;
  for (const std::string& pattern : patterns) {
    g_autofree gchar* scheme = g_uri_parse_scheme(pattern.c_str());
    if (!scheme) return std::unexpected("opener scope pattern without a scheme: " + pattern);
    const std::string name = lower(scheme);
    scope.rules_.push_back({name, GlobPattern(name + pattern.substr(name.size())),
                            std::string_view(pattern).substr(name.size()).starts_with("://")});
  }
  return scope;
}

std::expected<std::string, std::string> OpenerScope::checked(const std::string& url) const {
  g_autoptr(GUri) uri = has_hidden_parts(url) ? nullptr : g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::unexpected("not a valid URL: " + url);
  // What stands before an "@" reads as the host to the eye, but is not the
  // host the handler goes to.
  if (g_uri_get_userinfo(uri)) return std::unexpected("not allowed to open a URL with user information: " + url);
  const std::string scheme = lower(g_uri_get_scheme(uri));
  std::string text;
  if (scheme == "mailto") {
    std::optional<std::string> message = message_url(uri);
    if (!message) return std::unexpected("not a valid URL: " + url);
    text = std::move(*message);
  } else {
    g_autofree gchar* written = g_uri_to_string(uri);
    text = written;
  }
  const char* host = g_uri_get_host(uri);
  const bool has_host = host && *host;
  for (const Rule& rule : rules_) {
    if (rule.scheme == scheme && (!rule.needs_host || has_host) && rule.pattern.matches(text)) return text;
  }
  return std::unexpected("not allowed to open: " + url);
}

}  // namespace quorvell::shell
