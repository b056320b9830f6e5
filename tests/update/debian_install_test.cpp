// Installing a Debian package: the format check, the package's own
// version, the private temporary directory, and the order pkexec → password
// dialog → `sudo -S` → sudo, with stub programs on PATH that record how they
// were called (beside the real dpkg-deb and tar that read the package).

#include "update/debian_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "debian_package.h"

namespace quorvell::update {
namespace {

namespace fs = std::filesystem;

// A view over the bytes of text, not a copy; it is valid only as long as text is.
std::span<const unsigned char> span_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DebianPackage, RecognisesTheArchiveHeader) {
  // Acceptance needs the ar header followed by a first member named debian-binary. The 20- and
  // 21-byte cases show that nothing past those 21 bytes is required, and that every one of them is
  // checked.
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},
      {"!<arch>\n", false},
      {"!<arch>\ndebian-binar", false},  // 20 bytes
      {"!<arch>\ndebian-binary", true},  // exactly 21
      {"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n", true},
      {"!<arch>\ndebian-binarx", false},
      {"!<arch>\ncontrol.tar.xz", false},           // an ar archive, but no Debian package
      {"\xed\xab\xee\xdb\x03\x00\x00\x00", false},  // an RPM package
      {"<!DOCTYPE html><html>Not Found</html>", false},
  };
  for (const auto& [bytes, debian] : cases) EXPECT_EQ(is_debian_package(span_of(bytes)), debian) << bytes;
}

// The stubs record each call as "name|arg|arg…" in calls; sudo -S copies its
// standard input; pkexec and sudo copy the package and note its
// directory's mode. STUB_EXIT_<name> and STUB_OUTPUT_<name> say what they do.
constexpr std::string_view stub_script = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
name=$(basename "$0")
{ printf '%s' "$name"; for a in "$@"; do printf '|%s' "$a"; done; echo; } >> "$STUB_RECORD/calls"
if [ "$name" = sudo ] && [ "$1" = -S ]; then cat > "$STUB_RECORD/sudo.stdin"; fi
case "$name" in pkexec|sudo)
  for last; do :; done
  stat -c %a "$(dirname "$last")" > "$STUB_RECORD/$name.mode"
  cp "$last" "$STUB_RECORD/$name.package";;
esac
eval "printf '%s' \"\${STUB_OUTPUT_$name-}\""
eval "exit \${STUB_EXIT_$name:-1}"
)sh";

// The version each test's package is compared against; suite packages must be newer than this to
// reach an installer.
const SemanticVersion running = *SemanticVersion::parse("0.2.3");

