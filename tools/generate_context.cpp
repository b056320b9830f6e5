// Turns manifest/ into the C++ of build_application_context, so that the
// shell runs with nothing read from disk. Everything that can be checked here
// is checked here: a bad manifest fails the build, not the program's start.
//
//   generate_context <manifest-dir> <endpoint> <pubkey-file> <icon-png> <output.cpp>
//
// The output is rewritten only when its text changes, so an unchanged
// manifest recompiles nothing.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cpp_literal.h"
#include "shell/application_context.h"
#include "update/base64.h"
#include "shell/permissions.h"
#include "update/semantic_version.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvell::shell::GlobPattern;
using quorvell::shell::WindowConfig;
using quorvell::tools::literal;
using quorvell::decode_base64;
using quorvell::encode_base64;

// Thrown by fail for every manifest, key or icon problem; main catches it with other
// std::exceptions and prints its text.
struct ManifestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every check reports through here, so a message reads like manifest/window.json.windows[1].label:
// "main" is used twice.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ManifestError(where + ": " + what); }

// Reads in binary, so the bytes match the disk exactly; a path that cannot be opened fails the
// build instead of yielding empty text.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string(), "cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- JSON access

json read_json(const fs::path& path) {
  // Parse errors are rethrown as ManifestError carrying the file's path; fail never returns, so no
  // return is needed after it.
  try {
    return json::parse(read_bytes(path));
  } catch (const json::parse_error& error) {
    fail(path.string(), error.what());
  }
}

// Rejects a non-object and any key not listed, so a misspelled key fails the build instead of
// being ignored. Listed keys that are absent are not checked here.
void only_keys(const json& object, const std::string& where, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) fail(where, "expected an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view allowed : keys) known = known || key == allowed;
    if (!known) fail(where, "unknown key \"" + key + "\"");
  }
}

// Returns a reference into `object`, so the caller must keep that json alive while using the
// result.
const json& member(const json& object, const std::string& key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end()) fail(where, "missing key \"" + key + "\"");
  return *found;
}

// A missing key, a non-string and an empty string all fail, and the error names the key's full
// path.
std::string string_member(const json& object, const std::string& key, const std::string& where) {
  const json& value = member(object, key, where);
  if (!value.is_string() || value.get_ref<const std::string&>().empty())
    fail(where + "." + key, "expected a non-empty string");
  return value.get<std::string>();
}

// An empty array passes, and callers that need entries check for that themselves. An element's
// error names its index, e.g. where[2].
std::vector<std::string> string_array(const json& value, const std::string& where) {
  if (!value.is_array()) fail(where, "expected an array of strings");
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_string() || value[i].get_ref<const std::string&>().empty())
      fail(where + "[" + std::to_string(i) + "]", "expected a non-empty string");
    strings.push_back(value[i].get<std::string>());
  }
  return strings;
}

// ---------------------------------------------------------------- emitting C++


std::string text_value(std::string_view text) { return "std::string(" + literal(text) + ")"; }

