#pragma once

// The release manifest an update endpoint answers with: the offered version,
// its notes and date, and where the package and its signature are, either
// once for every target ("url", "signature") or per target ("platforms").

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/rfc3339.h"
#include "update/semantic_version.h"

namespace quorvell::update {

// A package download: its absolute URL and the Base64 of its minisign
// signature file.
struct PackageSource {
  std::string url;
  std::string signature;
};

// A response body read as JSON, object keys in the order received. A key
// given twice is noted rather than merged, so that the manifest reader can
// refuse it.
struct JsonBody {
  nlohmann::ordered_json value;
  std::optional<std::string> duplicate_key;

  // Else the decoding error: the body is not JSON (or nests absurdly deep).
  static std::expected<JsonBody, std::string> parse(std::string_view body);
};

struct ReleaseManifest {
  SemanticVersion version;  // any leading "v"s dropped
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // The flat form, or the per-platform form keyed by target.
  std::variant<PackageSource, std::map<std::string, PackageSource>> sources;

  // Else the reason the manifest is invalid. Unknown keys are ignored, and
  // so are a top-level "url" and "signature" in the per-platform form.
  static std::expected<ReleaseManifest, std::string> read(const JsonBody& body);

  // The source for the first of `keys` present in the per-platform form (or
  // the flat form's source), else the text that names the keys looked up.
  std::expected<PackageSource, std::string> source_for(const std::vector<std::string>& keys) const;
};

}  // namespace quorvell::update
