// The packer run as the build runs it, on page directories made here.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#ifndef PACK_ASSETS
#error "PACK_ASSETS must name the pack_assets executable"
#endif

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

  void make_page() const {
    write_file(page / "index.html", "<!doctype html>\n<script type=module src=/assets/main-Ab1.js></script>\n");
    write_file(page / "assets/main-Ab1.js", "abc");
    write_file(page / "assets/lazy-Zz9.js", "export const x = 1;\n");
    write_file(page / "assets/style-Qq.css", "body { margin: 0 }\n");
    write_file(page / "icon.ico", std::string("\0\0\1\0\1\0\x10\x10\0\0", 10));
    write_file(page / "fonts/deep/a b.woff2", "wOF2");
    write_file(page / "q\"uo\\te.txt", "quoted");
  }

  fs::path dir;
  fs::path page;
  fs::path output;
};

TEST_F(PackAssets, GeneratedSourceNamesEveryFile) {
  make_page();
  const Outcome run = pack(page, output);
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  const std::string source = read_file(output);

  for (std::string_view path :
       {R"("/index.html")", R"("/assets/main-Ab1.js")", R"("/assets/lazy-Zz9.js")", R"("/assets/style-Qq.css")",
        R"("/icon.ico")", R"("/fonts/deep/a b.woff2")", R"("/q\"uo\\te.txt")"}) {
    EXPECT_EQ(count(source, std::string("{") + std::string(path) + ", file_"), 1U) << path;
  }
  EXPECT_NE(source.find("std::array<EmbeddedFile, 7> files"), std::string::npos);
  EXPECT_NE(source.find("AssetTable embedded_assets()"), std::string::npos);

  // The known SHA-256 of main-Ab1.js ("abc"), and one hash per script only.
  EXPECT_EQ(count(source, "\"'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='\""), 1U);
  EXPECT_EQ(count(source, "'sha256-"), 2U);
  EXPECT_NE(source.find("std::array<std::string_view, 2> script_hashes"), std::string::npos);

  // Sorted by path, whatever order the directory lists them in.
  EXPECT_LT(source.find("{\"/assets/lazy-Zz9.js\""), source.find("{\"/assets/main-Ab1.js\""));
  EXPECT_LT(source.find("{\"/icon.ico\""), source.find("{\"/index.html\""));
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
  EXPECT_EQ(count(second, "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="), 0U);
  EXPECT_NE(second.find("{\"/assets/main-Ab1.js\", file_1, 4}"), std::string::npos);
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
