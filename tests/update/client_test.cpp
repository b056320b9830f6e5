// The update client against loopback HTTPS servers with a test CA made at
// start: the check's endpoint loop and what it offers, the download with its
// events, the signature, refused certificates, and stalled servers.

#include "update/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "https_server.h"
#include "loopback_listener.h"
#include "signing.h"

namespace quorvell::update {
namespace {

using testing::HttpsServer;
using testing::TestKey;

class UpdateClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy in the environment is not the caller's: it must not be used.
    setenv("https_proxy", "http://127.0.0.1:1", 1);
    server_ = new HttpsServer();
    key_ = new TestKey();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete key_;
  }
  // take_requests is called only to empty the server's request log, so that a count such as the
  // single request in NoContentEndsTheCheckAtOnce sees only this test's traffic.
  void SetUp() override { server_->take_requests(); }

  // The running version defaults to 0.2.3, so manifests offering 0.2.4 count as newer. The error
  // in OffersOnlyWhatIsNewer shows that "deb" becomes the suffix of the first platform key tried.
  static Client client(std::vector<std::string> endpoints, std::string_view version = "0.2.3",
                       std::optional<RequestLimits> limits = std::nullopt) {
    auto settings = Settings::read(std::move(endpoints), key_->public_key(), *SemanticVersion::parse(version), "deb");
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(settings.has_value());
    // Only when limits are passed do they replace the ones Settings::read chose;
    // StalledRequestsEnd is the only caller that passes them.
    if (limits) settings->limits = *limits;
    // The server's generated CA file is the only trust anchor, which is what lets
    // RefusesCertificatesItCannotTrust reach a certificate the client cannot trust.
    return Client(*settings, TrustStore{server_->ca_file().string(), ""});
  }

  // A flat manifest offering `version` of the package at `name`.
  static std::string flat_manifest(std::string_view version, std::string_view name = "package.deb",
                                   std::string_view package = "") {
    // The JSON is built by concatenation, with version and name inserted unescaped, so callers
    // pass plain text. The signature covers `package`, which is empty by default; that matches the
    // key_->signature("") compared in OffersTheFlatFormWithTheDataForThePage.
    return R"({"version":")" + std::string(version) +
           R"(","notes":"Sums are faster.","pub_date":"2025-01-31T12:00:00Z","url":")" +
           server_->url("/files/" + std::string(name)) + R"(","signature":")" + key_->signature(package) + "\"}";
  }

  // Lets a result be streamed into assertion output whether or not it holds an error, showing "no
  // error" on success.
  static std::string error_of(const std::expected<std::optional<Update>, std::string>& checked) {
    return checked ? "no error" : checked.error();
  }

  static HttpsServer* server_;
  static TestKey* key_;
};

// Null until SetUpTestSuite creates the objects.
HttpsServer* UpdateClient::server_ = nullptr;
TestKey* UpdateClient::key_ = nullptr;

// A 204 from the first endpoint means nothing is offered and ends the endpoint loop, so the good
// manifest after it is never fetched.
TEST_F(UpdateClient, NoContentEndsTheCheckAtOnce) {
  server_->put("flat.json", flat_manifest("0.2.4"));
  const auto checked = client({server_->url("/status/204"), server_->url("/files/flat.json")}).check({});
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_FALSE(checked->has_value());

  const auto requests = server_->take_requests();
  ASSERT_EQ(requests.size(), 1u);  // the later endpoint is not asked
  EXPECT_EQ(requests[0]["path"], "/status/204");
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  // The User-Agent carries the running version passed to client(), not the version on offer.
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "Quorvell-Updater/0.2.3");
}

