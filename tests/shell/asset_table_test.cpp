// The embedded page against the directory it was packed from, and the
// lookup and decompression on tables made here.
//
// Built twice: over the page of this build (QUORVELL_PAGE_FROM_WEB is 1 when
// that is the real page from web/), and over a fixture page whose file names
// and contents stress the generated source.

#include "shell/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef QUORVELL_PAGE_DIR
#error "QUORVELL_PAGE_DIR must name the directory the embedded page was packed from"
#endif

namespace quorvell::shell {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// URL path -> bytes of every file of the page directory.
std::map<std::string, std::string> page_directory() {
  const fs::path root = fs::canonical(QUORVELL_PAGE_DIR);
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files.emplace("/" + entry.path().lexically_relative(root).generic_string(), read_file(entry.path()));
    }
  }
  return files;
}

std::vector<unsigned char> brotli(std::string_view bytes) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()));
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size, out.data()));
  out.resize(size);
  return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

TEST(EmbeddedPage, IndexWithAndWithoutLeadingSlash) {
  const AssetTable assets = embedded_assets();
  const std::optional<std::string> bare = assets.get("index.html");
  const std::optional<std::string> rooted = assets.get("/index.html");
  ASSERT_TRUE(bare.has_value());
  ASSERT_TRUE(rooted.has_value());
  EXPECT_EQ(*bare, *rooted);
  EXPECT_TRUE(starts_with_ignoring_case(*bare, "<!doctype html")) << bare->substr(0, 40);
  EXPECT_EQ(assets.find("index.html"), assets.find("/index.html"));
}

TEST(EmbeddedPage, MissesFindNothing) {
  const AssetTable assets = embedded_assets();
  for (std::string_view path :
       {"/missing.js", "INDEX.HTML", "/Index.html", "/assets/", "assets", "", "/", "//index.html", "index.html/",
        "/index.html ", " /index.html", "/index.htm", "./index.html", "/./index.html"}) {
    EXPECT_EQ(assets.find(path), nullptr) << '"' << path << '"';
    EXPECT_EQ(assets.get(path), std::nullopt) << '"' << path << '"';
  }
}

// Every file of the page directory, and nothing else, is in the table, and
// comes back byte for byte.
TEST(EmbeddedPage, HoldsExactlyThePageDirectory) {
  const AssetTable assets = embedded_assets();
  const std::map<std::string, std::string> expected = page_directory();

  std::set<std::string_view> paths;
  std::size_t stored = 0;
  std::size_t total = 0;
  for (const EmbeddedFile& file : assets.files) {
    EXPECT_TRUE(file.path.starts_with('/')) << file.path;
    EXPECT_TRUE(paths.insert(file.path).second) << "twice: " << file.path;
    const auto source = expected.find(std::string(file.path));
    if (source == expected.end()) {
      ADD_FAILURE() << file.path << " is embedded but not in " << QUORVELL_PAGE_DIR;
      continue;
    }
    const std::optional<std::string> bytes = assets.get(file.path);
    ASSERT_TRUE(bytes.has_value()) << file.path;
    EXPECT_EQ(bytes->size(), file.size) << file.path;
    // A mismatch usually means the page was rebuilt after this test.
    EXPECT_TRUE(*bytes == source->second) << file.path << " differs from " << QUORVELL_PAGE_DIR;
    stored += file.compressed.size();
    total += file.size;
  }
  EXPECT_EQ(assets.files.size(), expected.size());
  EXPECT_LT(stored, total) << "the page is meant to stay compressed";
}

TEST(EmbeddedPage, RealPageHasSixteenFiles) {
  if (!QUORVELL_PAGE_FROM_WEB) GTEST_SKIP() << "built over " << QUORVELL_PAGE_DIR << ", not web/";
  const AssetTable assets = embedded_assets();
  EXPECT_EQ(assets.files.size(), 16U);
  EXPECT_EQ(assets.script_hashes.size(), 13U);
}

