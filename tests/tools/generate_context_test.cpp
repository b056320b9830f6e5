// The manifest generator on copies of manifest/ with one thing wrong each: a
// bad manifest or deployment value must stop the build with a message that
// names it, never produce a context that fails at start or trusts the wrong
// server.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#if !defined(GENERATE_CONTEXT) || !defined(MANIFEST_DIR) || !defined(WINDOW_ICON)
#error "GENERATE_CONTEXT, MANIFEST_DIR and WINDOW_ICON must be defined"
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A 2 × 2 RGBA PNG.
constexpr unsigned char tiny_png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                      0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06,
                                      0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44,
                                      0x41, 0x54, 0x08, 0xd7, 0x63, 0xfc, 0xcf, 0xc0, 0xf0, 0x9f, 0x81, 0x81, 0x81,
                                      0x81, 0x89, 0x01, 0x0a, 0x00, 0x1f, 0x17, 0x02, 0x02, 0x67, 0xa9, 0xe2, 0x82,
                                      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class GenerateContext : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvell-generate-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "manifest");
    for (const char* name : {"identity.json", "window.json", "updater.json", "grant.json", "update-public.key"})
      fs::copy_file(fs::path(MANIFEST_DIR) / name, dir_ / "manifest" / name);
    key_ = (dir_ / "manifest" / "update-public.key").string();
    icon_ = WINDOW_ICON;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void edit(const std::string& file, const std::function<void(json&)>& change) {
    const fs::path path = dir_ / "manifest" / file;
    json document = json::parse(read_file(path));
    change(document);
    write_file(path, document.dump(2));
  }

  struct Result {
    int status;
    std::string message;
  };
  Result run() {
    const fs::path log = dir_ / "stderr.txt";
    const std::string command = quote(GENERATE_CONTEXT) + " " + quote((dir_ / "manifest").string()) + " " +
                                quote(endpoint_) + " " + quote(key_) + " " + quote(icon_) + " " + quote(output()) +
                                " 2>" + quote(log.string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
  }
  std::string output() const { return (dir_ / "out" / "application_context.cpp").string(); }

  fs::path dir_;
  std::string endpoint_ = "https://updates.example.org/downloads/latest.json";
  std::string key_, icon_;
};

TEST_F(GenerateContext, WritesOnlyWhenTheTextChanges) {
  ASSERT_EQ(run().status, 0);
  const std::string first = read_file(output());
  EXPECT_NE(first.find("build_application_context"), std::string::npos);
  EXPECT_NE(first.find("https://updates.example.org/downloads/latest.json"), std::string::npos);
  const auto written = fs::last_write_time(output());

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(run().status, 0);
  EXPECT_EQ(fs::last_write_time(output()), written) << "an unchanged manifest must recompile nothing";

  edit("window.json", [](json& j) { j["windows"][0]["title"] = "Quorvell \"dev\" \\ build?"; });
  ASSERT_EQ(run().status, 0);
  EXPECT_NE(fs::last_write_time(output()), written);
  EXPECT_NE(read_file(output()).find(R"(Quorvell \"dev\" \\ build?)"), std::string::npos);
}

TEST_F(GenerateContext, RefusesBadDeploymentValues) {
  struct Case {
    std::string endpoint, key_file_text, message;
  };
  const std::string good_key = read_file(key_);
  const Case cases[] = {
      {"http://quorvell.app/downloads/latest.json", good_key, "must be an https:// URL"},
      {"HTTPS://quorvell.app/x", good_key, "https://"},
      {"quorvell.app/downloads/latest.json", good_key, "https://"},
      {"https:///downloads/latest.json", good_key, "expected https://<host>/<path>"},
      {"https://user@quorvell.app/x", good_key, "expected https://<host>/<path>"},
      {"https://quorvell.app/a b", good_key, "spaces"},
      {"", good_key, "https://"},
      {"https://quorvell.app/x", "", "exactly two lines"},
      {"https://quorvell.app/x", good_key.substr(0, good_key.size() - 1), "exactly two lines"},
      {"https://quorvell.app/x", good_key + "\n", "exactly two lines"},
      // The shape of a secret key file, with nothing secret in it.
      {"https://quorvell.app/x",
       "untrusted comment: minisign encrypted secret key\nRWRTY0Iy" + std::string(200, 'A') + "\n", "SECRET key"},
      {"https://quorvell.app/x", "comment\n" + good_key.substr(good_key.find('\n') + 1), "untrusted comment: "},
      {"https://quorvell.app/x", "untrusted comment: k\nnot base64!\n", "not a minisign Ed25519 public key"},
      {"https://quorvell.app/x", "untrusted comment: k\nRWQAAAAA\n", "not a minisign Ed25519 public key"},
  };
  for (const Case& c : cases) {
    endpoint_ = c.endpoint;
    write_file(key_, c.key_file_text);
    const Result result = run();
    EXPECT_EQ(result.status, 1) << c.endpoint << " / " << c.key_file_text;
    EXPECT_NE(result.message.find(c.message), std::string::npos)
        << c.endpoint << " / " << c.key_file_text << ": " << result.message;
    EXPECT_FALSE(fs::exists(output()));
  }
}