class DebianInstall : public ::testing::Test {
 protected:
  // Built once because every test except the version cases installs the same 0.2.4 package.
  static void SetUpTestSuite() { package_ = new std::string(testing::debian_package("0.2.4")); }
  static void TearDownTestSuite() { delete package_; }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "debian_install_test.XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern afterwards names the directory it created.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* dir : {"bin", "record", "tmp"}) fs::create_directory(root_ / dir);
    // The stub script writes its records under this variable.
    setenv("STUB_RECORD", (root_ / "record").c_str(), 1);
    saved_path_ = std::getenv("PATH");
    // dpkg-deb and tar are linked in so the installer can still read the package's version from
    // the real archive.
    setenv("PATH", (root_ / "bin").c_str(), 1);  // only the stubs: real installers are never reached
    for (const char* reader : {"dpkg-deb", "tar"}) {
      const std::string real = "/usr/bin/" + std::string(reader);
      fs::create_symlink(fs::exists(real) ? real : "/bin/" + std::string(reader), root_ / "bin" / reader);
    }
  }
  // The stub variables are cleared so that a later test never inherits an exit code or output from
  // this one.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    for (const std::string name : {"pkexec", "zenity", "kdialog", "sudo"}) {
      unsetenv(("STUB_EXIT_" + name).c_str());
      unsetenv(("STUB_OUTPUT_" + name).c_str());
    }
    fs::remove_all(root_);
  }

  // Installs the stub `name`, exiting with `exit_code` after printing `output`.
  void stub(const std::string& name, int exit_code, const std::string& output = "") {
    // The script is written fresh; owner_all makes it executable, since PATH lookup runs it by
    // name.
    const fs::path path = root_ / "bin" / name;
    std::ofstream(path) << stub_script;
    fs::permissions(path, fs::perms::owner_all);
    // The script reads these through eval; with no STUB_EXIT_ variable set, a stub exits with 1.
    setenv(("STUB_EXIT_" + name).c_str(), std::to_string(exit_code).c_str(), 1);
    setenv(("STUB_OUTPUT_" + name).c_str(), output.c_str(), 1);
  }

  std::vector<std::string> calls() const {
    std::ifstream in(root_ / "record" / "calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string recorded(const std::string& name) const { return read_file(root_ / "record" / name); }

  std::expected<void, std::string> install() { return install(*package_); }
  // Only root_/tmp is offered as a place for the temporary directory, so temporary_location_empty
  // can check the cleanup.
  std::expected<void, std::string> install(std::string_view bytes) {
    const std::vector<fs::path> locations = {root_ / "tmp"};
    return install_debian_package(span_of(bytes), locations, running);
  }
  // The package file the installers got: in a directory of its own in tmp.
  std::string package_path() const {
    // The last argument of the first recorded call is the package path; at() throws when nothing
    // was called.
    const std::string first = calls().at(0);
    return first.substr(first.rfind('|') + 1);
  }
  bool temporary_location_empty() const { return fs::is_empty(root_ / "tmp"); }

  static std::string* package_;
  fs::path root_;
  std::string saved_path_;
};

std::string* DebianInstall::package_ = nullptr;

TEST_F(DebianInstall, PkexecInstallsFromAPrivateDirectory) {
  // Zenity's output would show up in sudo's input if a dialog were asked for, so a single pkexec
  // call proves the chain stopped there.
  stub("pkexec", 0);
  stub("zenity", 0, "never asked");
  stub("sudo", 0);
  ASSERT_TRUE(install().has_value());
  const std::string file = package_path();
  EXPECT_EQ(calls(), (std::vector<std::string>{"pkexec|dpkg|--refuse-downgrade|-i|" + file}));
  EXPECT_EQ(fs::path(file).filename(), "package.rpm");
  EXPECT_EQ(fs::path(file).parent_path().parent_path(), root_ / "tmp");
  // The stub records the mode while the directory still exists; afterwards the whole directory is
  // gone again.
  EXPECT_EQ(recorded("pkexec.mode"), "700\n");
  EXPECT_EQ(recorded("pkexec.package"), *package_);
  EXPECT_TRUE(temporary_location_empty());
}

TEST_F(DebianInstall, DialogPasswordReachesSudoOnItsStandardInput) {
  // A pkexec failure, here with 126, moves on to the password dialog.
  stub("pkexec", 126);
  // Trimmed at both ends; an invalid byte becomes U+FFFD.
  stub("zenity", 0, " \t\xffhunter 2\n");
  stub("sudo", 0);
  ASSERT_TRUE(install().has_value());
  const std::string file = package_path();
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "pkexec|dpkg|--refuse-downgrade|-i|" + file,
                         "zenity|--password|--title=Authentication Required|--text=Enter your password to install "
                         "the update:",
                         "sudo|-S|dpkg|--refuse-downgrade|-i|" + file,
                     }));
  // The password is trimmed, and a newline is added for sudo -S to read.
  EXPECT_EQ(recorded("sudo.stdin"), "\xEF\xBF\xBDhunter 2\n");
  EXPECT_EQ(recorded("sudo.package"), *package_);
  EXPECT_TRUE(temporary_location_empty());
}

TEST_F(DebianInstall, KdialogWhenZenityGivesNoPassword) {
  // Zenity's exit of 1 makes its output count as no password, so kdialog is asked next.
  stub("pkexec", 1);
  stub("zenity", 1, "cancelled");
  stub("kdialog", 0, "p\xc3\xa4sswort\n");
  stub("sudo", 0);
  ASSERT_TRUE(install().has_value());
  const std::vector<std::string> made = calls();
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[2], "kdialog|--password|Enter your password to install the update:");
  EXPECT_EQ(made[3], "sudo|-S|dpkg|--refuse-downgrade|-i|" + package_path());
  // Valid UTF-8 reaches sudo unchanged.
  EXPECT_EQ(recorded("sudo.stdin"), "p\xc3\xa4sswort\n");
}

