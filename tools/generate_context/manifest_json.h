#pragma once

// Reading manifest/'s JSON files strictly: every key known, every value of
// the kind asked for. What is wrong ends the generator with the place it is
// at ("manifest/window.json.windows[0].width: …").

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvell::tools {

using nlohmann::json;

struct ManifestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws ManifestError "WHERE: WHAT".
[[noreturn]] void fail(const std::string& where, const std::string& what);

std::string read_bytes(const std::filesystem::path& path);
json read_json(const std::filesystem::path& path);

// Fails unless `object` is an object with no key outside `keys`.
void only_keys(const json& object, const std::string& where, std::initializer_list<std::string_view> keys);
const json& member(const json& object, const std::string& key, const std::string& where);
std::string string_member(const json& object, const std::string& key, const std::string& where);
std::vector<std::string> string_array(const json& value, const std::string& where);

}  // namespace quorvell::tools
