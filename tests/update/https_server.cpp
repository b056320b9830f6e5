/*
 * Runs the Python HTTPS test script as a child process that works in a private temporary
 * directory. A pipe to the child's standard input is kept as the only signal to stop. Its three
 * listening ports are read from the first line the script prints, and the URL helpers use them in
 * that order: good certificate, other host, unknown CA. Files to serve go under the directory's
 * files folder, and take_requests reads and then deletes the request log kept there.
 */
#include "https_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quorvell::update::testing {

HttpsServer::HttpsServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvell-https.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  directory_ = pattern;

  int in[2], out[2];
  // Both pipes are close-on-exec, so the child keeps only the two ends that dup2 places on its
  // stdin and stdout.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string script = HTTPS_SERVER_SCRIPT;
  const std::string dir = directory_.string();
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(dir.c_str()),
                  nullptr};
  const int error = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends; if it kept out[1] open, the read loop below could never
  // see end of file if the script died.
  close(in[0]);
  close(out[1]);
  if (error != 0) throw std::runtime_error("python3 could not be started");
  stdin_ = in[1];

  // The one line of ports says that every server listens.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  std::istringstream ports(line);
  for (std::string port; ports >> port;) ports_.push_back(port);
  // A child that exits before printing leaves an empty or short line, so fewer than three ports
  // throws and reports what was read.
  if (ports_.size() != 3) throw std::runtime_error("the HTTPS test server did not start: \"" + line + "\"");
}

HttpsServer::~HttpsServer() {
  close(stdin_);  // the servers end when their standard input does
  int status = 0;
  waitpid(pid_, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string HttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + ports_[0] + std::string(path);
}
std::string HttpsServer::other_host_url(std::string_view path) const {
  return "https://127.0.0.1:" + ports_[1] + std::string(path);
}
std::string HttpsServer::unknown_ca_url(std::string_view path) const {
  return "https://127.0.0.1:" + ports_[2] + std::string(path);
}

void HttpsServer::put(const std::string& name, std::string_view bytes) const {
  std::ofstream(directory_ / "files" / name, std::ios::binary) << bytes;
}

std::vector<nlohmann::json> HttpsServer::take_requests() const {
  const std::filesystem::path log = directory_ / "requests.log";
  std::vector<nlohmann::json> requests;
  {
    std::ifstream in(log);
    // Each log line is parsed as one JSON object, and a malformed line makes parse throw.
    for (std::string line; std::getline(in, line);) requests.push_back(nlohmann::json::parse(line));
  }
  std::error_code ignored;
  std::filesystem::remove(log, ignored);
  return requests;
}

}  // namespace quorvell::update::testing
