// Figures of the update client against a loopback HTTPS server: the check's
// round trip (and how much of it the connection set-up takes), the same
// check through the updater service, verifying a 20 MB package, and peak
// memory while downloading one. Prints figures only.
#include <curl/curl.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "https_server.h"
#include "shell/application_context.h"
#include "shell/services/registered_services.h"
#include "shell/services/resource_table.h"
#include "signing.h"
#include "update/client.h"
#include "update/minisign.h"

namespace {

using namespace quorvell::update;
using Clock = std::chrono::steady_clock;

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr std::size_t package_size = 20'000'000;
constexpr int runs = 21;

// Takes a copy and returns the element at size/2 after sorting. With 21 runs that is the 11th
// value. Needs at least one sample.
double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <class F>
double time_ms(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// /proc/self/status gives these fields in kB. "VmHWM:   1234 kB" parses as 1234 and is returned as
// 1263616 bytes. A missing field gives 0.
std::size_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
  return 0;
}

// The time until TLS is up on a fresh connection, as curl measures it.
double connection_setup_ms(const std::string& url, const std::string& ca_file) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  curl_easy_perform(curl);
  curl_off_t connected = 0;
  // The time is in microseconds, so 2500 becomes 2.5 ms. The body is discarded by the write
  // callback.
  curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &connected);
  curl_easy_cleanup(curl);
  return static_cast<double>(connected) / 1000.0;
}

std::string package_bytes() {
  // Starts with an ar archive header, then is filled to exactly `package_size` with bytes derived
  // from the index by multiply-and-shift.
  std::string bytes = "!<arch>\ndebian-binary   ";
  bytes.reserve(package_size);
  for (std::size_t i = 0; bytes.size() < package_size; ++i) bytes += static_cast<char>(i * 2654435761u >> 24);
  return bytes;
}

}  // namespace

int main() {
  const TrustStore trust = prepare_trust_store();
  testing::HttpsServer server;
  testing::TestKey key;
  // The loopback server's CA file paired with the prepared store's directory.
  const TrustStore test_trust{server.ca_file().string(), trust.ca_dir};
  const auto settings_for = [&](std::vector<std::string> endpoints) {
    return *Settings::read(std::move(endpoints), key.public_key(), *SemanticVersion::parse("0.2.3"), "deb");
  };

  // The check.
  server.put("latest.json", R"({"version":"0.2.4","notes":"Notes.","pub_date":"2025-01-31T12:00:00Z",)"
                            R"("platforms":{"linux-x86_64-deb":{"url":"https://127.0.0.1/q.deb","signature":"s"}}})");
  const Client checker(settings_for({server.url("/files/latest.json")}), test_trust);
  std::vector<double> checks, setups;
  for (int i = 0; i < runs; ++i) {
    // Each check pays its own connection. Curl times the TLS set-up separately on the same URL,
    // and the difference of the medians estimates the round trip.
    checks.push_back(time_ms([&] { (void)checker.check({}); }));
    setups.push_back(connection_setup_ms(server.url("/files/latest.json"), test_trust.ca_file));
  }
  std::printf("check, whole (new connection each time)      %8.2f ms (median of %d)\n", median_ms(checks), runs);
  std::printf("  of which connection and TLS handshake      %8.2f ms\n", median_ms(setups));
  std::printf("  round trip once connected                  %8.2f ms   goal <= 50 ms\n",
              median_ms(checks) - median_ms(setups));

  // The same check as the page makes it: the service runs it on a worker
  // thread and answers through the main loop.
  setenv("SSL_CERT_FILE", test_trust.ca_file.c_str(), 1);
  quorvell::shell::ApplicationContext context;
  context.updater.endpoints = {server.url("/files/latest.json")};
  context.updater.pubkey = key.public_key();
  context.package.version = *SemanticVersion::parse("0.2.3");
  const std::unique_ptr<quorvell::shell::Service> service =
      quorvell::shell::make_updater_service(std::make_shared<quorvell::shell::ResourceTable>());
  if (!service->setup(context)) return 1;
  std::vector<double> service_checks;
  for (int i = 0; i < runs; ++i) {
    service_checks.push_back(time_ms([&] {
      bool answered = false;
      const quorvell::shell::Reply reply([&](bool, std::string) { answered = true; });
      service->handle("check", {"updater|check", "{}", "main"}, reply);
      while (!answered) g_main_context_iteration(nullptr, TRUE);
    }));
  }
  std::printf("check through the updater service            %8.2f ms (median of %d)\n", median_ms(service_checks),
              runs);

  // Verification.
  const std::string package = package_bytes();
  const auto bytes = testing::span_of(package);
  for (bool prehashed : {true, false}) {
    const std::string signature = key.signature(package, {.prehashed = prehashed});
    std::vector<double> samples;
    bool verified = true;
    // `verified` is ANDed across all 11 runs, so one failed verification marks the line.
    for (int i = 0; i < 11; ++i)
      samples.push_back(
          time_ms([&] { verified = verify_minisign(key.public_key(), signature, bytes).has_value() && verified; }));
    std::printf("verify 20 MB, %-9s                      %8.2f ms (median of 11)%s%s\n",
                prehashed ? "pre-hashed" : "legacy", median_ms(samples), prehashed ? "   goal <= 60 ms" : "",
                verified ? "" : "   [NOT VERIFIED]");
  }

  // Peak memory of a download, in a child of its own each, so that one
  // measurement's freed memory does not hide the next one's growth.
  server.put("package.deb", package);
  for (const char* route : {"/files/package.deb", "/chunked/package.deb"}) {
    std::fflush(stdout);
    // Each route is measured in a forked child, so the parent's memory peak does not carry over.
    if (fork() == 0) {
      const Client downloader(settings_for({}), test_trust);
      Update update{*SemanticVersion::parse("0.2.4"), {}, {}, server.url(route), key.signature(package), "{}"};
      (void)downloader.download({update.version, {}, {}, server.url("/status/204"), "", "{}"}, {}, [](auto&) {});
      // Writing 5 to clear_refs resets VmHWM to the current resident size, making `before` a fresh
      // baseline.
      std::ofstream("/proc/self/clear_refs") << "5";
      const std::size_t before = status_bytes("VmHWM");
      const auto downloaded = downloader.download(update, {}, [](const DownloadEvent&) {});
      const std::size_t growth = status_bytes("VmHWM") - before;
      std::printf("download 20 MB %-22s peak growth %6.1f MiB = %.2f x the package   goal <= 2.5 x%s\n", route,
                  static_cast<double>(growth) / mebibyte, static_cast<double>(growth) / package_size,
                  downloaded ? "" : "   [FAILED]");
      std::fflush(stdout);
      // `_exit` keeps the child from continuing the loop or running the destructors of the
      // parent's server and key.
      _exit(0);
    }
    int status = 0;
    // Waiting for each child before the next fork keeps the two measurements from overlapping.
    wait(&status);
  }
  return 0;
}
