/*
 * Turns the configured updater values into Settings and derives the request strings for this
 * build. read checks every endpoint for an https scheme and picks the temporary locations from the
 * environment. endpoint_url fills an endpoint's placeholders with the current version and this
 * build's target, architecture and package type. target_keys lists the manifest keys to look up,
 * most specific first, and prepare_trust_store does the one-time process set-up.
 */
#include "update/settings.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

namespace quorvell::update {
namespace {

// The words the update server knows this build by.
constexpr std::string_view os_word = "linux";
#if defined(__x86_64__)
constexpr std::string_view arch_word = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view arch_word = "aarch64";
#else
#error "no update target word for this architecture"
#endif

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Control characters, non-ASCII bytes and "+" (which a query would read as
// a space) are encoded; a semantic version needs nothing else.
std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "1.0.0+build.5" becomes "1.0.0%2Bbuild.5"; digits, letters, "." and "-" pass unchanged.
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

}  // namespace

TrustStore prepare_trust_store() {
  static std::once_flag http_library;
  std::call_once(http_library, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // The last argument 0 keeps any value that is already set; the getenv calls then read whichever
  // value is in force.
  setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 0);
  setenv("SSL_CERT_DIR", "/etc/ssl/certs", 0);
  return TrustStore{std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR")};
}

std::expected<Settings, std::string> Settings::read(std::vector<std::string> endpoints, std::string pubkey,
                                                    SemanticVersion current_version,
                                                    std::optional<std::string> package_type) {
  for (const std::string& endpoint : endpoints)
    if (!starts_with_ignoring_case(endpoint, "https://"))
      return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));

  // Not TMPDIR, the cache or the executable's directory: the web
  // processes' sandbox may bind those.
  std::vector<std::filesystem::path> locations;
  // Only an absolute runtime directory is used. An unset, empty or relative XDG_RUNTIME_DIR leaves
  // /tmp as the only location.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') locations.push_back(runtime);
  locations.push_back("/tmp");
  return Settings{std::move(endpoints),    std::move(pubkey),    std::move(current_version),
                  std::move(package_type), std::move(locations), RequestLimits{}};
}

std::string endpoint_url(std::string_view endpoint, const Settings& settings) {
  const std::string version = percent_encode(settings.current_version.to_string());
  // Without a package type, the "{{bundle_type}}" placeholders are replaced by nothing.
  const std::string_view bundle_type = settings.package_type ? std::string_view(*settings.package_type) : "";
  std::string url(endpoint);
  replace_all(url, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(url, "%7B%7Btarget%7D%7D", os_word);
  replace_all(url, "%7B%7Barch%7D%7D", arch_word);
  replace_all(url, "%7B%7Bbundle_type%7D%7D", bundle_type);
  replace_all(url, "{{current_version}}", version);
  replace_all(url, "{{target}}", os_word);
  replace_all(url, "{{arch}}", arch_word);
  replace_all(url, "{{bundle_type}}", bundle_type);
  return url;
}

std::vector<std::string> target_keys(const Settings& settings) {
  const std::string platform = std::string(os_word) + '-' + std::string(arch_word);
  if (!settings.package_type) return {platform};
  // With package type "deb" on x86_64, this gives "linux-x86_64-deb" and then "linux-x86_64".
  return {platform + '-' + *settings.package_type, platform};
}

}  // namespace quorvell::update
