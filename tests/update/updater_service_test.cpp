// The updater service as the page calls it, against a loopback HTTPS server:
// commands answered from worker threads through the main loop, offered
// updates kept under their rid, the download's channel messages, the
// install reaching a stub pkexec with the verified bytes, and what a hostile
// page or server cannot make it do.

#include "shell/services/registered_services.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "debian_package.h"
#include "https_server.h"
#include "loopback_listener.h"
#include "shell/application_context.h"
#include "shell/arguments.h"
#include "shell/file_scope.h"
#include "shell/services/resource_table.h"
#include "shell/shell_runtime.h"
#include "signing.h"

namespace quorvell::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using update::testing::HttpsServer;
using update::testing::LoopbackListener;
using update::testing::TestKey;

// Stands in for the shell's window side. Every GTK accessor returns null, and each channel message
// is parsed as JSON and kept in `delivered` in arrival order, so a test can check the download's
// event sequence after the main loop has run.
class RecordingRuntime final : public ShellRuntime {
 public:
  GtkWindow* window() const override { return nullptr; }
  WebKitWebView* web_view() const override { return nullptr; }
  GtkBox* layout() const override { return nullptr; }
  void deliver_to_channel(std::uint64_t id, std::string_view payload) override {
    delivered.push_back({id, json::parse(payload)});
  }
  void release_channel(std::uint64_t) override {}
  void quit(int) override {}
  FileScope& file_scope() override { return scope_; }

  std::vector<std::pair<std::uint64_t, json>> delivered;

 private:
  FileScope scope_{{}, "/"};
};

// One reply to a command: `ok` says which side of the reply was taken, and `value` is the reply
// text parsed as JSON, or the refusal text when handle threw.
struct Answer {
  bool ok;
  nlohmann::ordered_json value;  // in the order the page gets its keys
};

