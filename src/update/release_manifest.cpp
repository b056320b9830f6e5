/*
 * Reads an updater's release manifest from a JSON body in two steps. JsonBody::parse parses the
 * text with a callback that bounds nesting depth and records the first repeated key.
 * ReleaseManifest::read then checks the parsed value field by field and rejects any duplicate key.
 * A manifest holds either one top-level url and signature, or a `platforms` object of named
 * entries. source_for then picks the entry for the first matching key.
 */
#include "update/release_manifest.h"

#include <set>

#include "update/http.h"

namespace quorvell::update {
namespace {

using Json = nlohmann::ordered_json;

// Far beyond any manifest, and shallow enough that no recursive walk of the
// value can exhaust a thread's stack.
constexpr int max_depth = 256;

// Thrown from the parser callback to abort parsing. As a type of its own, it is caught apart from
// nlohmann's exceptions.
struct TooDeep {};

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// nlohmann's messages begin with an identifier in brackets that tells the
// reader nothing.
std::string without_identifier(std::string_view message) {
  // "[json.exception.parse_error.101] parse error at …" becomes "parse error at …"; other text is
  // kept whole.
  if (message.starts_with("[json.exception."))
    if (const std::size_t end = message.find("] "); end != std::string_view::npos) message.remove_prefix(end + 2);
  return std::string(message);
}

// A number in `version`, for example, gives "invalid type: number, expected a string for
// `version`".
std::string invalid_type(const Json& value, std::string_view expected, std::string_view field) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected) + " for `" +
         std::string(field) + "`";
}

// A string field: none when absent or null, else the string or the reason.
std::expected<std::optional<std::string>, std::string> optional_string(const Json& object, std::string_view field) {
  const auto found = object.find(field);
  // A null value counts as absent, so callers treat `"notes": null` like a missing field.
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return fail(invalid_type(*found, "a string", field));
  return found->get<std::string>();
}

// An empty path means the top-level object, giving messages about `url`; otherwise they name
// `platforms.<key>.url`.
std::expected<std::string, std::string> url_field(const Json& object, std::string_view path, std::string missing_text) {
  auto url = optional_string(object, "url");
  if (!url) return fail(url.error() + (path.empty() ? "" : " in `" + std::string(path) + "`"));
  if (!*url) return fail(std::move(missing_text));
  // The URL must also pass libcurl's parser, so a value that would fail at download time is
  // refused now.
  if (auto checked = check_url(**url); !checked)
    return fail("invalid value for `" + (path.empty() ? "" : std::string(path) + ".") + "url`: " + checked.error());
  return std::move(**url);
}

// In the flat form, url and signature are both required at the top level.
std::expected<PackageSource, std::string> read_flat_source(const Json& manifest) {
  auto url = url_field(manifest, "", "the `url` field was not set on the updater response");
  if (!url) return fail(url.error());
  auto signature = optional_string(manifest, "signature");
  if (!signature) return fail(signature.error());
  if (!*signature) return fail("the `signature` field was not set on the updater response");
  return PackageSource{std::move(*url), std::move(**signature)};
}

std::expected<PackageSource, std::string> read_platform_entry(const Json& entry, const std::string& key) {
  const std::string path = "platforms." + key;
  // A non-object entry such as a string is refused before its fields are read.
  if (!entry.is_object()) return fail(invalid_type(entry, "an object", path));
  auto url = url_field(entry, path, "missing field `url` in `" + path + "`");
  if (!url) return fail(url.error());
  auto signature = optional_string(entry, "signature");
  if (!signature) return fail(signature.error() + " in `" + path + "`");
  if (!*signature) return fail("missing field `signature` in `" + path + "`");
  return PackageSource{std::move(*url), std::move(**signature)};
}

}  // namespace