// to_chars writes the shortest text that reads back as the same double: 800 gives "800", which
// gets ".0" so the emitted literal is a double, 800.0, while 1e+20 already has an exponent and is
// left as it is.
std::string double_value(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// An absent bound is emitted as std::nullopt, so the generated field stays unset.
std::string optional_value(const std::optional<double>& value) {
  return value ? double_value(*value) : std::string("std::nullopt");
}

const char* bool_value(bool value) { return value ? "true" : "false"; }

// ---------------------------------------------------------------- identity

struct Package {
  std::string name, authors, description;
  std::vector<std::string> icons;
};

struct IdentityFile {
  std::string product_name, version, identifier;
  Package package;
};

// Reverse-domain: at least two dot-separated labels of lower-case letters,
// digits and inner hyphens. It names the page's data directory, so it must
// also be a plain file name.
void check_identifier(const std::string& identifier, const std::string& where) {
  // Walks the labels between dots. com.example.app gives three labels and passes, app gives one
  // and fails at the end, and a.b. ends with an empty label and fails there.
  std::size_t labels = 0, start = 0;
  while (true) {
    const std::size_t dot = identifier.find('.', start);
    // When no dot follows, the rest of the string is the last label.
    const std::string label = identifier.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty()) fail(where, "\"" + identifier + "\" has an empty label");
    for (char c : label)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
        fail(where, "\"" + identifier + "\" may hold only a-z, 0-9, \"-\" and \".\"");
    // Only inner hyphens are allowed: x-y passes, while -x and x- fail.
    if (label.front() == '-' || label.back() == '-') fail(where, "\"" + identifier + "\": a label starts or ends with \"-\"");
    ++labels;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (labels < 2) fail(where, "\"" + identifier + "\" is not a reverse-domain name");
}

IdentityFile read_identity(const fs::path& dir) {
  const std::string where = "manifest/identity.json";
  const json root = read_json(dir / "identity.json");
  only_keys(root, where, {"productName", "version", "identifier", "package"});
  IdentityFile identity;
  identity.product_name = string_member(root, "productName", where);
  identity.version = string_member(root, "version", where);
  // The version is parsed here as well as in the generated code, so a bad version stops the build
  // instead of the program's start.
  if (auto parsed = quorvell::update::SemanticVersion::parse(identity.version); !parsed)
    fail(where + ".version", "\"" + identity.version + "\" is not a semantic version: " + parsed.error());
  identity.identifier = string_member(root, "identifier", where);
  check_identifier(identity.identifier, where + ".identifier");

  const std::string package_where = where + ".package";
  const json& package = member(root, "package", where);
  only_keys(package, package_where, {"name", "authors", "description", "icons"});
  identity.package.name = string_member(package, "name", package_where);
  identity.package.authors = string_member(package, "authors", package_where);
  identity.package.description = string_member(package, "description", package_where);
  identity.package.icons = string_array(member(package, "icons", package_where), package_where + ".icons");
  return identity;
}

// ---------------------------------------------------------------- windows

// The window's on/off settings: the manifest's key, the field it sets.
struct WindowFlag {
  const char* key;
  const char* field;
  // The same row serves reading, where it sets the field, and emitting, where it reads the field
  // back under the `field` name.
  bool WindowConfig::*member;
};
// A new flag needs a row here and its key in the allowed list of read_windows; reading and
// emitting both loop over this table.
constexpr WindowFlag window_flags[] = {
    {"resizable", "resizable", &WindowConfig::resizable},
    {"maximizable", "maximizable", &WindowConfig::maximizable},
    {"minimizable", "minimizable", &WindowConfig::minimizable},
    {"closable", "closable", &WindowConfig::closable},
    {"decorations", "decorations", &WindowConfig::decorations},
    {"visible", "visible", &WindowConfig::visible},
    {"focus", "focus", &WindowConfig::focus},
    {"fullscreen", "fullscreen", &WindowConfig::fullscreen},
    {"maximized", "maximized", &WindowConfig::maximized},
    {"alwaysOnTop", "always_on_top", &WindowConfig::always_on_top},
    {"skipTaskbar", "skip_taskbar", &WindowConfig::skip_taskbar},
    {"center", "center", &WindowConfig::center},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", &WindowConfig::zoom_hotkeys_enabled},
};

// Each record is checked and collected in manifest order, and the generated vector keeps that
// order.
std::vector<WindowConfig> read_windows(const fs::path& dir) {
  const std::string where = "manifest/window.json";
  const json root = read_json(dir / "window.json");
  only_keys(root, where, {"windows"});
  const json& list = member(root, "windows", where);
  // A missing, non-array or empty list all fail.
  if (!list.is_array() || list.empty()) fail(where + ".windows", "expected a non-empty array");

  std::vector<WindowConfig> windows;
  std::set<std::string> labels;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = where + ".windows[" + std::to_string(i) + "]";
    const json& record = list[i];
    only_keys(record, at,
              {"label", "url", "title", "width", "height", "minWidth", "minHeight", "maxWidth", "maxHeight",
               "resizable", "maximizable", "minimizable", "closable", "decorations", "visible", "focus", "fullscreen",
               "maximized", "alwaysOnTop", "skipTaskbar", "center", "zoomHotkeysEnabled"});
    // Fields left out keep the shell's defaults, which WindowConfig holds.
    WindowConfig window;
    window.label = string_member(record, "label", at);
    // insert's second is false for a label already seen, so a duplicate label anywhere in the list
    // fails.
    if (!labels.insert(window.label).second) fail(at + ".label", "\"" + window.label + "\" is used twice");
    window.url = string_member(record, "url", at);
    if (record.contains("title")) window.title = string_member(record, "title", at);

    auto size = [&](const char* key) -> std::optional<double> {
      if (!record.contains(key)) return std::nullopt;
      const json& value = record[key];
      // !(x > 0) also rejects NaN, and isfinite rejects infinity, so only finite positive sizes
      // pass; 0 and -5 fail.
      if (!value.is_number() || !(value.get<double>() > 0) || !std::isfinite(value.get<double>()))
        fail(at + "." + key, "expected a positive number of logical pixels");
      return value.get<double>();
    };
    auto flag = [&](const char* key, bool& field) {
      if (!record.contains(key)) return;
      if (!record[key].is_boolean()) fail(at + "." + key, "expected true or false");
      field = record[key].get<bool>();
    };
    // width and height keep WindowConfig's defaults when absent, while the four bounds become
    // nullopt when absent.
    if (auto width = size("width")) window.width = *width;
    if (auto height = size("height")) window.height = *height;
    window.min_width = size("minWidth");
    window.min_height = size("minHeight");
    window.max_width = size("maxWidth");
    window.max_height = size("maxHeight");
    // The bounds are compared with the size after defaults apply, so minWidth 900 with width 800
    // fails.
    if ((window.min_width && *window.min_width > window.width) ||
        (window.min_height && *window.min_height > window.height))
      fail(at, "the minimum size is larger than the window");
    if ((window.max_width && *window.max_width < window.width) ||
        (window.max_height && *window.max_height < window.height))
      fail(at, "the maximum size is smaller than the window");
    // window.*member reaches the field that each row names.
    for (const WindowFlag& window_flag : window_flags) flag(window_flag.key, window.*window_flag.member);
    windows.push_back(std::move(window));
  }
  return windows;
}

