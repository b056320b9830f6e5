// What the update client runs with: the https rule for endpoints, the
// placeholders of an endpoint, this build's target keys, where the install
// may make its temporary directory, and the trust-store variables.

#include "update/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "update/package_marker.h"

namespace quorvell::update {
namespace {

Settings settings_with(std::vector<std::string> endpoints, std::string_view version = "0.2.3",
                       std::optional<std::string> package_type = "deb") {
  auto settings =
      Settings::read(std::move(endpoints), "key", *SemanticVersion::parse(version), std::move(package_type));
  EXPECT_TRUE(settings.has_value()) << settings.error();
  return *settings;
}

TEST(UpdateSettings, EveryEndpointMustUseHttps) {
  EXPECT_TRUE(Settings::read({"https://a.example/latest.json", "HTTPS://b.example/x"}, "k", {}, "deb").has_value());
  for (std::string_view endpoint :
       {"http://a.example/latest.json", "ftp://a.example/x", "https:/a.example", "a.example"}) {
    const auto settings = Settings::read({"https://a.example/", std::string(endpoint)}, "k", {}, "deb");
    ASSERT_FALSE(settings.has_value()) << endpoint;
    EXPECT_EQ(settings.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  }
}

TEST(UpdateSettings, ReplacesEndpointPlaceholdersInOrder) {
  struct Case {
    std::string_view endpoint, version, url;
    std::optional<std::string> package_type = "deb";
  };
  const Case cases[] = {
      {"https://u.example/downloads/latest.json", "0.2.3", "https://u.example/downloads/latest.json"},
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}", "0.2.3", "https://u.example/linux/x86_64/0.2.3"},
      {"https://u.example/{{bundle_type}}?v={{current_version}}&again={{current_version}}", "0.2.3",
       "https://u.example/deb?v=0.2.3&again=0.2.3"},
      // As a URL parser writes the braces of a template it was given.
      {"https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D-%7B%7Bbundle_type%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "0.2.3", "https://u.example/linux-x86_64-deb/0.2.3"},
      // "+" is encoded, so that a query does not read it as a space.
      {"https://u.example/?v={{current_version}}", "1.0.0-rc.1+build.7", "https://u.example/?v=1.0.0-rc.1%2Bbuild.7"},
      {"https://u.example/%7b%7btarget%7d%7d", "0.2.3", "https://u.example/%7b%7btarget%7d%7d"},
      {"https://u.example/{{bundle_type}}/{{TARGET}}", "0.2.3", "https://u.example//{{TARGET}}", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(endpoint_url(c.endpoint, settings_with({std::string(c.endpoint)}, c.version, c.package_type)), c.url);
  }
}

TEST(UpdateSettings, TargetKeysFollowThePackageType) {
  EXPECT_EQ(target_keys(settings_with({}, "0.2.3", "deb")),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(target_keys(settings_with({}, "0.2.3", std::nullopt)), (std::vector<std::string>{"linux-x86_64"}));
}

TEST(UpdateSettings, PackageMarker) {
  EXPECT_EQ(package_marker(), QUORVELL_PACKAGE_TYPE);  // as configured
  for (std::string_view word : {"deb", "rpm", "appimage", "msi", "nsis", "app"})
    EXPECT_EQ(package_type_word(word), word);
  for (std::string_view marker : {"", "none", "DEB", "deb ", "snap"}) EXPECT_FALSE(package_type_word(marker)) << marker;
}

// Never TMPDIR, the cache or the executable's directory, which the web
// processes' sandbox may bind.
TEST(UpdateSettings, TemporaryLocationsOutOfTheSandboxesReach) {
  setenv("TMPDIR", "/home/u/.cache/tmp", 1);
  setenv("XDG_CACHE_HOME", "/home/u/.cache", 1);
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(settings_with({}).temporary_locations, (std::vector<std::filesystem::path>{"/run/user/1000", "/tmp"}));
  // As the XDG base-directory rules say, only an absolute path counts.
  setenv("XDG_RUNTIME_DIR", "run", 1);
  EXPECT_EQ(settings_with({}).temporary_locations, (std::vector<std::filesystem::path>{"/tmp"}));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(settings_with({}).temporary_locations, (std::vector<std::filesystem::path>{"/tmp"}));
  unsetenv("TMPDIR");
  unsetenv("XDG_CACHE_HOME");
}

// Set only where unset, and what is in force handed to the HTTP client.
TEST(UpdateSettings, TrustStoreVariablesOnlyWhenUnset) {
  unsetenv("SSL_CERT_FILE");
  setenv("SSL_CERT_DIR", "/srv/certs", 1);
  const TrustStore trust = prepare_trust_store();
  EXPECT_EQ(trust.ca_file, "/etc/ssl/certs/ca-certificates.crt");
  EXPECT_EQ(trust.ca_dir, "/srv/certs");
  EXPECT_STREQ(std::getenv("SSL_CERT_FILE"), "/etc/ssl/certs/ca-certificates.crt");
  EXPECT_STREQ(std::getenv("SSL_CERT_DIR"), "/srv/certs");
  unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(prepare_trust_store().ca_dir, "/etc/ssl/certs");
  EXPECT_STREQ(std::getenv("SSL_CERT_DIR"), "/etc/ssl/certs");
}

}  // namespace
}  // namespace quorvell::update