std::expected<JsonBody, std::string> JsonBody::parse(std::string_view body) {
  JsonBody parsed;
  // The key sets of the objects being read, innermost last.
  std::vector<std::set<std::string, std::less<>>> open_objects;
  const Json::parser_callback_t note_keys = [&](int depth, Json::parse_event_t event, Json& value) {
    using Event = Json::parse_event_t;
    // Checked on every event, so nesting beyond 256 levels stops the parse before the value is
    // built any deeper.
    if (depth > max_depth) throw TooDeep{};
    if (event == Event::object_start) {
      open_objects.emplace_back();
    } else if (event == Event::object_end) {
      open_objects.pop_back();
    } else if (event == Event::key && !open_objects.back().insert(value.get<std::string>()).second &&
               !parsed.duplicate_key) {
      parsed.duplicate_key = value.get<std::string>();
    }
    // Returning true keeps every value in the parsed result.
    return true;
  };
  try {
    parsed.value = Json::parse(body, note_keys);
  } catch (const nlohmann::json::exception& error) {
    return fail("error decoding response body: " + without_identifier(error.what()));
  } catch (const TooDeep&) {
    return fail("error decoding response body: values nested deeper than " + std::to_string(max_depth) + " levels");
  }
  return parsed;
}

std::expected<ReleaseManifest, std::string> ReleaseManifest::read(const JsonBody& body) {
  const Json& json = body.value;
  if (!json.is_object())
    return fail("invalid type: " + std::string(json.type_name()) + ", expected a release manifest object");
  // Rejected after the type check, wherever the repeated key was nested.
  if (body.duplicate_key) return fail("duplicate field `" + *body.duplicate_key + "`");

  ReleaseManifest manifest;
  const auto version = json.find("version");
  if (version == json.end()) return fail("missing field `version`");
  if (!version->is_string()) return fail(invalid_type(*version, "a string", "version"));
  std::string_view version_text = version->get_ref<const std::string&>();
  while (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto parsed_version = SemanticVersion::parse(version_text);
  if (!parsed_version) return fail("invalid value for `version`: " + parsed_version.error());
  manifest.version = std::move(*parsed_version);

  auto notes = optional_string(json, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(*notes);

  auto date = optional_string(json, "pub_date");
  if (!date) return fail(date.error());
  if (*date) {
    auto parsed_date = DateTime::parse(**date);
    if (!parsed_date) return fail("invalid value for `pub_date`: " + parsed_date.error());
    manifest.pub_date = *parsed_date;
  }

  const auto platforms = json.find("platforms");
  // A missing or null `platforms` selects the flat form.
  if (platforms == json.end() || platforms->is_null()) {
    auto source = read_flat_source(json);
    if (!source) return fail(source.error());
    manifest.sources = std::move(*source);
    return manifest;
  }
  if (!platforms->is_object()) return fail(invalid_type(*platforms, "an object", "platforms"));
  std::map<std::string, PackageSource> sources;
  // Duplicate keys were already rejected, so emplace never drops an entry here.
  for (const auto& [key, entry] : platforms->items()) {
    auto source = read_platform_entry(entry, key);
    if (!source) return fail(source.error());
    sources.emplace(key, std::move(*source));
  }
  manifest.sources = std::move(sources);
  return manifest;
}

std::expected<PackageSource, std::string> ReleaseManifest::source_for(const std::vector<std::string>& keys) const {
  // The flat form answers every request, whatever keys are given.
  if (const auto* flat = std::get_if<PackageSource>(&sources)) return *flat;
  const auto& platforms = std::get<std::map<std::string, PackageSource>>(sources);
  // Keys are tried in the caller's order, and the first match wins.
  for (const std::string& key : keys)
    if (const auto found = platforms.find(key); found != platforms.end()) return found->second;
  std::string list = "[";
  // For keys "a" and "b" this builds `["a", "b"`; the closing bracket is added in the message. No
  // keys gives `[]`.
  for (const std::string& key : keys) list += (list.size() > 1 ? ", \"" : "\"") + key + '"';
  return fail("None of the fallback platforms `" + list + "]` were found in the response `platforms` object");
}

}  // namespace quorvell::update