// ---------------------------------------------------------------- updater

struct Updater {
  std::string endpoint;
  std::string pubkey;  // Base64 of the key file
  std::string install_mode;
};

// https only: the update check must never run over plain HTTP.
void check_endpoint(const std::string& endpoint) {
  const std::string where = "QUORVELL_UPDATE_ENDPOINT";
  constexpr std::string_view scheme = "https://";
  if (!endpoint.starts_with(scheme))
    fail(where, "\"" + endpoint + "\": the update endpoint must be an https:// URL");
  // Any byte at or below 0x20 (space and controls) or at or above 0x7F (DEL and non-ASCII) fails.
  for (char c : endpoint)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      fail(where, "\"" + endpoint + "\": spaces, control and non-ASCII characters are not allowed");
  const std::string_view rest = std::string_view(endpoint).substr(scheme.size());
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty() || host.find('@') != std::string_view::npos)
    fail(where, "\"" + endpoint + "\": expected https://<host>/<path>");
}

// The file minisign writes with -G -p: a comment line and the key line,
// each ended by a line feed. The key line is "Ed", an 8-byte key id and the
// 32-byte Ed25519 key, in Base64.
std::string check_public_key(const fs::path& path) {
  const std::string where = "QUORVELL_UPDATE_PUBKEY_FILE " + path.string();
  const std::string bytes = read_bytes(path);
  // Together these checks require exactly two line feeds, the second being the last byte, so a
  // third line, a missing final line feed or a single line all fail.
  const std::size_t first_end = bytes.find('\n');
  if (first_end == std::string::npos || bytes.empty() || bytes.back() != '\n' ||
      bytes.find('\n', first_end + 1) != bytes.size() - 1)
    fail(where, "expected exactly two lines (a comment line and the key line), each ended by a line feed");
  const std::string_view comment = std::string_view(bytes).substr(0, first_end);
  // The key line starts after the first line feed and leaves out the final one, hence the length
  // of size - first_end - 2.
  const std::string_view key_line = std::string_view(bytes).substr(first_end + 1, bytes.size() - first_end - 2);
  // A comment that mentions a secret key fails first, with a message pointing at the public key.
  if (comment.find("secret key") != std::string_view::npos)
    fail(where, "this is a minisign SECRET key; point the build at the public key (minisign -G -p)");
  if (!comment.starts_with("untrusted comment: "))
    fail(where, "the first line must begin with \"untrusted comment: \"");
  const auto key = decode_base64(key_line);
  // 42 bytes is 2 for Ed, 8 for the key id and 32 for the Ed25519 key.
  if (!key || key->size() != 42 || !key->starts_with("Ed"))
    fail(where, "the second line is not a minisign Ed25519 public key");
  // The whole file, both lines, is Base64-encoded again; that is the text written into
  // updater.pubkey.
  return encode_base64(bytes);
}

