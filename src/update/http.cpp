/*
 * Runs one HTTPS GET through libcurl and reports the final response to a ResponseHandler. It also
 * validates URL text with libcurl's parser and turns status codes into display text. http_get sets
 * up a curl handle whose header callback tracks the Content-Length of the latest response. Its
 * body callback calls on_response once, before the first piece, and then passes each piece to
 * on_piece. All three share one Transfer on the stack of http_get. A handler that refuses stops
 * libcurl, and the call still counts as success.
 */
#include "update/http.h"

#include <curl/curl.h>

#include <memory>

namespace quorvell::update {
namespace {

// Wraps the message so it converts to any std::expected whose error type is std::string.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Strings of different lengths are unequal at once; only ASCII letters are folded, so other bytes
// must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Cuts spaces, tabs and line ends from both sides, so " 42\r\n" gives "42"; empty or all-blank
// text gives an empty view.
std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Only bare digits count: a sign, inner space or empty text gives none. A 20-digit value is
// refused by length even if it would fit, so the Content-Length is then treated as unknown.
std::optional<std::uint64_t> plain_decimal(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;  // 19 digits always fit
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Lets a unique_ptr free the header list with curl_slist_free_all.
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The list holds only the Accept header. curl_slist_append copies the text, so the local string
// may go. A null list is reported by http_get as out of memory.
std::optional<HeaderList> header_list(const HttpGet& request) {
  const std::string accept = "Accept: " + std::string(request.accept);
  curl_slist* list = curl_slist_append(nullptr, accept.c_str());
  if (!list) return std::nullopt;
  return HeaderList(list);
}

// on_header, on_body and http_get all work on this one object through the user pointer.
// content_length is rewritten by each header line, responded makes on_response fire only once, and
// stopped tells a handler's refusal apart from a libcurl failure.
struct Transfer {
  ResponseHandler& handler;
  CURL* curl;
  std::optional<std::uint64_t> content_length;
  bool responded = false;
  bool stopped = false;

  bool respond() {
    if (responded) return true;
    responded = true;
    long status = 0;
    // After redirects, libcurl reports the status of the latest response here, which is the one
    // whose body is arriving.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    stopped = !handler.on_response(status, content_length);
    return !stopped;
  }
};

// libcurl calls this once for each header line, including status lines.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain (and each interim one) starts with its
  // status line: only the final response's length counts.
  if (line.starts_with("HTTP/")) {
    transfer.content_length.reset();
  } else if (const std::size_t colon = line.find(':');
             colon != std::string_view::npos && equal_ignoring_case(line.substr(0, colon), "content-length")) {
    // "Content-Length: 1234\r\n" gives 1234. A value such as "12a" gives none, so the handler sees
    // no length.
    transfer.content_length = plain_decimal(trimmed(line.substr(colon + 1)));
  }
  // Returning the full count keeps the transfer going; any other value would make libcurl abort
  // it.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The first piece triggers on_response. If that refuses, returning 0 makes libcurl end the
  // transfer with a write error, which http_get then ignores because stopped is set.
  if (!transfer.respond()) return 0;
  if (!transfer.handler.on_piece({reinterpret_cast<const unsigned char*>(data), size * count})) {
    transfer.stopped = true;
    return 0;
  }
  return size * count;
}

}  // namespace

std::expected<void, std::string> http_get(const HttpGet& request, ResponseHandler& handler) {
  const auto headers = header_list(request);
  if (!headers) return fail("Request to " + request.url + " failed: out of memory");
  // Declared after headers, so the handle is cleaned up before the header list it points to is
  // freed.
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("Request to " + request.url + " failed: the HTTP client could not start");

  // The callbacks get a pointer to this object, so it must outlive curl_easy_perform.
  Transfer transfer{handler, curl.get(), std::nullopt};
  // libcurl writes its detailed message here. Starting it empty lets the failure path fall back to
  // curl_easy_strerror.
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // runs on worker threads
  // Redirects are limited to https as well, so a redirect cannot lead to plain HTTP.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // A chain longer than 10 redirects ends the request with an error.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // An empty path leaves libcurl's default CA store in place.
  if (!request.trust_store.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.trust_store.ca_file.c_str());
  if (!request.trust_store.ca_dir.empty()) curl_easy_setopt(c, CURLOPT_CAPATH, request.trust_store.ca_dir.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers->get());
  if (request.options.timeout)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.options.timeout->count()));
  // A server that holds the connection open without sending ends the
  // request instead of a worker thread for good.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.connect_timeout.count()));
  // With the next option, the transfer is aborted once its speed stays below this limit for the
  // whole window.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.limits.low_speed_bytes_per_second);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.low_speed_window.count()));
  // "" keeps libcurl from taking a proxy from the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(c);
  // A stop requested by the handler is success, even though libcurl reports a write error for it.
  if (transfer.stopped) return {};
  if (code != CURLE_OK)
    return fail("Request to " + request.url + " failed: " + (*error ? std::string(error) : curl_easy_strerror(code)));
  // No body piece arrived, so on_response has not run yet. It still gets called here, as the
  // handler contract requires.
  transfer.respond();  // an empty body
  return {};
}

std::expected<void, std::string> check_url(const std::string& text) {
  // With no flags, curl_url_set rejects text that lacks a scheme. The handle exists only for this
  // check.
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url) return fail("out of memory");
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0); code != CURLUE_OK)
    return fail(curl_url_strerror(code));
  return {};
}

std::string status_text(long status) {
  struct Reason {
    long status;
    std::string_view phrase;
  };
  static constexpr Reason reasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // Linear search of the table: 404 gives "404 Not Found", and a code not in it, such as 299,
  // gives "299 <unknown status code>".
  for (const Reason& reason : reasons)
    if (reason.status == status) return std::to_string(status) + ' ' + std::string(reason.phrase);
  return std::to_string(status) + " <unknown status code>";
}

}  // namespace quorvell::update