TEST_F(UpdateClient, OffersTheFlatFormWithTheDataForThePage) {
  // The leading "v" is dropped: "v0.2.4" is offered as "0.2.4" in the JSON below.
  const std::string manifest = flat_manifest("v0.2.4");
  server_->put("flat.json", manifest);
  const auto checked = client({server_->url("/files/flat.json")}).check({});
  ASSERT_TRUE(checked.has_value()) << checked.error();
  ASSERT_TRUE(checked->has_value());
  const Update& update = **checked;
  EXPECT_EQ(update.download_url, server_->url("/files/package.deb"));
  EXPECT_EQ(update.signature, key_->signature(""));
  // rawJson is compared with the manifest parsed and dumped again, so it must be the compact form
  // of the manifest with its keys in their original order.
  EXPECT_EQ(offered_update_json(7, *SemanticVersion::parse("0.2.3"), update),
            R"({"rid":7,"currentVersion":"0.2.3","version":"0.2.4","date":"2025-01-31T12:00:00Z",)"
            R"("body":"Sums are faster.","rawJson":)" +
                nlohmann::ordered_json::parse(manifest).dump() + "}");

  // Without pub_date and notes, date and body are null. rawJson keeps the unknown field "z", the
  // nested "b" before "a" and 1.5 as written, so the manifest is kept in insertion order, not with
  // sorted keys.
  server_->put("bare.json", R"({"version":"0.2.4","url":"https://e.org/p","signature":"s","z":[1.5,{"b":1,"a":2}]})");
  const auto bare = client({server_->url("/files/bare.json")}).check({});
  ASSERT_TRUE(bare.has_value() && bare->has_value()) << error_of(bare);
  EXPECT_EQ(offered_update_json(8, *SemanticVersion::parse("0.2.3"), **bare),
            R"({"rid":8,"currentVersion":"0.2.3","version":"0.2.4","date":null,"body":null,)"
            R"("rawJson":{"version":"0.2.4","url":"https://e.org/p","signature":"s","z":[1.5,{"b":1,"a":2}]}})");
}

// When both the generic key and the key with the packaging suffix exist, the entry under the
// suffixed key is the one offered.
TEST_F(UpdateClient, OffersThisBuildsEntryOfThePerPlatformForm) {
  server_->put("platforms.json", R"({"version":"0.2.4","platforms":{
      "linux-x86_64":{"url":"https://e.org/generic.deb","signature":"g"},
      "linux-x86_64-deb":{"url":"https://e.org/deb.deb","signature":"d"}}})");
  const auto checked = client({server_->url("/files/platforms.json")}).check({});
  ASSERT_TRUE(checked.has_value() && checked->has_value()) << error_of(checked);
  EXPECT_EQ((*checked)->download_url, "https://e.org/deb.deb");
  EXPECT_EQ((*checked)->signature, "d");
}