TEST_F(DebianInstall, TerminalSudoWhenNothingElseIsThere) {
  // With no pkexec or dialog programs on PATH, sudo runs without -S, leaving it to ask on the
  // terminal.
  stub("sudo", 0);
  ASSERT_TRUE(install().has_value());
  EXPECT_EQ(calls(), (std::vector<std::string>{"sudo|dpkg|--refuse-downgrade|-i|" + package_path()}));
  EXPECT_TRUE(temporary_location_empty());
}

// The order is pkexec, zenity, sudo -S, then plain sudo; each failing leads to the next, and all
// failing gives one generic message.
TEST_F(DebianInstall, EveryPrivilegedRunFailing) {
  stub("pkexec", 1);
  stub("zenity", 0, "wrong");
  stub("sudo", 1);
  const auto installed = install();
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "Failed to install package");
  const std::string file = package_path();
  ASSERT_EQ(calls().size(), 4u);
  EXPECT_EQ(calls()[2], "sudo|-S|dpkg|--refuse-downgrade|-i|" + file);
  EXPECT_EQ(calls()[3], "sudo|dpkg|--refuse-downgrade|-i|" + file);
  EXPECT_TRUE(temporary_location_empty());
}

TEST_F(DebianInstall, SudoThatCannotBeStarted) {
  stub("pkexec", 1);
  // There is no sudo stub, so the error is the failure to start sudo.
  const auto installed = install();
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "sudo: No such file or directory");
  EXPECT_TRUE(temporary_location_empty());
}

TEST_F(DebianInstall, NotADebianPackageRunsNothing) {
  stub("pkexec", 0);
  // The format is checked before any temporary directory is made or any program runs.
  const auto installed = install("\xed\xab\xee\xdb an RPM");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "invalid updater binary format");
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(temporary_location_empty());
}

// A signed old release offered as a newer one, or a package whose version
// cannot be compared, reaches no installer.
TEST_F(DebianInstall, OnlyAPackageNewerThanTheRunningVersion) {
  stub("pkexec", 0);
  stub("sudo", 0);
  // "0.2.3-rc.1" is below the running 0.2.3. The epoch in "1:0.2.4" makes it a version that is not
  // a release version, so it is refused.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0.2.1", "The update package holds version 0.2.1, which is not newer than the running version 0.2.3"},
      {"0.2.3", "The update package holds version 0.2.3, which is not newer than the running version 0.2.3"},
      {"0.2.3-rc.1", "The update package holds version 0.2.3-rc.1, which is not newer than the running version 0.2.3"},
      {"1:0.2.4", "The update package's version `1:0.2.4` is not a release version"},
  };
  for (const auto& [version, refusal] : cases) {
    SCOPED_TRACE(version);
    const auto installed = install(testing::debian_package(version));
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), refusal);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(temporary_location_empty());
  }
  // A Debian package whose control file cannot be read.
  const auto unreadable = install("!<arch>\ndebian-binary   the rest of the package");
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error(), "The update package's version could not be read");
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(temporary_location_empty());
}

TEST_F(DebianInstall, TemporaryDirectoryInTheFirstLocationThatWorks) {
  stub("pkexec", 0);
  std::ofstream(root_ / "a file") << "x";
  // Both locations fail: one does not exist and one is a regular file. The error comes only after
  // every location has been tried.
  const std::vector<fs::path> unusable = {root_ / "missing", root_ / "a file"};
  const auto installed = install_debian_package(span_of(*package_), unusable, running);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error(), "failed to create temporary directory");
  EXPECT_TRUE(calls().empty());

  std::vector<fs::path> later = unusable;
  later.push_back(root_ / "tmp");
  ASSERT_TRUE(install_debian_package(span_of(*package_), later, running).has_value());
  // The first two locations are skipped, and the directory is made in the third.
  EXPECT_EQ(fs::path(package_path()).parent_path().parent_path(), root_ / "tmp");
  EXPECT_TRUE(temporary_location_empty());
}

}  // namespace
}  // namespace quorvell::update