Updater read_updater(const fs::path& dir, const std::string& endpoint, const fs::path& pubkey_file) {
  const std::string where = "manifest/updater.json";
  const json root = read_json(dir / "updater.json");
  // The endpoint and key come from the build's arguments, so these keys get a hint that names the
  // variables before only_keys could report them as unknown.
  for (const char* deployed : {"endpoints", "pubkey"})
    if (root.contains(deployed))
      fail(where, std::string("\"") + deployed +
                      "\" is a deployment value: set QUORVELL_UPDATE_ENDPOINT or QUORVELL_UPDATE_PUBKEY_FILE instead");
  only_keys(root, where, {"windows"});
  const json& windows = member(root, "windows", where);
  only_keys(windows, where + ".windows", {"installMode"});
  // The manifest is checked before the endpoint and key file, so its errors are reported first.
  check_endpoint(endpoint);
  return Updater{endpoint, check_public_key(pubkey_file), string_member(windows, "installMode", where + ".windows")};
}

// ---------------------------------------------------------------- grant

struct Grant {
  std::vector<std::string> entry_windows;
  bool local_content_only = true;
  std::map<std::string, int> entries_per_command;  // key → number of entries, in key order
  std::vector<std::string> fs_scope, opener_scope;
};

// The program's own commands are keyed by their bare name; a service's
// commands by "service|command".
constexpr std::string_view own_service = "own";

// (own, ping) gives ping and (updater, check) gives updater|check; read_grant refuses | in names,
// so only service commands hold one.
std::string command_key(const std::string& service, const std::string& command) {
  return service == own_service ? command : service + "|" + command;
}

