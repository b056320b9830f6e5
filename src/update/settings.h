#pragma once

// What the update client runs with: the updater settings of the application
// context, the build facts it compares and looks up with, and the trust
// store its connections verify against.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/semantic_version.h"

namespace quorvell::update {

// The CA bundle file and directory every connection verifies against.
struct TrustStore {
  std::string ca_file;
  std::string ca_dir;
};

// Call on the main thread before any update work starts on another thread:
// sets SSL_CERT_FILE to "/etc/ssl/certs/ca-certificates.crt" and SSL_CERT_DIR
// to "/etc/ssl/certs" where they are unset (the installer programs inherit
// them), and returns the values now in force, which the client hands to
// libcurl itself. Changing the environment while other threads run is a data
// race in the C library, hence the main thread. The HTTP library's one-time
// set-up, which must not race either, happens here too.
TrustStore prepare_trust_store();

// Every request ends: a server that does not complete the connection (TLS
// included) in `connect_timeout`, or sends less than
// `low_speed_bytes_per_second` on average over `low_speed_window`, fails it.
struct RequestLimits {
  std::chrono::milliseconds connect_timeout{30'000};
  long low_speed_bytes_per_second = 1024;
  std::chrono::seconds low_speed_window{60};
};

struct Settings {
  std::vector<std::string> endpoints;  // release-manifest URLs, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  SemanticVersion current_version;
  std::optional<std::string> package_type;  // "deb", …; none when the marker is unknown
  // Where the install makes its private temporary directory, in order:
  // the user's runtime directory, then /tmp. The web processes' sandbox
  // gives them an empty runtime directory and /tmp of their own, so the
  // package waits where the page cannot reach it.
  std::vector<std::filesystem::path> temporary_locations;
  RequestLimits limits;

  // From the application context's updater settings and the build facts.
  // Every endpoint must be an https URL. Reads the environment for the
  // temporary locations, so call it on the main thread too.
  static std::expected<Settings, std::string> read(std::vector<std::string> endpoints, std::string pubkey,
                                                   SemanticVersion current_version,
                                                   std::optional<std::string> package_type);
};

// The request URL of an endpoint: its placeholders replaced in order, the
// percent-encoded forms first ("%7B%7Bcurrent_version%7D%7D" …), then
// "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}".
std::string endpoint_url(std::string_view endpoint, const Settings& settings);

// The release-manifest keys this build looks up, in order:
// "linux-x86_64-deb", "linux-x86_64" (only the latter without a package type).
std::vector<std::string> target_keys(const Settings& settings);

}  // namespace quorvell::update
