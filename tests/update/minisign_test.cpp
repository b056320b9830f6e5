// minisign signatures: a package is trusted only when the configured key
// signed exactly these bytes and the trusted comment that came with them.
// Keys are made in the test (libsodium), and once by the minisign program
// itself, so that the format is the real one and not only our own idea of it.

#include "update/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "signing.h"

namespace quorvell::update {
namespace {

using testing::base64;
using testing::SignatureOptions;
using testing::span_of;
using testing::TestKey;

// These need not be a real archive; only their exact bytes matter to the signature checks below.
constexpr std::string_view package = "!<arch>\ndebian-binary   the package's bytes";

// Exact error texts from verify_minisign; the cases compare them with EXPECT_EQ, so any change in
// wording breaks these tests.
constexpr std::string_view different_key = "The signature was created with a different key than the one provided";
constexpr std::string_view failed = "The signature verification failed";
constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported = "This signature algorithm is not supported by this implementation";

// Replaces line `index` (from 0) of a minisign file.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
  std::istringstream in(file);
  std::string out, current;
  // Every output line ends in a newline, even when the input's last line did not, and an index
  // past the last line returns the file unchanged.
  for (std::size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

std::string line_of(const std::string& file, std::size_t index) {
  std::istringstream in(file);
  std::string current;
  // Reads index + 1 lines; index 1 of a key file is its Base64 key line, which the key cases below
  // alter.
  for (std::size_t i = 0; i <= index; ++i) std::getline(in, current);
  return current;
}

TEST(Minisign, VerifiesOnlyTheKeysSignatureOverTheseBytes) {
  const TestKey key;
  const TestKey other;
  // A different key that claims key's id, so the id comparison passes and only the signature check
  // can refuse it; this is why its case expects failed rather than different_key.
  const TestKey impostor = TestKey::with_key_id_of(key);
  const std::string good = key.signature_file(package);
  std::string tampered_package(package);
  // Flipping the low bit of the last byte changes a single bit; both the pre-hashed and the legacy
  // signature must catch it.
  tampered_package.back() ^= 1;
  // Index 2 is the trusted-comment line; replacing it keeps the signature lines but no longer
  // matches the global signature over the comment.
  std::string tampered_comment = with_line(good, 2, "trusted comment: timestamp:1738324800\tfile:other.deb");

  struct Case {
    std::string_view name;
    std::string public_key, signature;
    std::string_view data;
    std::string_view error;  // empty: verifies
  };
  // Line endings are tolerated: CRLF and a missing final newline still verify. An Ed signature
  // over pre-hashed content is checked as legacy, so it fails instead of being accepted.
  const Case cases[] = {
      {"pre-hashed", key.public_key(), key.signature(package), package, ""},
      {"legacy", key.public_key(), key.signature(package, {.prehashed = false}), package, ""},
      {"empty package", key.public_key(), key.signature(""), "", ""},
      {"carriage returns", key.public_key(), base64(std::regex_replace(good, std::regex("\n"), "\r\n")), package, ""},
      {"no final line end", key.public_key(), base64(good.substr(0, good.size() - 1)), package, ""},
      {"tampered bytes", key.public_key(), key.signature(package), tampered_package, failed},
      {"tampered bytes, legacy", key.public_key(), key.signature(package, {.prehashed = false}), tampered_package,
       failed},
      {"another key", key.public_key(), other.signature(package), package, different_key},
      {"another key with this key's id", key.public_key(), impostor.signature(package), package, failed},
      {"tampered trusted comment", key.public_key(), base64(tampered_comment), package, failed},
      {"pre-hashed signature read as legacy", key.public_key(),
       key.signature(package, {.prehashed = true, .algorithm = "Ed"}), package, failed},
      {"unknown algorithm", key.public_key(), key.signature(package, {.algorithm = "EX"}), package, unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature is passed as Base64 of the whole .minisig file, and span_of views the package
    // bytes.
    const auto verified = verify_minisign(c.public_key, c.signature, span_of(c.data));
    if (c.error.empty()) {
      // The streamed error() is evaluated only when the expectation fails, so it is never read
      // from a result that holds a value.
      EXPECT_TRUE(verified.has_value()) << verified.error();
    } else {
      // ASSERT ends the test before error() is read from a result that holds a value.
      ASSERT_FALSE(verified.has_value());
      EXPECT_EQ(verified.error(), c.error);
    }
  }
}

TEST(Minisign, RefusesWhatIsNotAKeyOrASignatureFile) {
  const TestKey key;
  const std::string good = key.signature_file(package);
  const std::string key_file = key.public_key_file();
  struct Case {
    std::string_view name;
    std::string public_key, signature;
    std::string_view error;
  };
  // Offsets count from 0: in "not base64!" index 3 is the space, and a newline inserted at 20 is
  // reported at 20, so Base64 is not read line by line. Base64 of "ED12345678" is 10 bytes,
  // algorithm and key id with no signature. Appending AAAA adds 3 bytes to the key line. "EX" plus
  // 40 bytes gives 42 bytes, a correct key length, so only the algorithm is wrong and the error is
  // unsupported rather than invalid_encoding.
  const Case cases[] = {
      {"signature not Base64", key.public_key(), "not base64!",
       "Invalid Base64 in the signature: unexpected character at offset 3"},
      {"signature with a Base64 line break", key.public_key(), base64(good).insert(20, "\n"),
       "Invalid Base64 in the signature: unexpected character at offset 20"},
      {"signature without its padding", key.public_key(), "YWI",
       "Invalid Base64 in the signature: the text ends with incomplete data or wrong padding"},
      {"key not Base64", "RWQ*", key.signature(package),
       "Invalid Base64 in the update public key: unexpected character at offset 3"},
      {"signature not UTF-8", key.public_key(), base64("untrusted comment: \xff\xfe\n"),
       "The signature could not be decoded: it must be valid Base64 of the contents of the .minisig file that "
       "minisign wrote when signing the package"},
      {"key not UTF-8", base64("\xc3\x28"), key.signature(package),
       "The update public key could not be decoded: it must be valid Base64 of the contents of a minisign "
       "public-key file"},
      {"signature empty", key.public_key(), "", invalid_encoding},
      {"signature without its untrusted comment", key.public_key(), base64(with_line(good, 0, "comment: x")),
       invalid_encoding},
      {"signature without its trusted comment prefix", key.public_key(),
       base64(with_line(good, 2, "timestamp:1738324800")), invalid_encoding},
      {"signature line too short", key.public_key(), base64(with_line(good, 1, base64("ED12345678"))),
       invalid_encoding},
      {"signature line not Base64", key.public_key(), base64(with_line(good, 1, "@@@@")), invalid_encoding},
      {"global signature missing", key.public_key(), base64(with_line(good, 3, "")), invalid_encoding},
      {"key of one line", base64(line_of(key_file, 1) + "\n"), key.signature(package), invalid_encoding},
      {"key line too long", base64(with_line(key_file, 1, line_of(key_file, 1) + "AAAA")), key.signature(package),
       invalid_encoding},
      {"key of another algorithm", base64(with_line(key_file, 1, base64("EX" + std::string(40, 'k')))),
       key.signature(package), unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verified = verify_minisign(c.public_key, c.signature, span_of(package));
    ASSERT_FALSE(verified.has_value());
    EXPECT_EQ(verified.error(), c.error);
  }
}

// The release key this build ships with reads as a key: a package signed by
// any other key is refused for its key id.
TEST(Minisign, ReadsTheShippedReleaseKey) {
  std::ifstream in(QUORVELL_UPDATE_PUBKEY_FILE, std::ios::binary);
  // verify_minisign takes keys as Base64 of the file contents. A fresh TestKey's id cannot match,
  // so different_key shows the shipped file parsed as a key rather than failing as invalid
  // encoding.
  const std::string shipped = base64(std::string(std::istreambuf_iterator<char>(in), {}));
  const auto verified = verify_minisign(shipped, TestKey().signature(package), span_of(package));
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error(), different_key);
}

// The minisign program's own key files and signatures, both forms.
TEST(Minisign, AcceptsWhatTheMinisignProgramWrites) {
  // The pid keeps test processes running at the same time from sharing one directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("minisign_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto read = [&](const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::ofstream(dir / "package.deb", std::ios::binary) << package;
  const std::string d = dir.string();
  // -G writes k.pub and k.key, and -W leaves the key without a password so the -S calls below run
  // without prompting.
  ASSERT_EQ(std::system(("minisign -G -W -p " + d + "/k.pub -s " + d + "/k.key >/dev/null").c_str()), 0);
  // The default signature goes to package.deb.minisig with the given trusted comment; -l below
  // makes a legacy, not pre-hashed, one written by -x to legacy.minisig.
  ASSERT_EQ(
      std::system(("minisign -S -s " + d + "/k.key -m " + d + "/package.deb -t 'release 0.2.4' >/dev/null").c_str()),
      0);
  ASSERT_EQ(
      std::system(("minisign -S -l -s " + d + "/k.key -m " + d + "/package.deb -x " + d + "/legacy.minisig >/dev/null")
                      .c_str()),
      0);

  const std::string public_key = base64(read("k.pub"));
  EXPECT_TRUE(verify_minisign(public_key, base64(read("package.deb.minisig")), span_of(package)).has_value());
  EXPECT_TRUE(verify_minisign(public_key, base64(read("legacy.minisig")), span_of(package)).has_value());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvell::update