// Builds the command table for the generated PermissionAuthority, with each key mapped to a count
// of identical entries. The order matters: allowed fills by_service before ownPermissions is
// checked against it, and counts are compared last, after twoEntries has raised its commands to
// two.
Grant read_grant(const fs::path& dir, const std::vector<WindowConfig>& windows) {
  const std::string where = "manifest/grant.json";
  const json root = read_json(dir / "grant.json");
  only_keys(root, where, {"entry", "allowed", "twoEntries", "ownPermissions", "scopes", "counts"});
  Grant grant;

  const json& entry = member(root, "entry", where);
  only_keys(entry, where + ".entry", {"windows", "localContentOnly"});
  grant.entry_windows = string_array(member(entry, "windows", where + ".entry"), where + ".entry.windows");
  if (grant.entry_windows.empty()) fail(where + ".entry.windows", "names no window, so the grant would allow nothing");
  // Each entry pattern must match the label of at least one window, so a pattern that names no
  // window fails the build.
  for (const std::string& pattern : grant.entry_windows) {
    bool matches_some = false;
    for (const WindowConfig& window : windows) matches_some = matches_some || GlobPattern(pattern).matches(window.label);
    if (!matches_some) fail(where + ".entry.windows", "\"" + pattern + "\" matches no window of manifest/window.json");
  }
  const json& local = member(entry, "localContentOnly", where + ".entry");
  if (!local.is_boolean()) fail(where + ".entry.localContentOnly", "expected true or false");
  grant.local_content_only = local.get<bool>();

  const json& allowed = member(root, "allowed", where);
  if (!allowed.is_object()) fail(where + ".allowed", "expected an object of service → commands");
  std::map<std::string, std::set<std::string>> by_service;
  for (const auto& [service, commands] : allowed.items()) {
    const std::string at = where + ".allowed." + service;
    // A | in a service or command name would break the service|command form of the keys, so both
    // are refused.
    if (service.empty() || service.find('|') != std::string::npos) fail(at, "bad service name");
    for (const std::string& command : string_array(commands, at)) {
      if (command.find('|') != std::string::npos) fail(at, "\"" + command + "\" contains \"|\"");
      if (!by_service[service].insert(command).second) fail(at, "\"" + command + "\" is listed twice");
      // Each granted command starts with one entry; twoEntries may raise it to two.
      if (!grant.entries_per_command.emplace(command_key(service, command), 1).second)
        fail(at, "\"" + command_key(service, command) + "\" is granted twice");
    }
  }

  // A command reached through two permissions carries two identical entries.
  if (root.contains("twoEntries")) {
    const json& two = root["twoEntries"];
    if (!two.is_object()) fail(where + ".twoEntries", "expected an object of service → commands");
    for (const auto& [service, commands] : two.items())
      for (const std::string& command : string_array(commands, where + ".twoEntries." + service)) {
        // twoEntries may name only commands already in allowed, each at most once, and moves that
        // command's count from 1 to 2.
        const auto found = grant.entries_per_command.find(command_key(service, command));
        if (found == grant.entries_per_command.end())
          fail(where + ".twoEntries." + service, "\"" + command + "\" is not in allowed." + service);
        if (found->second == 2) fail(where + ".twoEntries." + service, "\"" + command + "\" is listed twice");
        found->second = 2;
      }
  }

  // The program's own permissions must be part of what is granted.
  const json& own = member(root, "ownPermissions", where);
  if (!own.is_object() || own.empty()) fail(where + ".ownPermissions", "expected an object of permission → commands");
  for (const auto& [permission, commands] : own.items()) {
    const std::string at = where + ".ownPermissions." + permission;
    const auto list = string_array(commands, at);
    if (list.empty()) fail(at, "allows no command");
    // Every command that an own permission lists must be in allowed.own.
    for (const std::string& command : list)
      if (!by_service[std::string(own_service)].contains(command))
        fail(at, "\"" + command + "\" is not in allowed." + std::string(own_service));
  }

  const json& scopes = member(root, "scopes", where);
  only_keys(scopes, where + ".scopes", {"fs", "opener"});
  grant.fs_scope = string_array(member(scopes, "fs", where + ".scopes"), where + ".scopes.fs");
  grant.opener_scope = string_array(member(scopes, "opener", where + ".scopes"), where + ".scopes.opener");

  // The grant is long and hand-edited: its size is stated twice so that a
  // lost or doubled line cannot slip through.
  const json& counts = member(root, "counts", where);
  only_keys(counts, where + ".counts", {"commands", "entries"});
  std::size_t entries = 0;
  // entries sums the per-command counts: if allowed grants 3 commands and twoEntries names 1 of
  // them, counts.commands must be 3 and counts.entries 4.
  for (const auto& [key, n] : grant.entries_per_command) entries += static_cast<std::size_t>(n);
  for (const auto& [name, actual] : {std::pair<std::string, std::size_t>{"commands", grant.entries_per_command.size()},
                                     std::pair<std::string, std::size_t>{"entries", entries}}) {
    const json& expected = member(counts, name, where + ".counts");
    // is_number_unsigned rejects negatives and fractions; the stated value goes into the message
    // as it was written.
    if (!expected.is_number_unsigned() || expected.get<std::size_t>() != actual)
      fail(where + ".counts." + name,
           "the grant holds " + std::to_string(actual) + " " + name + ", but counts." + name + " says " + expected.dump());
  }
  return grant;
}

// ---------------------------------------------------------------- window icon

constexpr int icon_side = 32;

// 8-bit RGBA, rows from the top, without row padding.
std::string read_icon(const fs::path& path) {
  const std::string where = path.string();
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(where.c_str(), &error);
  if (!loaded) {
    const std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    // The GError is freed before fail throws, since fail never returns.
    fail(where, "cannot be decoded: " + message);
  }
  // With FALSE the colour arguments are ignored, so no colour is made transparent.
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);  // a copy, with alpha whether or not it had one
  g_object_unref(loaded);
  if (!pixbuf) fail(where, "cannot be converted to RGBA");
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const bool rgba8 = gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
                     gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) == 4;
  std::string rgba;
  // Pixels are read only when size and format are right; the failing checks come after the unref,
  // so the pixbuf is released on every path.
  if (width == icon_side && height == icon_side && rgba8) {
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // A row may be padded out to the rowstride, so each row copies only width * 4 bytes from its
    // start: 32 rows of 128 bytes, 4096 bytes in all.
    for (int y = 0; y < height; ++y) rgba.append(reinterpret_cast<const char*>(pixels + y * stride), width * 4);
  }
  g_object_unref(pixbuf);
  if (width != icon_side || height != icon_side)
    fail(where, "is " + std::to_string(width) + "×" + std::to_string(height) + ", the window icon must be 32×32");
  if (!rgba8) fail(where, "is not 8-bit RGB");
  return rgba;
}

