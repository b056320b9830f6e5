// Reading a release manifest: what the update server answers with, in its
// flat and per-platform forms, every way it can be invalid, and the choice
// of the download for this build.

#include "update/release_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvell::update {
namespace {

// JSON is parsed first, so a body that is not JSON gets its own "not JSON: " prefix, keeping those
// failures apart from the manifest errors the cases expect.
std::expected<ReleaseManifest, std::string> read(std::string_view json) {
  auto body = JsonBody::parse(json);
  if (!body) return std::unexpected("not JSON: " + body.error());
  return ReleaseManifest::read(*body);
}

// Target keys in preference order for a Debian build: the package-type key, then the generic
// platform key.
const std::vector<std::string> deb_keys = {"linux-x86_64-deb", "linux-x86_64"};

TEST(ReleaseManifest, ReadsTheFlatForm) {
  const auto manifest = read(R"({"version": "v0.2.4", "notes": "Faster sums.", "pub_date": "2025-01-31T12:00:00Z",
      "url": "https://example.org/quorvell_0.2.4_amd64.deb", "signature": "c2ln", "extra": [1, {"x": null}]})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  // A leading v is dropped: "v0.2.4" reads as 0.2.4, while the flat form's extra key with nested
  // values is ignored.
  EXPECT_EQ(manifest->version.to_string(), "0.2.4");
  EXPECT_EQ(manifest->notes, "Faster sums.");
  ASSERT_TRUE(manifest->pub_date.has_value());
  EXPECT_EQ(manifest->pub_date->to_string(), "2025-01-31T12:00:00Z");
  // The one download serves every target.
  for (const auto& keys : {deb_keys, std::vector<std::string>{"darwin-aarch64"}}) {
    // A flat manifest has no platforms object, so source_for returns its top-level url and
    // signature for any key list, even one that names another platform.
    const auto source = manifest->source_for(keys);
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(source->url, "https://example.org/quorvell_0.2.4_amd64.deb");
    EXPECT_EQ(source->signature, "c2ln");
  }
}

TEST(ReleaseManifest, ReadsThePerPlatformFormIgnoringWhatItDoesNotUse) {
  // Top-level url and signature are ignored beside platforms, whatever they
  // hold; so are unknown keys, and null optional values count as absent.
  const auto manifest = read(R"({"version": "vv1.0.0-rc.1+7", "notes": null, "url": 5, "signature": false,
      "platforms": {
        "linux-x86_64": {"url": "https://example.org/generic.deb", "signature": "Zw==", "size": 1},
        "windows-x86_64": {"url": "https://example.org/setup.exe", "signature": "dw=="}}})");
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  // "vv" is stripped as well, and what remains keeps pre-release rc.1 and build 7; an uppercase V
  // is refused in the invalid cases below.
  EXPECT_EQ(manifest->version.to_string(), "1.0.0-rc.1+7");
  // "notes": null reads as absent, the same as the missing pub_date.
  EXPECT_FALSE(manifest->notes.has_value());
  EXPECT_FALSE(manifest->pub_date.has_value());
  // Only linux-x86_64 is present, so deb_keys falls back to it; the windows entry and the size
  // field play no part.
  const auto source = manifest->source_for(deb_keys);
  ASSERT_TRUE(source.has_value()) << source.error();
  EXPECT_EQ(source->url, "https://example.org/generic.deb");
  EXPECT_EQ(source->signature, "Zw==");
}

