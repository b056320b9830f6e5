#include "update/debian_install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "update/process.h"
#include "update/secret.h"
#include "update/semantic_version.h"

namespace quorvell::update {
namespace {

constexpr std::string_view debian_magic = "!<arch>\ndebian-binary";

// Larger output from a password dialog is no password.
constexpr std::size_t password_capacity = 4096;
// Far beyond any version line dpkg-deb prints.
constexpr std::size_t version_capacity = 256;

// A directory of our own that is gone again, with what it holds, when this
// goes out of scope.
class PrivateDirectory {
 public:
  // mkdtemp creates the directory with mode 0700: no other user can enter
  // it, so nobody can swap the package between writing and installing.
  static std::optional<PrivateDirectory> create(const std::filesystem::path& location) {
    std::string pattern = (location / "quorvell-update-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::nullopt;
    return PrivateDirectory(pattern);
  }
  PrivateDirectory(PrivateDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateDirectory& operator=(PrivateDirectory&&) = delete;
  ~PrivateDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

bool write_file(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(fd);
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return ::close(fd) == 0;
}

// The first location where a private directory can be made and the
// package written into it.
std::optional<PrivateDirectory> write_privately(std::span<const unsigned char> package,
                                                std::span<const std::filesystem::path> locations) {
  for (const std::filesystem::path& location : locations) {
    auto directory = PrivateDirectory::create(location);
    if (directory && write_file(directory->path() / "package.rpm", package)) return directory;
  }
  return std::nullopt;
}

// The password in a dialog's output: white space trimmed at both ends, then
// decoded as UTF-8 with each invalid byte replaced by U+FFFD, then the line
// feed that sudo reads it up to. Built in a secret of its own, never in a
// std::string.
Secret password_line(const Secret& output) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  const std::string_view text = utf8::trim_white_space(output.view());
  Secret line(text.size() * 3 + 1);  // U+FFFD takes three bytes for one
  for (std::size_t at = 0; at < text.size();) {
    const auto character = utf8::decode_well_formed(text.substr(at));
    const std::size_t length = character ? character->length : 1;
    line.append(character ? text.substr(at, length) : replacement);
    at += length;
  }
  line.append("\n");
  return line;
}

// zenity, then kdialog; none when neither gives one.
std::optional<Secret> ask_password() {
  static const std::vector<std::vector<std::string>> dialogs = {
      {"zenity", "--password", "--title=Authentication Required", "--text=Enter your password to install the update:"},
      {"kdialog", "--password", "Enter your password to install the update:"},
  };
  for (const auto& dialog : dialogs) {
    Secret output(password_capacity);
    const auto take = [&output](std::string_view piece) { return output.append(piece); };
    if (const RunResult run = run_reading_output(dialog, take); run && *run) return password_line(output);
  }
  return std::nullopt;
}

// The version the package's own control file names, read by the package
// manager's reader: the very file dpkg then installs.
std::expected<SemanticVersion, std::string> package_version(const std::string& file) {
  std::string output;
  const auto take = [&output](std::string_view piece) {
    if (output.size() + piece.size() > version_capacity) return false;
    output += piece;
    return true;
  };
  if (const RunResult run = run_reading_output({"dpkg-deb", "--field", file, "Version"}, take); !run || !*run)
    return std::unexpected(std::string("The update package's version could not be read"));
  const std::string_view line = std::string_view(output).substr(0, output.find('\n'));
  auto version = SemanticVersion::parse(line);
  if (!version)
    return std::unexpected("The update package's version `" + std::string(line) + "` is not a release version");
  return version;
}

}  // namespace

bool is_debian_package(std::span<const unsigned char> bytes) {
  return bytes.size() >= debian_magic.size() &&
         std::memcmp(bytes.data(), debian_magic.data(), debian_magic.size()) == 0;
}

std::expected<void, std::string> install_debian_package(std::span<const unsigned char> package,
                                                        std::span<const std::filesystem::path> temporary_locations,
                                                        const SemanticVersion& running_version) {
  if (!is_debian_package(package)) return std::unexpected(std::string("invalid updater binary format"));

  const std::optional<PrivateDirectory> directory = write_privately(package, temporary_locations);
  if (!directory) return std::unexpected(std::string("failed to create temporary directory"));
  const std::string file = (directory->path() / "package.rpm").string();

  // A genuine old release, offered under a newer version, would undo its
  // fixes: the package's own version decides.
  const auto version = package_version(file);
  if (!version) return std::unexpected(version.error());
  if (!(*version > running_version))
    return std::unexpected("The update package holds version " + version->to_string() +
                           ", which is not newer than the running version " + running_version.to_string());
  // dpkg also refuses to replace a newer installed version.
  const std::vector<std::string> dpkg = {"dpkg", "--refuse-downgrade", "-i", file};
  const auto with = [&dpkg](std::initializer_list<std::string> before) {
    std::vector<std::string> argv(before);
    argv.insert(argv.end(), dpkg.begin(), dpkg.end());
    return argv;
  };

  // The authentication agent asks for the password.
  if (const RunResult run = run_inheriting(with({"pkexec"})); run && *run) return {};

  if (std::optional<Secret> password = ask_password()) {
    const RunResult run = run_with_input(with({"sudo", "-S"}), *password);
    if (!run) return std::unexpected(run.error());
    if (*run) return {};
  }

  // sudo asks on the terminal the program was started from, if any.
  const RunResult run = run_inheriting(with({"sudo"}));
  if (!run) return std::unexpected(run.error());
  if (!*run) return std::unexpected(std::string("Failed to install package"));
  return {};
}

}  // namespace quorvell::update