// ---------------------------------------------------------------- output

std::string generate(const IdentityFile& identity, const std::vector<WindowConfig>& windows, const Updater& updater,
                     const Grant& grant, const std::string& icon) {
  // The text depends only on the inputs, and commands come out in std::map order, so the same
  // manifest gives the same bytes, which lets write_if_changed skip the write.
  std::ostringstream out;
  out << "// Generated by tools/generate_context from manifest/; edit those files, not this one.\n"
         "\n"
         "#include <map>\n"
         "#include <memory>\n"
         "#include <optional>\n"
         "#include <span>\n"
         "#include <string>\n"
         "#include <utility>\n"
         "#include <vector>\n"
         "\n"
         "#include \"shell/application_context.h\"\n"
         "\n"
         "namespace quorvell::shell {\n"
         "namespace {\n"
         "\n"
         "// 32 × 32, 8-bit RGBA, rows from the top.\n"
         "constexpr unsigned char default_window_icon[" << icon.size() << "] = {";
  // Sixteen bytes per line, each as 0xNN followed by a comma.
  for (std::size_t i = 0; i < icon.size(); ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x,", static_cast<unsigned char>(icon[i]));
    out << (i % 16 == 0 ? "\n    " : " ") << byte;
  }
  out << "\n};\n"
         "\n"
         "}  // namespace\n"
         "\n"
         "ApplicationContext build_application_context(AssetTable assets) {\n";

  out << "  Identity identity;\n"
      << "  identity.product_name = " << text_value(identity.product_name) << ";\n"
      << "  identity.version = " << text_value(identity.version) << ";\n"
      << "  identity.identifier = " << text_value(identity.identifier) << ";\n\n";

  // Each window goes into its own window_N variable, and all of them are then moved into the
  // vector in manifest order.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const WindowConfig& w = windows[i];
    const std::string name = "window_" + std::to_string(i);
    out << "  WindowConfig " << name << ";\n"
        << "  " << name << ".label = " << text_value(w.label) << ";\n"
        << "  " << name << ".url = " << text_value(w.url) << ";\n"
        << "  " << name << ".title = " << text_value(w.title) << ";\n"
        << "  " << name << ".width = " << double_value(w.width) << ";\n"
        << "  " << name << ".height = " << double_value(w.height) << ";\n"
        << "  " << name << ".min_width = " << optional_value(w.min_width) << ";\n"
        << "  " << name << ".min_height = " << optional_value(w.min_height) << ";\n"
        << "  " << name << ".max_width = " << optional_value(w.max_width) << ";\n"
        << "  " << name << ".max_height = " << optional_value(w.max_height) << ";\n";
    for (const WindowFlag& window_flag : window_flags)
      out << "  " << name << "." << window_flag.field << " = " << bool_value(w.*window_flag.member) << ";\n";
  }
  out << "  std::vector<WindowConfig> windows;\n";
  for (std::size_t i = 0; i < windows.size(); ++i) out << "  windows.push_back(std::move(window_" << i << "));\n";
  out << "\n";

  out << "  std::vector<std::string> package_icons;\n";
  for (const std::string& icon_path : identity.package.icons)
    out << "  package_icons.push_back(" << text_value(icon_path) << ");\n";
  out << "\n";

  out << "  UpdaterSettings updater;\n"
      << "  updater.endpoints.push_back(" << text_value(updater.endpoint) << ");\n"
      << "  updater.pubkey = " << text_value(updater.pubkey) << ";\n"
      << "  updater.windows_install_mode = " << text_value(updater.install_mode) << ";\n\n";

  out << "  auto embedded_files = std::make_unique<AssetTable>(std::move(assets));\n\n";

  // The version goes in as a plain literal for parse, and the error text joins a literal with
  // version.error().
  out << "  auto version = update::SemanticVersion::parse(" << literal(identity.version) << ");\n"
      << "  if (!version) fatal_context_error(" << literal("the package version \"" + identity.version + "\" does not parse: ")
      << " + version.error());\n"
      << "  PackageInfo package;\n"
      << "  package.name = " << text_value(identity.product_name) << ";\n"
      << "  package.version = std::move(*version);\n"
      << "  package.authors = " << text_value(identity.package.authors) << ";\n"
      << "  package.description = " << text_value(identity.package.description) << ";\n"
      << "  package.package_name = " << text_value(identity.package.name) << ";\n\n";

  // One GrantEntry text, built once, holds the entry window patterns and the local-content flag; a
  // command with count 2 gets it twice.
  std::string entry = "GrantEntry{{";
  for (std::size_t i = 0; i < grant.entry_windows.size(); ++i)
    entry += (i ? ", " : "") + std::string("GlobPattern(") + text_value(grant.entry_windows[i]) + ")";
  entry += std::string("}, ") + bool_value(grant.local_content_only) + "}";
  out << "  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed_commands;\n";
  for (const auto& [key, count] : grant.entries_per_command) {
    out << "  allowed_commands.emplace(" << text_value(key) << ", std::vector<GrantEntry>{";
    for (int i = 0; i < count; ++i) out << (i ? ", " : "") << entry;
    out << "});\n";
  }
  out << "  ScopeGrant fs_scope;\n";
  for (const std::string& path : grant.fs_scope) out << "  fs_scope.allowed.push_back(" << text_value(path) << ");\n";
  out << "  ScopeGrant opener_scope;\n";
  for (const std::string& url : grant.opener_scope)
    out << "  opener_scope.allowed.push_back(" << text_value(url) << ");\n";
  out << "\n";

  // Designated initializers must follow ApplicationContext's member order, so this list has to
  // match that declaration.
  out << "  PermissionAuthority permissions(std::move(allowed_commands), std::move(fs_scope), std::move(opener_scope));\n"
         "\n"
         "  return ApplicationContext{\n"
         "      .identity = std::move(identity),\n"
         "      .windows = std::move(windows),\n"
         "      .package_icons = std::move(package_icons),\n"
         "      .updater = std::move(updater),\n"
         "      .package = std::move(package),\n"
         "      .default_window_icon_rgba = std::span<const unsigned char>(default_window_icon),\n"
         "      .permissions = std::move(permissions),\n"
         "      .assets = std::move(embedded_files),\n"
         "  };\n"
         "}\n"
         "\n"
         "}  // namespace quorvell::shell\n";
  return out.str();
}