TEST(ReleaseManifest, ChoosesTheFirstTargetKeyPresent) {
  // Wraps the entries in a manifest holding only a version and platforms, so each case varies just
  // the entries.
  const auto platforms = [](std::string_view entries) {
    return read(R"({"version": "0.2.4", "platforms": {)" + std::string(entries) + "}}");
  };
  const std::string entry = R"({"url": "https://example.org/KEY", "signature": "s"})";
  const auto with = [&](std::string_view key) {
    std::string text = entry;
    text.replace(text.find("KEY"), 3, key);
    return '"' + std::string(key) + "\": " + text;
  };
  struct Case {
    std::string name;
    std::string entries;
    std::vector<std::string> keys;
    std::string chosen_or_error;
  };
  // The order of keys decides, not the order in the JSON: in the second case the -deb entry is
  // written last yet wins, and in the third the build asks only for linux-x86_64, so the -deb
  // entry is passed over. An empty platforms object still reads, and only source_for fails.
  const Case cases[] = {
      {"generic entry only", with("linux-x86_64"), deb_keys, "https://example.org/linux-x86_64"},
      {"both, the package type first", with("linux-x86_64") + ", " + with("linux-x86_64-deb"), deb_keys,
       "https://example.org/linux-x86_64-deb"},
      {"a build without a package type",
       with("linux-x86_64-deb") + ", " + with("linux-x86_64"),
       {"linux-x86_64"},
       "https://example.org/linux-x86_64"},
      {"neither", with("linux-aarch64") + ", " + with("darwin-x86_64"), deb_keys,
       "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"no entries at all",
       "",
       {"linux-x86_64"},
       "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto manifest = platforms(c.entries);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    const auto source = manifest->source_for(c.keys);
    // One string is compared either way, so a case expecting an error fails if a URL comes back,
    // and the reverse.
    EXPECT_EQ(source ? source->url : source.error(), c.chosen_or_error);
  }
}

TEST(ReleaseManifest, RefusesInvalidManifestsWithTheirReason) {
  struct Case {
    std::string_view json, error;
  };
  // Each error names the first problem, with paths such as platforms.linux-x86_64. Duplicate keys
  // are refused at every level instead of the last one winning. A flat manifest reports a missing
  // url or signature against the updater response, while a platform entry reports them as missing
  // fields of that entry. A relative or schemeless URL fails with Bad scheme.
  const Case cases[] = {
      {R"([])", "invalid type: array, expected a release manifest object"},
      {R"("0.2.4")", "invalid type: string, expected a release manifest object"},
      {R"({"version": "0.2.4", "version": "0.2.5", "url": "https://e.org/p", "signature": "s"})",
       "duplicate field `version`"},
      {R"({"version": "0.2.4", "platforms": {"linux-x86_64": {"url": "https://e.org/p", "url": "https://e.org/q",
       "signature": "s"}}})",
       "duplicate field `url`"},
      {R"({"version": "0.2.4", "platforms": {"linux-x86_64": {"url": "https://e.org/p", "signature": "s"},
       "linux-x86_64": {"url": "https://e.org/q", "signature": "s"}}})",
       "duplicate field `linux-x86_64`"},
      {R"({"url": "https://e.org/p", "signature": "s"})", "missing field `version`"},
      {R"({"version": 2, "url": "https://e.org/p", "signature": "s"})",
       "invalid type: number, expected a string for `version`"},
      {R"({"version": null, "url": "https://e.org/p", "signature": "s"})",
       "invalid type: null, expected a string for `version`"},
      {R"({"version": "0.2", "url": "https://e.org/p", "signature": "s"})",
       "invalid value for `version`: expected major.minor.patch"},
      {R"({"version": "V0.2.4", "url": "https://e.org/p", "signature": "s"})",
       "invalid value for `version`: unexpected character 'V' in major version"},
      {R"({"version": "0.2.4", "notes": ["a"], "url": "https://e.org/p", "signature": "s"})",
       "invalid type: array, expected a string for `notes`"},
      {R"({"version": "0.2.4", "pub_date": 20250131, "url": "https://e.org/p", "signature": "s"})",
       "invalid type: number, expected a string for `pub_date`"},
      {R"({"version": "0.2.4", "pub_date": "2025-01-31", "url": "https://e.org/p", "signature": "s"})",
       "invalid value for `pub_date`: expected \"T\" between the date and the time"},
      {R"({"version": "0.2.4", "signature": "s"})", "the `url` field was not set on the updater response"},
      {R"({"version": "0.2.4", "url": "https://e.org/p"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "0.2.4", "url": "https://e.org/p", "signature": 7})",
       "invalid type: number, expected a string for `signature`"},
      {R"({"version": "0.2.4", "url": "/downloads/p.deb", "signature": "s"})", "invalid value for `url`: Bad scheme"},
      {R"({"version": "0.2.4", "platforms": []})", "invalid type: array, expected an object for `platforms`"},
      {R"({"version": "0.2.4", "platforms": {"linux-x86_64": "https://e.org/p"}})",
       "invalid type: string, expected an object for `platforms.linux-x86_64`"},
      {R"({"version": "0.2.4", "platforms": {"linux-x86_64": {"signature": "s"}}})",
       "missing field `url` in `platforms.linux-x86_64`"},
      {R"({"version": "0.2.4", "platforms": {"linux-x86_64": {"url": "https://e.org/p"}}})",
       "missing field `signature` in `platforms.linux-x86_64`"},
      {R"({"version": "0.2.4", "platforms": {"linux-x86_64": {"url": 1, "signature": "s"}}})",
       "invalid type: number, expected a string for `url` in `platforms.linux-x86_64`"},
      {R"({"version": "0.2.4", "platforms": {"a": {"url": "no url", "signature": "s"}}})",
       "invalid value for `platforms.a.url`: Bad scheme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // None of these errors carries the "not JSON: " prefix, so JsonBody::parse accepts even the
    // duplicate keys and ReleaseManifest::read is what refuses them.
    const auto manifest = read(c.json);
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error(), c.error);
  }
}