// One hash per script, in the form a content-security policy names it; no
// other file has one. That it is the script's digest is checked on a known
// one (pack_assets_test), not by working it out again here.
TEST(EmbeddedPage, OneHashPerScript) {
  const AssetTable assets = embedded_assets();
  const auto scripts = std::count_if(assets.files.begin(), assets.files.end(),
                                     [](const EmbeddedFile& file) { return file.path.ends_with(".js"); });
  EXPECT_EQ(assets.script_hashes.size(), static_cast<std::size_t>(scripts));
  std::set<std::string_view> distinct;
  for (std::string_view hash : assets.script_hashes) {
    // "'sha256-", 44 characters of padded Base64 (32 bytes), "'".
    EXPECT_EQ(hash.size(), 53U) << hash;
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
    distinct.insert(hash);
  }
  EXPECT_EQ(distinct.size(), assets.script_hashes.size()) << "the page's scripts all differ";
}

// A table made here, so that damaged streams can be tried.
class HandMadeTable : public ::testing::Test {
 protected:
  const std::string text = "<!doctype html><title>t</title>\n";
  const std::string binary = std::string("\0\x01\xff\0ICO\0", 8) + std::string(5000, 'x');
  const std::string short_text = "export const menu = 1;\n";  // stored as an uncompressed block
  const std::vector<unsigned char> text_stream = brotli(text);
  const std::vector<unsigned char> binary_stream = brotli(binary);
  const std::vector<unsigned char> empty_stream = brotli("");
  const std::vector<unsigned char> short_stream = brotli(short_text);
  const std::vector<unsigned char> truncated{text_stream.begin(), text_stream.end() - 3};
  const std::vector<unsigned char> garbage{0xde, 0xad, 0xbe, 0xef, 0x00, 0x11, 0x22, 0x33};
  const std::vector<unsigned char> flipped_header = [this] {
    std::vector<unsigned char> bytes = binary_stream;
    bytes[0] ^= 0xff;
    return bytes;
  }();

  const std::vector<EmbeddedFile> files{
      {"/index.html", text_stream, text.size()},
      {"/icon.ico", binary_stream, binary.size()},
      {"/empty.txt", empty_stream, 0},
      {"/short.js", short_stream, short_text.size()},
      {"/truncated.js", truncated, text.size()},
      {"/garbage.js", garbage, 10},
      {"/flipped.ico", flipped_header, binary.size()},
      {"/no-stream.js", {}, 4},
      {"/recorded-too-small.html", text_stream, text.size() - 1},
      {"/recorded-too-large.html", text_stream, text.size() + 1},
  };
  const AssetTable assets{files, {}};
};

TEST_F(HandMadeTable, GoodStreamsDecompress) {
  struct Case {
    std::string_view path;
    std::string expected;
  };
  for (const Case& c : {Case{"index.html", text}, Case{"/index.html", text}, Case{"icon.ico", binary},
                        Case{"/empty.txt", ""}, Case{"short.js", short_text}}) {
    const std::optional<std::string> bytes = assets.get(c.path);
    ASSERT_TRUE(bytes.has_value()) << c.path;
    EXPECT_TRUE(*bytes == c.expected) << c.path;
  }
}

TEST_F(HandMadeTable, DamagedStreamsGiveNothing) {
  for (std::string_view path : {"/truncated.js", "/garbage.js", "/flipped.ico", "/no-stream.js",
                                "/recorded-too-small.html", "/recorded-too-large.html"}) {
    EXPECT_NE(assets.find(path), nullptr) << path;
    EXPECT_EQ(assets.get(path), std::nullopt) << path;
  }
}

TEST_F(HandMadeTable, FindGivesTheEntryItself) {
  EXPECT_EQ(assets.find("icon.ico"), &files[1]);
  EXPECT_EQ(assets.find("/empty.txt"), &files[2]);
  EXPECT_EQ(AssetTable{}.find("/index.html"), nullptr);
  EXPECT_EQ(AssetTable{}.get("index.html"), std::nullopt);
}

}  // namespace
}  // namespace quorvell::shell