// pkexec records its arguments and copies the package it was given.
constexpr std::string_view pkexec_stub = R"sh(#!/bin/sh
printf '%s\n' "$@" > "$STUB_RECORD/pkexec.args"
for last; do :; done
cp "$last" "$STUB_RECORD/pkexec.package"
)sh";

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterServiceTest : public ::testing::Test {
 protected:
  // Builds what all tests share, once: the HTTPS server with its test CA, one signing key and the
  // 0.2.4 package. The environment set here (trust file, STUB_RECORD, PATH) is process-wide, so it
  // is in place before any service is set up and holds for every test.
  static void SetUpTestSuite() {
    server_ = new HttpsServer();
    key_ = new TestKey();
    package_ = new std::string(update::testing::debian_package("0.2.4"));
    const std::string old_package = update::testing::debian_package("0.2.1");
    // The trust store the service sets up where unset: here the test CA.
    setenv("SSL_CERT_FILE", server_->ca_file().c_str(), 1);
    // mkdtemp replaces the XXXXXX in place, so the pattern needs a writable buffer; root_ holds
    // the stub and its records.
    std::string pattern = (fs::temp_directory_path() / "updater_service_test.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "record");
    std::ofstream(root_ / "bin" / "pkexec") << pkexec_stub;
    fs::permissions(root_ / "bin" / "pkexec", fs::perms::owner_all);
    setenv("STUB_RECORD", (root_ / "record").c_str(), 1);
    // The stub's directory comes first in PATH, so a lookup of pkexec by name finds the recording
    // script before the system's.
    setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    server_->put("quorvell.deb", *package_);
    // latest.json offers 0.2.4 signed by key_, other-key.json offers the same package signed by a
    // key the service does not hold, and older.json offers 0.2.2, below the running 0.2.3.
    server_->put("latest.json", manifest("0.2.4", key_->signature(*package_)));
    server_->put("other-key.json", manifest("0.2.4", TestKey().signature(*package_)));
    server_->put("older.json", manifest("0.2.2", key_->signature(*package_)));
    // A genuine old release, its own signature, offered as a new version.
    server_->put("quorvell-0.2.1.deb", old_package);
    // Claims 9.9.9 but points at the 0.2.1 package with that package's genuine signature, so only
    // a check of the version inside the package can refuse it.
    server_->put("rollback.json", manifest("9.9.9", key_->signature(old_package), "/files/quorvell-0.2.1.deb"));
  }
  // The statics are raw pointers, so they live for the whole suite rather than for one fixture;
  // they are freed only here.
  static void TearDownTestSuite() {
    fs::remove_all(root_);
    delete server_;
    delete key_;
    delete package_;
  }
  // Each test starts with an empty record directory, so the pkexec.args checks see only this
  // test's install, and with the server's request log emptied, so request counts start at zero.
  void SetUp() override {
    fs::remove_all(root_ / "record");
    fs::create_directories(root_ / "record");
    server_->take_requests();
    ASSERT_TRUE(start({server_->url("/files/latest.json")}).has_value());
  }

  // Release JSON as the service reads it; `path` lets a manifest point at a package other than
  // quorvell.deb.
  static std::string manifest(std::string_view version, const std::string& signature,
                              std::string_view path = "/files/quorvell.deb") {
    return json{
        {"version", version}, {"notes", "Faster parsing"}, {"url", server_->url(path)}, {"signature", signature}}
        .dump();
  }

  // Replaces the service with a new one over a fresh resource table, so rids offered by an earlier
  // service are unknown to it. The running version is fixed at 0.2.3, and each manifest's version
  // is compared with it.
  std::expected<void, std::string> start(std::vector<std::string> endpoints) {
    ApplicationContext context;
    context.updater.endpoints = std::move(endpoints);
    context.updater.pubkey = key_->public_key();
    context.package.version = *update::SemanticVersion::parse("0.2.3");
    service_ = make_updater_service(std::make_shared<ResourceTable>());
    auto ready = service_->setup(context);
    // attach runs only after a successful setup; a refused setup leaves the service unattached and
    // returns the error text.
    if (ready) service_->attach(runtime_);
    return ready;
  }

  // Calls `command` and runs the main loop until it is answered.
  Answer call(const std::string& command, const json& args = json::object()) {
    std::optional<Answer> answer;
    // The reply may come later through the main loop, so the callback only records the answer, and
    // the loop below waits for it.
    const Reply reply([&](bool ok, std::string text) { answer = Answer{ok, nlohmann::ordered_json::parse(text)}; });
    const CommandCall command_call{"updater|" + command, args.dump(), "main"};
    // Argument errors are thrown synchronously from handle; they become a failed Answer carrying
    // the exception text as a JSON string.
    try {
      EXPECT_TRUE(service_->handle(command, command_call, reply));
    } catch (const InvalidArguments& refused) {
      return {false, refused.what()};
    }
    // Blocking iterations dispatch the replies that worker threads post; the 60-second deadline
    // turns a lost reply into a test failure instead of a hang.
    const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(answer.has_value()) << command << " was not answered";
    return answer.value_or(Answer{false, "no answer"});
  }

  // Runs the main loop until nothing more is waiting.
  static void drain() {
    // FALSE makes each iteration non-blocking, so the loop ends as soon as no source is ready.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Returns the rid of the offered update, or nothing when the check failed or answered a
  // non-object such as null.
  std::optional<std::uint32_t> offered_rid() {
    const Answer checked = call("check");
    EXPECT_TRUE(checked.ok) << checked.value;
    if (!checked.ok || !checked.value.is_object()) return std::nullopt;
    return checked.value["rid"].get<std::uint32_t>();
  }

  static HttpsServer* server_;
  static TestKey* key_;
  static std::string* package_;
  static fs::path root_;
  RecordingRuntime runtime_;
  std::unique_ptr<Service> service_;
};

HttpsServer* UpdaterServiceTest::server_ = nullptr;
TestKey* UpdaterServiceTest::key_ = nullptr;
std::string* UpdaterServiceTest::package_ = nullptr;
fs::path UpdaterServiceTest::root_;

// The keys are compared in order, which is why Answer keeps ordered_json. Exactly one request
// reaches the server per check, and it asks for JSON.
TEST_F(UpdaterServiceTest, OffersEachCheckUnderANewRid) {
  const Answer first = call("check");
  ASSERT_TRUE(first.ok) << first.value;
  std::vector<std::string> keys;
  for (const auto& item : first.value.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
  EXPECT_EQ(first.value["currentVersion"], "0.2.3");
  EXPECT_EQ(first.value["version"], "0.2.4");
  EXPECT_EQ(first.value["body"], "Faster parsing");
  const auto requests = server_->take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");

  const Answer second = call("check");
  ASSERT_TRUE(second.ok) << second.value;
  // A second check of the same release is kept under a new rid instead of reusing the first one.
  EXPECT_NE(second.value["rid"], first.value["rid"]);
}

// A 204 answers null with ok true, a 500 gives the service's own failure text, and the other
// host's URL fails with the HTTP client's own text, so for that case only a non-empty string is
// checked.
TEST_F(UpdaterServiceTest, AnswersNullOrThePlainFailureText) {
  const struct {
    std::string endpoint;
    bool ok;
    nlohmann::ordered_json value;  // a failure's text when it is ours; else any text
  } cases[] = {
      {server_->url("/status/204"), true, nullptr},
      {server_->url("/status/500"), false, "Could not fetch a valid release JSON from the remote"},
      {server_->other_host_url("/files/latest.json"), false, nullptr},  // the HTTP client's own text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    ASSERT_TRUE(start({c.endpoint}).has_value());
    const Answer answer = call("check");
    EXPECT_EQ(answer.ok, c.ok) << answer.value;
    if (c.ok || !c.value.is_null()) {
      EXPECT_EQ(answer.value, c.value);
    } else {
      ASSERT_TRUE(answer.value.is_string());
      EXPECT_FALSE(answer.value.get<std::string>().empty());
    }
  }
}

TEST_F(UpdaterServiceTest, RefusesAnEndpointWithoutTls) {
  EXPECT_EQ(start({"http://127.0.0.1:1/latest.json"}),
            std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`.")));
}

TEST_F(UpdaterServiceTest, DownloadsAndInstallsWithTheChannelMessages) {
  const auto rid = offered_rid();
  ASSERT_TRUE(rid);
  // `{"__channel__": 4}` is how the page passes a channel, so every event must arrive on channel
  // 4.
  const Answer installed = call("download_and_install", {{"onEvent", {{"__channel__", 4}}}, {"rid", *rid}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(installed.value, nullptr);
  drain();  // messages posted before the answer are all delivered by now; none after

  ASSERT_GE(runtime_.delivered.size(), 3u);
  std::size_t received = 0;
  for (std::size_t i = 0; i < runtime_.delivered.size(); ++i) {
    const auto& [channel, message] = runtime_.delivered[i];
    EXPECT_EQ(channel, 4u);
    // For a run of three messages: index 0 must be Started, index 2 (the last) Finished and index
    // 1 Progress. Only the Progress chunk lengths are summed, and their total must equal the
    // package size.
    const std::string expected = i == 0 ? "Started" : i + 1 == runtime_.delivered.size() ? "Finished" : "Progress";
    EXPECT_EQ(message["event"], expected) << message;
    if (expected == "Progress") received += message["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(runtime_.delivered.front().second["data"]["contentLength"], package_->size());
  EXPECT_EQ(received, package_->size());

  const std::string args = read_file(root_ / "record" / "pkexec.args");
  // The stub wrote one argument per line: dpkg with downgrades refused, then -i and an absolute
  // path.
  EXPECT_TRUE(args.starts_with("dpkg\n--refuse-downgrade\n-i\n/")) << args;
  EXPECT_TRUE(args.ends_with("/package.rpm\n")) << args;
  // The bytes handed to the installer must equal the served package.
  EXPECT_EQ(read_file(root_ / "record" / "pkexec.package"), *package_);
}

TEST_F(UpdaterServiceTest, DownloadsThenInstallsSeparately) {
  const auto rid = offered_rid();
  ASSERT_TRUE(rid);
  // install before any download names `rid` as the bad argument and gives the reason in the text.
  const Answer early = call("install", {{"rid", *rid}});
  EXPECT_EQ(early.value, "invalid args `rid` for command `updater|install`: no update was downloaded under this id");

  const Answer downloaded = call("download", {{"rid", *rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  // A download alone must not start the installer.
  EXPECT_FALSE(fs::exists(root_ / "record" / "pkexec.args"));
  const Answer installed = call("install", {{"rid", *rid}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(read_file(root_ / "record" / "pkexec.package"), *package_);
}

TEST_F(UpdaterServiceTest, RefusesWhatCannotBeDownloadedOrInstalled) {
  // Rid 99 was never offered by this service. onEvent given as a string is refused as not being a
  // channel.
  const Answer unknown = call("download_and_install", {{"rid", 99}});
  EXPECT_EQ(unknown.value,
            "invalid args `rid` for command `updater|download_and_install`: no update was offered under this id");
  const Answer no_channel = call("download_and_install", {{"rid", 1}, {"onEvent", "4"}});
  EXPECT_EQ(no_channel.value, "invalid args `onEvent` for command `updater|download_and_install`: expected a channel");

  // This manifest's signature comes from a throwaway key, so verification fails with the
  // signature's own message and pkexec is never reached.
  ASSERT_TRUE(start({server_->url("/files/other-key.json")}).has_value());
  const auto rid = offered_rid();
  ASSERT_TRUE(rid);
  const Answer refused = call("download_and_install", {{"onEvent", {{"__channel__", 1}}}, {"rid", *rid}});
  EXPECT_EQ(refused.ok, false);
  EXPECT_EQ(refused.value, "The signature was created with a different key than the one provided");
  EXPECT_FALSE(fs::exists(root_ / "record" / "pkexec.args"));
}

// What the page may pass but the client's own settings decide: the page's
// proxy (here one carrying a secret to a local listener), headers, target
// and downgrade permission change nothing of what is fetched or offered.
TEST_F(UpdaterServiceTest, PageOptionsChooseNothing) {
  // The listener only records whether anything connected, which tells whether the page's proxy was
  // used.
  const LoopbackListener listener;
  const json hostile = {{"proxy", "http://SECRET-of-the-page:pw@127.0.0.1:" + std::to_string(listener.port())},
                        {"headers", {{"X-Exfil", "SECRET-of-the-page"}, {"Accept", "text/plain"}}},
                        {"target", "darwin-aarch64"},
                        {"allowDowngrades", true}};
  const Answer offered = call("check", hostile);
  ASSERT_TRUE(offered.ok) << offered.value;
  EXPECT_EQ(offered.value["version"], "0.2.4");  // the build's own target, not darwin-aarch64's
  const auto requests = server_->take_requests();
  ASSERT_EQ(requests.size(), 1u);  // straight to the server, not through the proxy
  EXPECT_FALSE(requests[0]["headers"].contains("X-Exfil")) << requests[0];
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_FALSE(listener.connected());

  const Answer installed =
      call("download_and_install",
           {{"rid", offered.value["rid"]}, {"headers", {{"X-Exfil", "SECRET-of-the-page"}, {"Range", "bytes=0-9"}}}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(read_file(root_ / "record" / "pkexec.package"), *package_);
  // The download request is the first one logged after the check's requests were taken, and it
  // must carry none of the page's headers either.
  EXPECT_FALSE(server_->take_requests().at(0)["headers"].contains("X-Exfil"));
  EXPECT_FALSE(listener.connected());

  // older.json offers 0.2.2, so even with allowDowngrades from the page the check answers null.
  ASSERT_TRUE(start({server_->url("/files/older.json")}).has_value());
  const Answer older = call("check", hostile);
  ASSERT_TRUE(older.ok) << older.value;
  EXPECT_EQ(older.value, nullptr);
}

// A server offering "9.9.9" with the URL and genuine signature of an older
// release: the package's own version is refused, no installer runs.
TEST_F(UpdaterServiceTest, RefusesAnOlderReleaseOfferedAsNewer) {
  ASSERT_TRUE(start({server_->url("/files/rollback.json")}).has_value());
  const Answer offered = call("check");
  ASSERT_TRUE(offered.ok) << offered.value;
  ASSERT_EQ(offered.value["version"], "9.9.9");
  const Answer installed =
      call("download_and_install", {{"onEvent", {{"__channel__", 2}}}, {"rid", offered.value["rid"]}});
  EXPECT_FALSE(installed.ok);
  // The refusal names the version read from the package, 0.2.1, and not the manifest's 9.9.9.
  EXPECT_EQ(installed.value,
            "The update package holds version 0.2.1, which is not newer than the running version 0.2.3");
  EXPECT_FALSE(fs::exists(root_ / "record" / "pkexec.args"));
}

}  // namespace
}  // namespace quorvell::shell
