/*
 * Builds the Updater from manifest/updater.json plus the endpoint and key file that the build
 * supplies. The JSON may hold only windows.installMode; the endpoint and key come from outside and
 * are checked before use. check_endpoint asks for an https URL of printable ASCII with a non-empty
 * host and no user part. check_public_key asks for minisign's two-line public key layout and
 * returns the whole file in Base64.
 */
#include "updater.h"

#include <string_view>

#include "manifest_json.h"
#include "base/base64.h"

namespace quorvell::tools {

namespace {

// https only: the update check must never run over plain HTTP.
void check_endpoint(const std::string& endpoint) {
  const std::string where = "QUORVELL_UPDATE_ENDPOINT";
  constexpr std::string_view scheme = "https://";
  if (!endpoint.starts_with(scheme)) fail(where, "\"" + endpoint + "\": the update endpoint must be an https:// URL");
  // Bytes at or below 0x20 (space and control characters) and at or above 0x7F (DEL and non-ASCII)
  // are refused.
  for (char c : endpoint)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      fail(where, "\"" + endpoint + "\": spaces, control and non-ASCII characters are not allowed");
  const std::string_view rest = std::string_view(endpoint).substr(scheme.size());
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty() || host.find('@') != std::string_view::npos)
    fail(where, "\"" + endpoint + "\": expected https://<host>/<path>");
}

// The file minisign writes with -G -p: a comment line and the key line,
// each ended by a line feed. The key line is "Ed", an 8-byte key id and the
// 32-byte Ed25519 key, in Base64.
std::string check_public_key(const std::filesystem::path& path) {
  const std::string where = "QUORVELL_UPDATE_PUBKEY_FILE " + path.string();
  const std::string bytes = read_bytes(path);
  const std::size_t first_end = bytes.find('\n');
  // The first line feed must exist, and the only other one must be the last byte. "c\nk\n" passes,
  // while a missing final line feed or a third line fails.
  if (first_end == std::string::npos || bytes.empty() || bytes.back() != '\n' ||
      bytes.find('\n', first_end + 1) != bytes.size() - 1)
    fail(where, "expected exactly two lines (a comment line and the key line), each ended by a line feed");
  const std::string_view comment = std::string_view(bytes).substr(0, first_end);
  // The length size - first_end - 2 leaves out the final line feed.
  const std::string_view key_line = std::string_view(bytes).substr(first_end + 1, bytes.size() - first_end - 2);
  if (comment.find("secret key") != std::string_view::npos)
    fail(where, "this is a minisign SECRET key; point the build at the public key (minisign -G -p)");
  if (!comment.starts_with("untrusted comment: "))
    fail(where, "the first line must begin with \"untrusted comment: \"");
  const auto key = decode_base64(key_line);
  if (!key || key->size() != 42 || !key->starts_with("Ed"))
    fail(where, "the second line is not a minisign Ed25519 public key");
  // The whole file is encoded, comment line included, not only the key.
  return encode_base64(bytes);
}

}  // namespace

Updater read_updater(const std::filesystem::path& dir, const std::string& endpoint,
                     const std::filesystem::path& pubkey_file) {
  const std::string where = "manifest/updater.json";
  const json root = read_json(dir / "updater.json");
  // This runs before only_keys so that these keys get a message naming the environment variables
  // instead of the generic unknown-key one.
  for (const char* deployed : {"endpoints", "pubkey"})
    if (root.contains(deployed))
      fail(where, std::string("\"") + deployed +
                      "\" is a deployment value: set QUORVELL_UPDATE_ENDPOINT or QUORVELL_UPDATE_PUBKEY_FILE instead");
  only_keys(root, where, {"windows"});
  const json& windows = member(root, "windows", where);
  only_keys(windows, where + ".windows", {"installMode"});
  check_endpoint(endpoint);
  // Braced initialisation evaluates left to right, so the key file is checked before installMode
  // is read, and the manifest's own errors come before both.
  return Updater{endpoint, check_public_key(pubkey_file), string_member(windows, "installMode", where + ".windows")};
}

}  // namespace quorvell::tools
