#pragma once

// The loopback HTTPS servers of https_server.py, started for a test suite or
// a benchmark and ended with it: a test CA made at start, files to serve,
// and the log of the requests they received.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvell::update::testing {

class HttpsServer {
 public:
  // Starts the servers and waits until they listen.
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // "https://127.0.0.1:PORT" + path, on the server with a good certificate,
  // the one whose certificate names another host, or the one whose CA is
  // unknown.
  std::string url(std::string_view path) const;
  std::string other_host_url(std::string_view path) const;
  std::string unknown_ca_url(std::string_view path) const;

  // The test CA that signed the good certificate.
  std::filesystem::path ca_file() const { return directory_ / "ca.pem"; }

  // Served as /files/NAME and /chunked/NAME.
  void put(const std::string& name, std::string_view bytes) const;

  // Each request since the last call: {"path", "headers"}.
  std::vector<nlohmann::json> take_requests() const;

 private:
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::vector<std::string> ports_;
};

}  // namespace quorvell::update::testing
