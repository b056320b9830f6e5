#pragma once

// HTTPS GET requests through libcurl: https only (redirects too), the
// server's certificate and host name always verified against the trust
// store, never through a proxy, connecting and stalls bounded, the body
// handed over piece by piece as it arrives.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/settings.h"

namespace quorvell::update {

// What the caller of a check or a download may add. Where and what is
// fetched is the client's own choice: a caller can only end a request sooner.
struct RequestOptions {
  std::optional<std::chrono::milliseconds> timeout;  // the whole request; none: only the settings' limits
};

struct HttpGet {
  std::string url;
  std::string_view accept;  // the Accept header
  std::string user_agent;
  const RequestOptions& options;
  const RequestLimits& limits;
  const TrustStore& trust_store;
};

// Receives the final response (after redirects).
class ResponseHandler {
 public:
  // Once, before the first piece of the body (also for an empty body):
  // the status, and the Content-Length when it is a plain decimal number.
  // False stops the transfer.
  virtual bool on_response(long status, std::optional<std::uint64_t> content_length) = 0;
  // Each piece of the body as it arrives. False stops the transfer.
  virtual bool on_piece(std::span<const unsigned char> piece) = 0;

 protected:
  ~ResponseHandler() = default;
};

// Nothing once the transfer has ended, whole or stopped by the handler;
// else the HTTP client's error text, which names the failure and the URL.
std::expected<void, std::string> http_get(const HttpGet& request, ResponseHandler& handler);

// Nothing when `text` is an absolute URL as the HTTP client reads it, else
// the URL parser's reason.
std::expected<void, std::string> check_url(const std::string& text);

// "404 Not Found": the code and its standard reason phrase.
std::string status_text(long status);

}  // namespace quorvell::update
