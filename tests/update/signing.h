#pragma once

// Throwaway minisign keys for tests, made with libsodium in the test: the
// public-key file and signature files exactly as minisign writes them.

#include <sodium.h>

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace quorvell::update::testing {

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

inline std::string bytes_of(std::span<const unsigned char> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::span<const unsigned char> span_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

struct SignatureOptions {
  bool prehashed = true;
  std::string_view algorithm = "";  // overrides "ED" / "Ed"
  std::string trusted_comment = "timestamp:1738324800\tfile:package.deb";
};

class TestKey {
 public:
  TestKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }
  // The same key id as `other`, with a key of its own.
  static TestKey with_key_id_of(const TestKey& other) {
    TestKey key;
    key.key_id_ = other.key_id_;
    return key;
  }

  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + key_id_hex() + "\n" +
           base64("Ed" + bytes_of(key_id_) + bytes_of(public_key_)) + "\n";
  }
  std::string public_key() const { return base64(public_key_file()); }

  // The signature file of `data`: the signature over its BLAKE2b-512 hash
  // (or over the data in the legacy form), then the global signature over
  // the signature and the trusted comment.
  std::string signature_file(std::string_view data, const SignatureOptions& options = {}) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    std::string_view signed_bytes = data;
    if (options.prehashed) {
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      signed_bytes = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    const std::string signature = sign(signed_bytes);
    const std::string_view algorithm = !options.algorithm.empty() ? options.algorithm : options.prehashed ? "ED" : "Ed";
    return "untrusted comment: signature from minisign secret key\n" +
           base64(std::string(algorithm) + bytes_of(key_id_) + signature) + "\n" +
           "trusted comment: " + options.trusted_comment + "\n" + base64(sign(signature + options.trusted_comment)) +
           "\n";
  }
  std::string signature(std::string_view data, const SignatureOptions& options = {}) const {
    return base64(signature_file(data, options));
  }

 private:
  std::string sign(std::string_view message) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key_.data());
    return signature;
  }
  std::string key_id_hex() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = key_id_.size(); i-- > 0;) text += {hex[key_id_[i] >> 4], hex[key_id_[i] & 0xF]};
    return text;
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_;
  std::array<unsigned char, 8> key_id_;
};

}  // namespace quorvell::update::testing