void write_if_changed(const fs::path& output, const std::string& text) {
  std::error_code ignored;
  // Output with identical bytes is left untouched, so its timestamp stays and nothing that depends
  // on it rebuilds; the error_code form keeps exists from throwing.
  if (fs::exists(output, ignored) && read_bytes(output) == text) return;
  if (output.has_parent_path()) fs::create_directories(output.parent_path());
  // Writing a .tmp beside the output and renaming it over the output means the output path holds
  // either the old text or the complete new text, never a partial file.
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Write errors show as a failed flush, before the rename.
    if (!out.flush()) fail(temporary.string(), "cannot be written");
  }
  fs::rename(temporary, output);
}

}  // namespace

int main(int argc, char** argv) {
  // Five arguments plus the program name are needed; a wrong count exits with 2, and a manifest or
  // file fault exits with 1.
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <manifest-dir> <endpoint> <pubkey-file> <icon-png> <output.cpp>\n", argv[0]);
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    // grant comes after windows because the entry patterns are matched against window labels.
    // Output is written only after every read and check has passed, so a failure leaves the
    // previous output in place.
    const IdentityFile identity = read_identity(dir);
    const std::vector<WindowConfig> windows = read_windows(dir);
    const Updater updater = read_updater(dir, argv[2], argv[3]);
    const Grant grant = read_grant(dir, windows);
    const std::string icon = read_icon(argv[4]);
    write_if_changed(argv[5], generate(identity, windows, updater, grant, icon));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "generate_context: %s\n", error.what());
    return 1;
  }
  return 0;
}