TEST(ReleaseManifest, BodiesThatAreNotJson) {
  // 300 nested arrays are valid JSON syntax yet must be refused, while the 200 below parse, so the
  // nesting limit lies between the two.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  for (std::string_view body :
       {std::string_view(""), std::string_view("<html>502</html>"), std::string_view("{\"version\": \"0.2.4\""),
        std::string_view("\"\xff\""), std::string_view(deep)}) {
    // Only the first 20 characters name the case, which keeps the 600-character deep body out of
    // the trace.
    SCOPED_TRACE(body.substr(0, 20));
    const auto parsed = JsonBody::parse(body);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_TRUE(parsed.error().starts_with("error decoding response body: ")) << parsed.error();
  }
  EXPECT_TRUE(JsonBody::parse(std::string(200, '[') + std::string(200, ']')).has_value());
}

TEST(DateTime, ReadsAndWritesRfc3339) {
  // Each pair is an input and what to_string writes back. Lowercase t and z are written uppercase.
  // Fractional seconds lose trailing zeros and are cut to nine digits. Offsets keep their own
  // form, so -00:30 and +00:00 are not turned into Z. A leap day, second 60 and year 0000 are
  // accepted.
  const std::pair<std::string_view, std::string_view> valid[] = {
      {"2025-01-31T12:00:00Z", "2025-01-31T12:00:00Z"},
      {"2025-01-31t12:00:00z", "2025-01-31T12:00:00Z"},
      {"2025-01-31T13:00:00.500+01:00", "2025-01-31T13:00:00.5+01:00"},
      {"2025-01-31T13:00:00.123456789123-00:30", "2025-01-31T13:00:00.123456789-00:30"},
      {"2024-02-29T23:59:59+00:00", "2024-02-29T23:59:59+00:00"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
      {"0000-01-01T00:00:00+23:59", "0000-01-01T00:00:00+23:59"},
  };
  for (const auto& [text, written] : valid) {
    const auto date = DateTime::parse(text);
    ASSERT_TRUE(date.has_value()) << text << ": " << date.error();
    EXPECT_EQ(date->to_string(), written);
  }
  // Refused: no time, a space instead of T, no offset, an unpadded month, month 13, the 29th of
  // February outside leap years (including a century year not divisible by 400), day 31 of a
  // 30-day month, hour 24, minute 60, second 61, a dot without digits, an offset without a colon
  // or of 24 hours, a trailing space and a sign before the year.
  for (std::string_view text :
       {"2025-01-31", "2025-01-31 12:00:00Z", "2025-01-31T12:00:00", "2025-1-31T12:00:00Z", "2025-13-01T12:00:00Z",
        "2023-02-29T12:00:00Z", "1900-02-29T12:00:00Z", "2025-04-31T12:00:00Z", "2025-01-31T24:00:00Z",
        "2025-01-31T12:60:00Z", "2025-01-31T12:00:61Z", "2025-01-31T12:00:00.Z", "2025-01-31T12:00:00+0100",
        "2025-01-31T12:00:00+24:00", "2025-01-31T12:00:00Z ", "+2025-01-31T12:00:00Z"}) {
    EXPECT_FALSE(DateTime::parse(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace quorvell::update
