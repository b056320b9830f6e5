// The packer run as the build runs it, on page directories made here, and
// a page it packed compiled in.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "packer_page.h"
#include "shell/asset_table.h"

#ifndef PACK_ASSETS
#error "PACK_ASSETS must name the pack_assets executable"
#endif

namespace quorvell::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Outcome {
  int exit_code;
  std::string errors;
};

class PackAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("pack_assets_test-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    page = dir / "dist";
    output = dir / "out/generated/embedded_assets.cpp";
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome pack(const std::string& arguments) const {
    const fs::path errors = dir / "errors.txt";
    const std::string command = "'" PACK_ASSETS "' " + arguments + " 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(errors)};
  }
  Outcome pack(const fs::path& page, const fs::path& output) const {
    return pack("'" + page.string() + "' '" + output.string() + "'");
  }

  void make_page() const { write_packer_page(page); }

  fs::path dir;
  fs::path page;
  fs::path output;
};

// The page packed by the build and compiled into this test: every file
// comes back byte for byte, sorted by path whatever order the directory
// lists them in, and each script has its hash.
TEST(PackedPage, HoldsEveryFileWithItsBytes) {
  const shell::AssetTable assets = shell::embedded_assets();
  std::vector<std::string_view> paths;
  for (const shell::EmbeddedFile& file : assets.files) paths.push_back(file.path);
  std::vector<std::string_view> expected;
  for (const PageFile& file : packer_page) expected.push_back(file.path);
  std::ranges::sort(expected);
  ASSERT_EQ(paths.size(), expected.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], "/" + std::string(expected[i]));

  for (const PageFile& file : packer_page) {
    SCOPED_TRACE(file.path);
    const shell::EmbeddedFile* entry = assets.find(file.path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, file.bytes.size());
    EXPECT_EQ(assets.get(file.path), std::string(file.bytes));
  }

  // One hash per script only.
  EXPECT_EQ(assets.script_hashes.size(), 2U);
  EXPECT_EQ(std::ranges::count(assets.script_hashes, main_script_hash), 1);
}

TEST_F(PackAssets, RewritesOnlyWhenThePageChanges) {
  make_page();
  ASSERT_EQ(pack(page, output).exit_code, 0);
  const std::string first = read_file(output);

  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(output, long_ago);
  write_file(page / "index.html", read_file(page / "index.html"));  // same bytes, new time
  ASSERT_EQ(pack(page, output).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(output), long_ago);
  EXPECT_EQ(read_file(output), first);

  write_file(page / "assets/main-Ab1.js", "abcd");
  ASSERT_EQ(pack(page, output).exit_code, 0);
  EXPECT_NE(fs::last_write_time(output), long_ago);
  const std::string second = read_file(output);
  EXPECT_EQ(count(second, main_script_hash), 0U);
  // The SHA-256 of "abcd": the new bytes were packed.
  EXPECT_EQ(count(second, "'sha256-iNQmb9TmM40TuEX88olXnSCciXgjuSF9o+Fhk28DFYk='"), 1U);
  EXPECT_FALSE(fs::exists(output.string() + ".tmp"));
}

TEST_F(PackAssets, SamePageGivesTheSameSource) {
  make_page();
  ASSERT_EQ(pack(page, dir / "a.cpp").exit_code, 0);
  ASSERT_EQ(pack(page, dir / "b.cpp").exit_code, 0);
  EXPECT_EQ(read_file(dir / "a.cpp"), read_file(dir / "b.cpp"));
}

TEST_F(PackAssets, RefusesWhatIsNotABuiltPage) {
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "only-folders/a/b");
  write_file(dir / "plain-file", "x");
  struct Case {
    fs::path page;
    std::string_view message;
  };
  for (const Case& c : {Case{dir / "missing", "does not exist"}, Case{dir / "empty", "holds no files"},
                        Case{dir / "only-folders", "holds no files"}, Case{dir / "plain-file", "not a directory"}}) {
    const fs::path out = dir / "refused.cpp";
    const Outcome run = pack(c.page, out);
    EXPECT_NE(run.exit_code, 0) << c.page;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.page << ": " << run.errors;
    EXPECT_FALSE(fs::exists(out)) << c.page;
  }
  const Outcome usage = pack("'" + (dir / "empty").string() + "'");
  EXPECT_NE(usage.exit_code, 0);
  EXPECT_NE(usage.errors.find("usage: pack_assets <dist-dir> <output.cpp>"), std::string::npos) << usage.errors;
}

}  // namespace
}  // namespace quorvell::testing
