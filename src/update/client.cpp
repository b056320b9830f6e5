/*
 * Fetches a release manifest from the configured endpoints, turns a newer version into an Update,
 * downloads its package and hands it on only after a minisign check. check walks the endpoints
 * through ManifestReader; download streams through PackageReader, which reports events and caps
 * the size; install passes the verified bytes to the Debian installer. The JSON texts for the page
 * are built by hand, with each string escaped through json_text.
 */
#include "update/client.h"

#include <nlohmann/json.hpp>

#include "update/debian_install.h"
#include "update/minisign.h"
#include "update/release_manifest.h"

namespace quorvell::update {
namespace {

// Far beyond a real manifest or package: an endless answer ends with an
// error instead of exhausting memory.
constexpr std::size_t max_manifest_size = std::size_t{16} << 20;
constexpr std::size_t max_package_size = std::size_t{512} << 20;

// Returns std::unexpected, which converts into any std::expected with a string error, so each
// function here can return it directly.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool is_success(long status) { return status >= 200 && status <= 299; }

std::string json_text(std::string_view text) {
  // Dumps the text as one compact JSON string literal, quotes and escapes included; invalid UTF-8
  // becomes U+FFFD instead of throwing.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string user_agent(const Settings& settings) { return "Quorvell-Updater/" + settings.current_version.to_string(); }

// A manifest body: read whole when the status is one to read, else dropped.
class ManifestReader final : public ResponseHandler {
 public:
  long status = 0;
  std::string body;
  bool too_large = false;

  // A 204 or non-2xx status answers false, so no body is taken; check reads 204 as no update. An
  // announced length over the cap stops before any piece.
  bool on_response(long response_status, std::optional<std::uint64_t> content_length) override {
    status = response_status;
    if (status == 204 || !is_success(status)) return false;
    too_large = content_length && *content_length > max_manifest_size;
    return !too_large;
  }
  bool on_piece(std::span<const unsigned char> piece) override {
    // Checked per piece as well, so a body without a Content-Length is capped too: with 10 bytes
    // short of 16 MiB held, a 20-byte piece sets too_large and nothing is appended.
    too_large = body.size() + piece.size() > max_manifest_size;
    if (!too_large) body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return !too_large;
  }
};

class PackageReader final : public ResponseHandler {
 public:
  explicit PackageReader(const DownloadEvents& events) : events_(events) {}
  long status = 0;
  std::vector<unsigned char> bytes;
  bool too_large = false;

  bool on_response(long response_status, std::optional<std::uint64_t> content_length) override {
    status = response_status;
    // Unlike the manifest reader, any 2xx including 204 is read; Started goes out only once the
    // status and the announced size pass.
    if (!is_success(status)) return false;
    too_large = content_length && *content_length > max_package_size;
    if (too_large) return false;
    // One allocation of the announced size: no copies while growing.
    if (content_length) bytes.reserve(*content_length);
    events_({DownloadEvent::Kind::Started, content_length});
    return true;
  }
  bool on_piece(std::span<const unsigned char> piece) override {
    too_large = bytes.size() + piece.size() > max_package_size;
    if (too_large) return false;
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    events_({DownloadEvent::Kind::Progress, std::nullopt, piece.size()});
    return true;
  }

 private:
  // A reference: the events given to download outlive the reader, which lives only within that
  // call.
  const DownloadEvents& events_;
};

}  // namespace

std::string offered_update_json(std::uint32_t rid, const SemanticVersion& current_version, const Update& update) {
  // Strings pass through json_text; raw_json goes in unquoted, being compact JSON already.
  return "{\"rid\":" + std::to_string(rid) + ",\"currentVersion\":" + json_text(current_version.to_string()) +
         ",\"version\":" + json_text(update.version.to_string()) +
         ",\"date\":" + (update.date ? json_text(update.date->to_string()) : "null") +
         ",\"body\":" + (update.notes ? json_text(*update.notes) : "null") + ",\"rawJson\":" + update.raw_json + '}';
}

std::string DownloadEvent::to_json() const {
  switch (kind) {
    case Kind::Started:
      return "{\"event\":\"Started\",\"data\":{\"contentLength\":" +
             (content_length ? std::to_string(*content_length) : "null") + "}}";
    case Kind::Progress:
      return "{\"event\":\"Progress\",\"data\":{\"chunkLength\":" + std::to_string(chunk_length) + "}}";
    case Kind::Finished:
      break;
  }
  return "{\"event\":\"Finished\"}";
}

std::expected<std::optional<Update>, std::string> Client::check(const RequestOptions& options) const {
  std::optional<std::string> remembered;
  std::optional<ReleaseManifest> manifest;
  std::string raw_json;
  // Endpoints are tried in order. A transport error, an oversized body or an unreadable manifest
  // is remembered and the next one tried; a bad URL or unparsable JSON ends the check at once.
  for (const std::string& endpoint : settings_.endpoints) {
    const std::string url = endpoint_url(endpoint, settings_);
    if (auto parsed = check_url(url); !parsed) return fail(parsed.error());
    ManifestReader response;
    if (auto done = http_get({url, "application/json", user_agent(settings_), options, settings_.limits, trust_store_},
                             response);
        !done) {
      remembered = done.error();
      continue;
    }
    if (response.too_large) {
      remembered =
          "The release manifest at " + url + " is larger than " + std::to_string(max_manifest_size >> 20) + " MiB";
      continue;
    }
    if (response.status == 204) return std::nullopt;
    // Other statuses move on without replacing a remembered failure: an error at the first
    // endpoint, then a 404 at the second, reports the first error; 404s alone give the generic
    // failure below.
    if (!is_success(response.status)) continue;
    auto body = JsonBody::parse(response.body);
    if (!body) return fail(body.error());
    auto read = ReleaseManifest::read(*body);
    if (!read) {
      remembered = read.error();
      continue;
    }
    manifest = std::move(*read);
    raw_json = body->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A manifest found clears failures remembered from earlier endpoints.
    remembered.reset();
    break;
  }
  if (remembered) return fail(*remembered);
  if (!manifest) return fail("Could not fetch a valid release JSON from the remote");

  // The download is chosen first: a manifest without one for this build
  // fails even when it offers nothing newer.
  auto source = manifest->source_for(target_keys(settings_));
  if (!source) return fail(source.error());

  // An equal version counts as nothing new.
  if (!(manifest->version > settings_.current_version)) return std::nullopt;
  return Update{std::move(manifest->version), manifest->pub_date,           std::move(manifest->notes),
                std::move(source->url),       std::move(source->signature), std::move(raw_json)};
}

std::expected<VerifiedPackage, std::string> Client::download(const Update& update, const RequestOptions& options,
                                                             const DownloadEvents& events) const {
  PackageReader response(events);
  if (auto done = http_get({update.download_url, "application/octet-stream", user_agent(settings_), options,
                            settings_.limits, trust_store_},
                           response);
      !done)
    return fail(done.error());
  if (!is_success(response.status))
    return fail("`Download request failed with status: " + status_text(response.status) + "`");
  if (response.too_large)
    return fail("The package at " + update.download_url + " is larger than " + std::to_string(max_package_size >> 20) +
                " MiB");
  // Finished is sent once all bytes have arrived and before the signature is checked, so it also
  // comes ahead of a verification failure.
  events({DownloadEvent::Kind::Finished, std::nullopt});

  // The signature from the manifest must verify the exact bytes received under the configured
  // public key.
  if (auto verified = verify_minisign(settings_.pubkey, update.signature, response.bytes); !verified)
    return fail(verified.error());
  // VerifiedPackage's constructor is private to Client, so only a verified download yields one.
  return VerifiedPackage(std::move(response.bytes));
}

std::expected<void, std::string> Client::install(const VerifiedPackage& package) const {
  return install_debian_package(package.bytes(), settings_.temporary_locations, settings_.current_version);
}

std::expected<void, std::string> Client::download_and_install(const Update& update, const RequestOptions& options,
                                                              const DownloadEvents& events) const {
  auto package = download(update, options, events);
  if (!package) return fail(package.error());
  return install(*package);
}

}  // namespace quorvell::update
