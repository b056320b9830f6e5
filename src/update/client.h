#pragma once

// The update client: asks the update endpoints for a release manifest,
// offers a newer version, downloads its package, trusts it only with a
// valid minisign signature by the configured key, and installs it.
//
// Every call blocks until done and touches no state beyond its arguments,
// so the shell runs them on a worker thread (or a GTask) off the window's
// event loop; download events arrive on that thread, to be handed to the
// main loop. Before starting any of them, call prepare_trust_store() on the
// main thread and give its result to the client.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/http.h"
#include "update/rfc3339.h"
#include "update/semantic_version.h"
#include "update/settings.h"

namespace quorvell::update {

// An offered update, as the shell keeps it under its rid until the program
// ends.
struct Update {
  SemanticVersion version;
  std::optional<DateTime> date;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  // Base64 of the minisign signature file
  std::string raw_json;   // the whole release manifest, compact JSON
};

// The data the page receives for an offered update, keys in order: rid,
// currentVersion, version, date (RFC 3339 or null), body (the notes or
// null), rawJson.
std::string offered_update_json(std::uint32_t rid, const SemanticVersion& current_version, const Update& update);

// One message of a download's channel.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind;
  std::optional<std::uint64_t> content_length;  // started: the Content-Length, if plain
  std::size_t chunk_length = 0;                 // progress: the bytes of this piece

  // {"event":"Started","data":{"contentLength":n|null}},
  // {"event":"Progress","data":{"chunkLength":n}}, {"event":"Finished"}
  std::string to_json() const;
};
using DownloadEvents = std::function<void(const DownloadEvent&)>;

// Package bytes whose signature has been verified: the only bytes install
// takes, so nothing unverified is ever written or installed.
class VerifiedPackage {
 public:
  std::span<const unsigned char> bytes() const { return bytes_; }

 private:
  friend class Client;
  explicit VerifiedPackage(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  std::vector<unsigned char> bytes_;
};

class Client {
 public:
  Client(Settings settings, TrustStore trust_store)
      : settings_(std::move(settings)), trust_store_(std::move(trust_store)) {}

  // None when no newer version is offered (or the server answers 204), the
  // update otherwise; else the failure text for the page. Only this build's
  // target keys count.
  std::expected<std::optional<Update>, std::string> check(const RequestOptions& options) const;

  // The whole package in memory, once its signature verified. `events` gets
  // started, one progress per piece, then finished.
  std::expected<VerifiedPackage, std::string> download(const Update& update, const RequestOptions& options,
                                                       const DownloadEvents& events) const;

  // As this build's package type: always a Debian package, and only one
  // whose own version is newer than the running one. The manifest's version
  // is nobody's word: the signature covers the package alone.
  std::expected<void, std::string> install(const VerifiedPackage& package) const;

  std::expected<void, std::string> download_and_install(const Update& update, const RequestOptions& options,
                                                        const DownloadEvents& events) const;

 private:
  Settings settings_;
  TrustStore trust_store_;
};

}  // namespace quorvell::update