TEST_F(UpdateClient, OffersOnlyWhatIsNewer) {
  struct Case {
    std::string_view version;
    std::string_view offered;  // empty: nothing offered
  };
  // Trace with running 0.2.3: "0.2.3-beta" is a prerelease below 0.2.3 and "0.2.2" is older, so
  // neither is offered. "0.2.3+1" is offered, so build metadata counts as newer here. "0.3.0-rc.1"
  // is offered because the prerelease still sits above 0.2.3.
  const Case cases[] = {
      {"0.2.3", ""},          {"0.2.3-beta", ""},  {"0.2.2", ""},
      {"0.2.3+1", "0.2.3+1"}, {"v0.2.4", "0.2.4"}, {"0.3.0-rc.1", "0.3.0-rc.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    server_->put("version.json", flat_manifest(c.version));
    const auto checked = client({server_->url("/files/version.json")}).check({});
    ASSERT_TRUE(checked.has_value()) << checked.error();
    // The offered version is compared in its to_string form, so "v0.2.4" must come back as
    // "0.2.4".
    EXPECT_EQ(checked->has_value() ? (*checked)->version.to_string() : "", c.offered);
  }
  // No download for this build fails the check even when nothing is newer.
  server_->put("elsewhere.json",
               R"({"version":"0.2.3","platforms":{"darwin-aarch64":{"url":"https://e.org/q.dmg","signature":"s"}}})");
  // The error lists the keys in the order they are tried: the suffixed key first, then the generic
  // one.
  EXPECT_EQ(error_of(client({server_->url("/files/elsewhere.json")}).check({})),
            "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
            "`platforms` object");
}

TEST_F(UpdateClient, TriesEndpointsInOrderRememberingErrors) {
  server_->put("good.json", flat_manifest("0.2.4"));
  server_->put("unsigned.json", R"({"version":"0.2.4","url":"https://e.org/p"})");
  server_->put("html.txt", "<html>Service Unavailable</html>");
  const std::string good = server_->url("/files/good.json");
  const std::string unsigned_manifest = server_->url("/files/unsigned.json");
  const std::string not_json = server_->url("/files/html.txt");
  const std::string failing = server_->url("/status/500");
  // Port 1 refuses the connection, which yields a transport error instead of an HTTP status.
  const std::string closed = "https://127.0.0.1:1/latest.json";  // nothing listens on port 1
  const std::string offered = "offered";
  struct Case {
    std::string_view name;
    std::vector<std::string> endpoints;
    std::string outcome;  // "offered", or the start of the error
  };
  // A 500 or a failed connection moves on to the next endpoint, and so does an invalid manifest. A
  // body that is not JSON, or a URL that cannot be parsed, ends the check even with a good
  // endpoint after it. When every endpoint fails, an invalid manifest or a connection error is the
  // error reported; with only a 500, the generic message is reported instead.
  const Case cases[] = {
      {"only a 500", {failing}, "Could not fetch a valid release JSON from the remote"},
      {"a 500, then a manifest", {failing, good}, offered},
      {"not JSON ends the check", {not_json, good}, "error decoding response body: "},
      {"an invalid manifest, then a valid one", {unsigned_manifest, good}, offered},
      {"an invalid manifest only", {unsigned_manifest}, "the `signature` field was not set on the updater response"},
      {"an invalid manifest, then a 500",
       {unsigned_manifest, failing},
       "the `signature` field was not set on the updater response"},
      {"no connection, then a 500", {closed, failing}, "Request to " + closed + " failed: "},
      {"no connection, then a manifest", {closed, good}, offered},
      {"an endpoint that is no URL", {"https://127.0.0.1:99999/x", good}, "Port number was not a decimal number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = client(c.endpoints).check({});
    // Failures are matched by prefix because the text after "failed: " comes from the transport
    // library.
    if (c.outcome == offered) {
      ASSERT_TRUE(checked.has_value() && checked->has_value()) << error_of(checked);
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_TRUE(checked.error().starts_with(c.outcome)) << checked.error();
    }
  }
}

TEST_F(UpdateClient, RefusesCertificatesItCannotTrust) {
  server_->put("good.json", flat_manifest("0.2.4"));
  struct Case {
    std::string url;
    std::string_view error_mentions;
  };
  // other_host_url expects a name the served certificate does not cover; unknown_ca_url expects a
  // certificate whose issuer is outside the trust store.
  const Case cases[] = {
      {server_->other_host_url("/files/good.json"), "no alternative certificate subject name matches"},
      {server_->unknown_ca_url("/files/good.json"), "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto checked = client({c.url}).check({});
    ASSERT_FALSE(checked.has_value());
    EXPECT_TRUE(checked.error().starts_with("Request to " + c.url + " failed: ")) << checked.error();
    EXPECT_NE(checked.error().find(c.error_mentions), std::string::npos) << checked.error();
    // The download takes the same road.
    Update update{{}, {}, {}, c.url, key_->signature(""), "{}"};
    // A download needs no endpoints, only the Update it is given.
    const auto downloaded = client({}).download(update, {}, [](const DownloadEvent&) {});
    ASSERT_FALSE(downloaded.has_value());
    EXPECT_NE(downloaded.error().find(c.error_mentions), std::string::npos) << downloaded.error();
  }
}

// A package of `size` bytes that begins like a Debian package.
std::string package_of(std::size_t size) {
  // The header passes is_debian_package, so these bytes get through the format check. The rest
  // repeats a to z until `size` bytes; a `size` below the header length returns the header alone.
  std::string bytes = "!<arch>\ndebian-binary   ";
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// Two routes: /files/ sends a Content-Length, /chunked/ sends none, which Started must report as
// nullopt.
TEST_F(UpdateClient, DownloadsAndVerifiesWithEvents) {
  const std::string package = package_of(300'000);
  server_->put("quorvell.deb", package);
  for (std::string_view route : {"/files/quorvell.deb", "/chunked/quorvell.deb"}) {
    SCOPED_TRACE(route);
    const bool with_length = route.starts_with("/files/");
    // The signature covers the whole package, so verification succeeds.
    Update update{*SemanticVersion::parse("0.2.4"), {}, {}, server_->url(route), key_->signature(package), "{}"};
    std::vector<DownloadEvent> events;
    const auto downloaded =
        client({}).download(update, {}, [&](const DownloadEvent& event) { events.push_back(event); });
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(downloaded->bytes().data()), downloaded->bytes().size()),
              package);

    // At least Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    EXPECT_EQ(events.front().content_length, with_length ? std::optional<std::uint64_t>(package.size()) : std::nullopt);
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::size_t received = 0;
    // Every event between the first and last must be Progress. Their chunk lengths must add up to
    // 300000 however the server split the body.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, package.size());

    const auto requests = server_->take_requests();
    ASSERT_EQ(requests.size(), 1u);
    // Downloads ask for octet-stream, while checks ask for JSON.
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/octet-stream");
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], "Quorvell-Updater/0.2.3");
  }
}

TEST_F(UpdateClient, DownloadFailures) {
  const std::string package = package_of(1000);
  server_->put("other-key.deb", package);
  server_->put("page.html", "<html>a page, signed</html>");
  const TestKey other;
  struct Case {
    std::string_view name;
    std::string url, signature;
    std::string error;
  };
  // The errors in backticks are HTTP status failures. Bytes signed by the right key but not a
  // Debian package fail only at the format check, so the signature is checked before the format.
  const Case cases[] = {
      {"not found", server_->url("/status/404"), key_->signature(package),
       "`Download request failed with status: 404 Not Found`"},
      {"server error", server_->url("/status/503"), key_->signature(package),
       "`Download request failed with status: 503 Service Unavailable`"},
      {"signed by another key", server_->url("/files/other-key.deb"), other.signature(package),
       "The signature was created with a different key than the one provided"},
      {"signed, but not for these bytes", server_->url("/files/other-key.deb"), key_->signature(package + "x"),
       "The signature verification failed"},
      {"a signed page, not a package", server_->url("/files/page.html"), key_->signature("<html>a page, signed</html>"),
       "invalid updater binary format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Update update{*SemanticVersion::parse("0.2.4"), {}, {}, c.url, c.signature, "{}"};
    std::vector<DownloadEvent> events;
    const auto done =
        client({}).download_and_install(update, {}, [&](const DownloadEvent& event) { events.push_back(event); });
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), c.error);
    // A status failure comes before any Started event, so nothing is reported. After other
    // failures, events may have been sent and are not checked.
    if (c.error.starts_with("`")) {
      EXPECT_TRUE(events.empty());
    }
  }
}

// Runs `work` on a thread of its own; false when it has not ended by the
// deadline (the thread is then left to the process's end).
bool ends(const std::function<void()>& work) {
  // The promise is held through a shared_ptr that the detached thread also owns. On a timeout
  // ends() returns while the thread still runs, and set_value must then reach a live object.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([work, done] {
    work();
    done->set_value();
  }).detach();
  // Sixty seconds is far above either case's limits, so a timeout here means the request ignored
  // its limits.
  return ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// A server that never completes the connection, or sends a byte every two
// seconds, ends the request by the settings' limits, with no timeout given;
// the limits here are short so that the test is.
TEST_F(UpdateClient, StalledRequestsEnd) {
  // The case name expects that nothing ever answers the TLS handshake on this listener.
  const testing::LoopbackListener silent;
  // Each case gets its own limit set: the short first value is meant for the stalled handshake,
  // and the 100 with two seconds for a body sent a byte every two seconds.
  const RequestLimits connect_limit{std::chrono::milliseconds(1000), 1, std::chrono::seconds(60)};
  const RequestLimits speed_limit{std::chrono::milliseconds(30'000), 100, std::chrono::seconds(2)};
  struct Case {
    std::string_view name;
    std::string url;
    RequestLimits limits;
    std::string_view error_mentions;
  };
  const Case cases[] = {
      {"no TLS handshake", silent.url("https", "/latest.json"), connect_limit, "time"},  // "timeout", "timed out"
      {"a byte every two seconds", server_->url("/slow/latest.json"), speed_limit, "too slow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result lives in a shared_ptr copied into the lambda, because the thread may outlive this
    // iteration if the deadline passes.
    auto checked = std::make_shared<std::expected<std::optional<Update>, std::string>>();
    ASSERT_TRUE(ends([=] { *checked = client({c.url}, "0.2.3", c.limits).check({}); })) << "the check did not end";
    ASSERT_FALSE(checked->has_value());
    EXPECT_TRUE(checked->error().starts_with("Request to " + c.url + " failed: ")) << checked->error();
    EXPECT_NE(checked->error().find(c.error_mentions), std::string::npos) << checked->error();

    // It starts as an error value so the slot holds a result before the thread writes one.
    auto downloaded = std::make_shared<std::expected<VerifiedPackage, std::string>>(std::unexpected(""));
    const Update update{*SemanticVersion::parse("0.2.4"), {}, {}, c.url, key_->signature(""), "{}"};
    ASSERT_TRUE(ends([=] { *downloaded = client({}, "0.2.3", c.limits).download(update, {}, [](auto&) {}); }))
        << "the download did not end";
    ASSERT_FALSE(downloaded->has_value());
    EXPECT_NE(downloaded->error().find(c.error_mentions), std::string::npos) << downloaded->error();
  }
}

TEST(DownloadEvent, ChannelMessages) {
  using Kind = DownloadEvent::Kind;
  // Started always carries contentLength, written as null when unknown. Progress carries only
  // chunkLength, and Finished has no data key at all.
  EXPECT_EQ((DownloadEvent{Kind::Started, 1234}.to_json()), R"({"event":"Started","data":{"contentLength":1234}})");
  EXPECT_EQ((DownloadEvent{Kind::Started, std::nullopt}.to_json()),
            R"({"event":"Started","data":{"contentLength":null}})");
  EXPECT_EQ((DownloadEvent{Kind::Progress, std::nullopt, 16384}.to_json()),
            R"({"event":"Progress","data":{"chunkLength":16384}})");
  EXPECT_EQ((DownloadEvent{Kind::Finished, std::nullopt}.to_json()), R"({"event":"Finished"})");
}

}  // namespace
}  // namespace quorvell::update