TEST_F(GenerateContext, RefusesBadManifests) {
  struct Case {
    const char* what;
    std::string file;
    std::function<void(json&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"a lost command", "grant.json", [](json& j) { j["allowed"]["tray"].erase(0); },
       "the grant holds 127 commands, but counts.commands says 128"},
      {"a lost second entry", "grant.json", [](json& j) { j["twoEntries"]["fs"].erase(0); },
       "the grant holds 134 entries, but counts.entries says 135"},
      {"a command granted twice", "grant.json", [](json& j) { j["allowed"]["dialog"].push_back("open"); },
       "\"open\" is listed twice"},
      {"a second entry for what is not granted", "grant.json",
       [](json& j) { j["twoEntries"]["fs"].push_back("chmod"); }, "\"chmod\" is not in allowed.fs"},
      {"the program's own permission outside the grant", "grant.json",
       [](json& j) { j["ownPermissions"]["allow-evaluate-notebook"] = {"evaluate_everything"}; },
       "\"evaluate_everything\" is not in allowed.own"},
      {"a grant for no existing window", "grant.json", [](json& j) { j["entry"]["windows"] = {"mian"}; },
       "\"mian\" matches no window"},
      {"a scope of an unknown service", "grant.json", [](json& j) { j["scopes"]["shell"] = {"*"}; },
       "unknown key \"shell\""},
      {"a misspelt window field", "window.json", [](json& j) { j["windows"][0]["widht"] = 1100; },
       "unknown key \"widht\""},
      {"a window smaller than its minimum", "window.json", [](json& j) { j["windows"][0]["width"] = 500; },
       "the minimum size is larger than the window"},
      {"a negative size", "window.json", [](json& j) { j["windows"][0]["height"] = -1; }, "positive number"},
      {"a flag that is not a boolean", "window.json", [](json& j) { j["windows"][0]["resizable"] = "yes"; },
       "expected true or false"},
      {"two windows of one label", "window.json", [](json& j) { j["windows"].push_back(j["windows"][0]); },
       "\"main\" is used twice"},
      {"a version that is not semantic", "identity.json", [](json& j) { j["version"] = "0.2"; },
       "\"0.2\" is not a semantic version"},
      {"an identifier with a bad label", "identity.json", [](json& j) { j["identifier"] = "quorvellhq..webview"; },
       "empty label"},
      {"an identifier that is a path", "identity.json", [](json& j) { j["identifier"] = "quorvellhq/notebook"; },
       "may hold only"},
      {"an identifier of one label", "identity.json", [](json& j) { j["identifier"] = "quorvell"; },
       "not a reverse-domain name"},
      {"an endpoint in the data file", "updater.json", [](json& j) { j["endpoints"] = {"https://x/y"}; },
       "QUORVELL_UPDATE_ENDPOINT"},
      {"a key in the data file", "updater.json", [](json& j) { j["pubkey"] = "abc"; }, "QUORVELL_UPDATE_PUBKEY_FILE"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / "manifest" / c.file;
    const std::string original = read_file(path);
    edit(c.file, c.change);
    const Result result = run();
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE(result.message.find(c.message), std::string::npos) << c.what << ": " << result.message;
    EXPECT_NE(result.message.find("manifest/" + c.file), std::string::npos) << c.what << ": " << result.message;
    EXPECT_FALSE(fs::exists(output())) << c.what;
    write_file(path, original);
  }
}

TEST_F(GenerateContext, RefusesAWindowIconThatIsNot32By32) {
  const fs::path tiny = dir_ / "tiny.png";
  write_file(tiny, std::string_view(reinterpret_cast<const char*>(tiny_png), sizeof tiny_png));
  icon_ = tiny.string();
  Result result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.message.find("the window icon must be 32×32"), std::string::npos) << result.message;

  const fs::path broken = dir_ / "broken.png";
  write_file(broken, "not a picture");
  icon_ = broken.string();
  result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.message.find("cannot be decoded"), std::string::npos) << result.message;
  EXPECT_FALSE(fs::exists(output()));
}

}  // namespace
