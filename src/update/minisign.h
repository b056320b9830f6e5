#pragma once

// Verification of minisign signatures: Ed25519 over the BLAKE2b-512 hash of
// the data (the pre-hashed form minisign makes by default) or over the data
// itself (the legacy form), and the global signature over the signature and
// its trusted comment.

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace quorvell::update {

// `public_key` and `signature` are the Base64 of a minisign public-key file
// and of a signature file. Nothing on success, else the reason.
std::expected<void, std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                                 std::span<const unsigned char> data);

}  // namespace quorvell::update
