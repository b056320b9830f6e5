/*
 * Reads grant.json from the manifest directory and checks it against the windows already read from
 * window.json, failing with a dotted location such as "manifest/grant.json.allowed.fs" at the
 * first problem. Every allowed command goes into entries_per_command under the key from
 * command_key with one entry, and "twoEntries" then raises chosen commands to two. The own
 * permissions are checked against the commands allowed for the "own" service. The stated counts
 * are compared last, so they see the map in its final state.
 */
#include "grant.h"

#include <set>
#include <string_view>
#include <utility>

#include "manifest_json.h"
#include "shell/permissions.h"

namespace quorvell::tools {

namespace {

// The program's own commands are keyed by their bare name; a service's
// commands by "service|command".
constexpr std::string_view own_service = "own";

// Because "|" is rejected in service and command names, own keys never contain "|" and other keys
// always do, so keys cannot collide; for example own "quit" stays "quit" and service "fs" with
// command "read" becomes "fs|read".
std::string command_key(const std::string& service, const std::string& command) {
  return service == own_service ? command : service + "|" + command;
}

}  // namespace

Grant read_grant(const std::filesystem::path& dir, const std::vector<shell::WindowConfig>& windows) {
  const std::string where = "manifest/grant.json";
  const json root = read_json(dir / "grant.json");
  only_keys(root, where, {"entry", "allowed", "twoEntries", "ownPermissions", "scopes", "counts"});
  Grant grant;

  const json& entry = member(root, "entry", where);
  only_keys(entry, where + ".entry", {"windows", "localContentOnly"});
  grant.entry_windows = string_array(member(entry, "windows", where + ".entry"), where + ".entry.windows");
  // An empty list is refused outright rather than producing a grant that reaches no window.
  if (grant.entry_windows.empty()) fail(where + ".entry.windows", "names no window, so the grant would allow nothing");
  // Each pattern must match at least one window label, so a pattern naming no window fails the
  // build.
  for (const std::string& pattern : grant.entry_windows) {
    bool matches_some = false;
    for (const shell::WindowConfig& window : windows)
      matches_some = matches_some || shell::GlobPattern(pattern).matches(window.label);
    if (!matches_some) fail(where + ".entry.windows", "\"" + pattern + "\" matches no window of manifest/window.json");
  }
  const json& local = member(entry, "localContentOnly", where + ".entry");
  if (!local.is_boolean()) fail(where + ".entry.localContentOnly", "expected true or false");
  grant.local_content_only = local.get<bool>();

  const json& allowed = member(root, "allowed", where);
  if (!allowed.is_object()) fail(where + ".allowed", "expected an object of service → commands");
  // Collects each service's commands so that duplicates within one service are caught and the own
  // permissions can be checked below.
  std::map<std::string, std::set<std::string>> by_service;
  for (const auto& [service, commands] : allowed.items()) {
    const std::string at = where + ".allowed." + service;
    if (service.empty() || service.find('|') != std::string::npos) fail(at, "bad service name");
    for (const std::string& command : string_array(commands, at)) {
      if (command.find('|') != std::string::npos) fail(at, "\"" + command + "\" contains \"|\"");
      if (!by_service[service].insert(command).second) fail(at, "\"" + command + "\" is listed twice");
      // Every allowed command starts with one entry; twoEntries may raise it to two.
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
        // Only a command already allowed under the same service can be raised, and naming it twice
        // fails because its count is already 2.
        const auto found = grant.entries_per_command.find(command_key(service, command));
        if (found == grant.entries_per_command.end())
          fail(where + ".twoEntries." + service, "\"" + command + "\" is not in allowed." + service);
        if (found->second == 2) fail(where + ".twoEntries." + service, "\"" + command + "\" is listed twice");
        found->second = 2;
      }
  }

  // The program's own permissions must be part of what is granted.
  const json& own = member(root, "ownPermissions", where);
  // Must be a non-empty object; each permission must also list at least one command.
  if (!own.is_object() || own.empty()) fail(where + ".ownPermissions", "expected an object of permission → commands");
  for (const auto& [permission, commands] : own.items()) {
    const std::string at = where + ".ownPermissions." + permission;
    const auto list = string_array(commands, at);
    if (list.empty()) fail(at, "allows no command");
    // If "own" is absent from allowed, operator[] yields an empty set, so every listed command
    // fails here.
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
  // For example, three commands with one of them in twoEntries gives commands 3 and entries 4.
  for (const auto& [key, n] : grant.entries_per_command) entries += static_cast<std::size_t>(n);
  for (const auto& [name, actual] : {std::pair<std::string, std::size_t>{"commands", grant.entries_per_command.size()},
                                     std::pair<std::string, std::size_t>{"entries", entries}}) {
    const json& expected = member(counts, name, where + ".counts");
    // The stated value must be an unsigned integer equal to the actual one, so a negative,
    // fractional or string value fails just as a wrong number does.
    if (!expected.is_number_unsigned() || expected.get<std::size_t>() != actual)
      fail(where + ".counts." + name, "the grant holds " + std::to_string(actual) + " " + name + ", but counts." +
                                          name + " says " + expected.dump());
  }
  return grant;
}

}  // namespace quorvell::tools
