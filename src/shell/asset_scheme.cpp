/*
 * Answers requests on the app's URI scheme from an embedded asset table. register_asset_scheme
 * gives the context a heap copy of the table and frees it through the context's destroy callback.
 * serve runs for each request: it looks up the path, decompresses the file, and finishes the
 * request with a 200 response or a not-found error. mime_type_for picks the content type from the
 * path's suffix.
 */
#include "shell/asset_scheme.h"

#include <array>
#include <string>
#include <utility>

#include "shell/app_origin.h"

namespace quorvell::shell {

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such embedded file");
  webkit_uri_scheme_request_finish_error(request, error);
}

// Every request is finished exactly once; request bodies are never read.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Each early exit finishes the request with the not-found error, so no request is left open; a
  // URI outside the app's origin is refused even when its path would match a file.
  if (!uri || !is_app_uri(uri) || !path) return finish_not_found(request);

  std::optional<std::string> bytes = assets.get(path);
  if (!bytes) return finish_not_found(request);

  const std::string_view mime = mime_type_for(path);
  // The decompressed bytes move to the heap so that the GBytes can point at them without a copy;
  // its free function deletes the string once the stream and the response release the bytes.
  auto* owned = new std::string(std::move(*bytes));
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  const std::string content_type(mime);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type is set both on the response and as a header, and no-store asks that no copy of a page
  // file be cached between loads.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".ico", "image/x-icon"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The first matching suffix wins, and the match is case-sensitive: "app.JS", or a path with none
  // of these endings, gets application/octet-stream.
  for (const auto& [extension, type] : types) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets) {
  const std::string scheme(app_scheme);
  // The context keeps its own table: a request may still arrive while the
  // context outlives whoever registered the scheme.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new AssetTable(assets),
                                         [](gpointer table) { delete static_cast<AssetTable*>(table); });
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace quorvell::shell
