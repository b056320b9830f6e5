/*
 * Checks minisign signatures. The key and signature arrive as Base64 of whole minisign files,
 * which are decoded and checked to be UTF-8. Each file is then split into lines and its Base64
 * lines read into fixed-size records. verify_minisign requires both key ids to match. It then
 * checks the Ed25519 signature over the data, or over its BLAKE2b hash for the "ED" form. Finally
 * it checks the global signature over that signature followed by the trusted comment. sodium_init
 * must run before any libsodium call.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"

namespace quorvell::update {
namespace {

// One message for every structural fault: wrong line count, missing prefix or wrong decoded
// length.
constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";

constexpr std::size_t algorithm_size = 2;
constexpr std::size_t key_id_size = 8;
using KeyId = std::array<unsigned char, key_id_size>;

struct PublicKey {
  KeyId key_id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
  bool prehashed = false;
  KeyId key_id;
  std::array<unsigned char, crypto_sign_BYTES> signature;
  // Points into the decoded signature file text, so that text must outlive this record, as it does
  // in verify_minisign.
  std::string_view trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature;
};

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

// Exactly `size` bytes from the Base64 on one line of a minisign file.
template <std::size_t size>
std::optional<std::array<unsigned char, size>> decode_line(std::string_view line) {
  auto bytes = decode_base64(line);
  // Any decoded length other than `size` is refused, so truncated or padded lines fail here.
  if (!bytes || bytes->size() != size) return std::nullopt;
  std::array<unsigned char, size> out;
  std::memcpy(out.data(), bytes->data(), size);
  return out;
}

// The file's lines without their line ends; a final line end or blank lines
// at the end are not lines of their own.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Example: "a\r\nb\n\n" gives "a", "b", plus a trailing empty line that the final loop drops. A
  // blank line in the middle stays and so breaks the line count.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Base64, then UTF-8 text: the file a minisign user handed over.
std::expected<std::string, std::string> decode_file(std::string_view base64, std::string_view what,
                                                    std::string_view not_text) {
  auto text = decode_base64(base64);
  // The error text from decode_base64 is passed through, prefixed by what was being decoded.
  if (!text) return fail("Invalid Base64 in " + std::string(what) + ": " + text.error());
  if (!utf8::is_well_formed(*text)) return fail(not_text);
  return text;
}

std::expected<PublicKey, std::string> read_public_key(std::string_view file) {
  const std::vector<std::string_view> lines = lines_of(file);
  // A public-key file has exactly two lines: the untrusted comment and the Base64 key line.
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment: ")) return fail(invalid_encoding);
  const auto line = decode_line<algorithm_size + key_id_size + crypto_sign_PUBLICKEYBYTES>(lines[1]);
  if (!line) return fail(invalid_encoding);
  // Keys accept only "Ed"; signatures below may also carry "ED".
  if (std::memcmp(line->data(), "Ed", algorithm_size) != 0)
    return fail("This signature algorithm is not supported by this implementation");
  PublicKey key;
  std::memcpy(key.key_id.data(), line->data() + algorithm_size, key_id_size);
  std::memcpy(key.key.data(), line->data() + algorithm_size + key_id_size, key.key.size());
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view file) {
  static constexpr std::string_view trusted_prefix = "trusted comment: ";
  const std::vector<std::string_view> lines = lines_of(file);
  // A signature file has four lines: untrusted comment, signature, trusted comment and global
  // signature.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment: ") || !lines[2].starts_with(trusted_prefix))
    return fail(invalid_encoding);
  const auto line = decode_line<algorithm_size + key_id_size + crypto_sign_BYTES>(lines[1]);
  const auto global = decode_line<crypto_sign_BYTES>(lines[3]);
  if (!line || !global) return fail(invalid_encoding);
  Signature signature;
  // "ED" marks a signature over the BLAKE2b hash of the data rather than over the data itself.
  if (std::memcmp(line->data(), "ED", algorithm_size) == 0) {
    signature.prehashed = true;
  } else if (std::memcmp(line->data(), "Ed", algorithm_size) != 0) {
    return fail("This signature algorithm is not supported by this implementation");
  }
  std::memcpy(signature.key_id.data(), line->data() + algorithm_size, key_id_size);
  std::memcpy(signature.signature.data(), line->data() + algorithm_size + key_id_size, crypto_sign_BYTES);
  // Only the text after "trusted comment: " is signed by the global signature.
  signature.trusted_comment = lines[2].substr(trusted_prefix.size());
  signature.global_signature = *global;
  return signature;
}

}  // namespace

std::expected<void, std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                                 std::span<const unsigned char> data) {
  // sodium_init returns 1 when already initialised, so only a negative result is a failure and
  // repeated calls are harmless.
  if (sodium_init() < 0) return fail("The cryptography library could not start");
  const auto key_file = decode_file(public_key, "the update public key",
                                    "The update public key could not be decoded: it must be valid Base64 of the "
                                    "contents of a minisign public-key file");
  if (!key_file) return std::unexpected(key_file.error());
  const auto signature_file = decode_file(signature, "the signature",
                                          "The signature could not be decoded: it must be valid Base64 of the "
                                          "contents of the .minisig file that minisign wrote when signing the package");
  if (!signature_file) return std::unexpected(signature_file.error());
  const auto key = read_public_key(*key_file);
  if (!key) return std::unexpected(key.error());
  const auto parsed = read_signature(*signature_file);
  if (!parsed) return std::unexpected(parsed.error());

  // Checked before any cryptography, so a key mismatch gets its own message instead of a generic
  // verification failure.
  if (parsed->key_id != key->key_id)
    return fail("The signature was created with a different key than the one provided");

  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
  std::span<const unsigned char> signed_bytes = data;
  if (parsed->prehashed) {
    // Unkeyed BLAKE2b with the maximum 64-byte output. The signature covers these 64 bytes instead
    // of the data.
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    signed_bytes = hash;
  }
  if (crypto_sign_verify_detached(parsed->signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key->key.data()) != 0)
    return fail("The signature verification failed");

  // The trusted comment is signed together with the signature.
  std::vector<unsigned char> global(parsed->signature.begin(), parsed->signature.end());
  // The signed message is the 64 signature bytes followed directly by the comment bytes, with no
  // separator.
  global.insert(global.end(), parsed->trusted_comment.begin(), parsed->trusted_comment.end());
  if (crypto_sign_verify_detached(parsed->global_signature.data(), global.data(), global.size(), key->key.data()) != 0)
    return fail("The signature verification failed");
  return {};
}

}  // namespace quorvell::update
