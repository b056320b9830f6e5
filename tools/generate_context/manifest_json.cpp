/*
 * Strict helpers that the manifest readers build on. read_json loads and parses a file, only_keys
 * rejects keys that are not expected, and member, string_member and string_array fetch values of
 * one kind. Every failure goes through fail, which throws ManifestError with a message that starts
 * with the path of the bad value, and the helpers extend that path as they descend (where + "." +
 * key, where + "[i]").
 */
#include "manifest_json.h"

#include <fstream>
#include <iterator>

namespace quorvell::tools {

void fail(const std::string& where, const std::string& what) { throw ManifestError(where + ": " + what); }

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string(), "cannot be read");
  // Reads up to end of file. An empty file gives an empty string, which json::parse then rejects.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json read_json(const std::filesystem::path& path) {
  try {
    return json::parse(read_bytes(path));
  } catch (const json::parse_error& error) {
    // fail never returns, so control never reaches the end of this non-void function.
    fail(path.string(), error.what());
  }
}

void only_keys(const json& object, const std::string& where, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) fail(where, "expected an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view allowed : keys) known = known || key == allowed;
    if (!known) fail(where, "unknown key \"" + key + "\"");
  }
}

const json& member(const json& object, const std::string& key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end()) fail(where, "missing key \"" + key + "\"");
  return *found;
}

std::string string_member(const json& object, const std::string& key, const std::string& where) {
  const json& value = member(object, key, where);
  // An empty string fails just as a number or null would, with the key added to the path.
  if (!value.is_string() || value.get_ref<const std::string&>().empty())
    fail(where + "." + key, "expected a non-empty string");
  return value.get<std::string>();
}

std::vector<std::string> string_array(const json& value, const std::string& where) {
  if (!value.is_array()) fail(where, "expected an array of strings");
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The index goes into the path, so a bad third entry of x reads "x[2]: expected a non-empty
    // string".
    if (!value[i].is_string() || value[i].get_ref<const std::string&>().empty())
      fail(where + "[" + std::to_string(i) + "]", "expected a non-empty string");
    strings.push_back(value[i].get<std::string>());
  }
  return strings;
}

}  // namespace quorvell::tools
