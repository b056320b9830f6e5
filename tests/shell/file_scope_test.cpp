// The file scope on a home directory made here: what resolves to where, and
// what is refused (links out of the home, "..", relative paths).

#include "shell/file_scope.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quorvell::shell {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> home_scope = {"$HOME", "$HOME/**"};

// Where a call on `path` goes, or none.
std::optional<std::string> where(const FileScope& scope, std::string_view path) {
  const std::optional<FileAccess> access = scope.resolve(path);
  return access ? std::optional(access->path) : std::nullopt;
}

// A temporary directory holding a home and a directory beside it:
//   home/notes.txt  home/sub/  home/to-sub -> sub  home/to-outside -> ../outside
//   home/dangling -> ../outside/new.txt  home/loop -> loop  home-link -> home
//   outside/secret.txt
class FileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* made = g_dir_make_tmp("quorvell-scope-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    // Resolved, so that expectations hold even when the temporary directory
    // is reached through a link.
    root = fs::canonical(made).string();
    g_free(made);
    home = root + "/home";
    outside = root + "/outside";
    fs::create_directories(home + "/sub");
    fs::create_directories(outside);
    touch(home + "/notes.txt");
    touch(outside + "/secret.txt");
    fs::create_directory_symlink("sub", home + "/to-sub");
    fs::create_directory_symlink("../outside", home + "/to-outside");
    fs::create_symlink("../outside/new.txt", home + "/dangling");
    fs::create_symlink("loop", home + "/loop");
    fs::create_directory_symlink("home", root + "/home-link");
  }
  void TearDown() override { fs::remove_all(root); }

  static void touch(const std::string& path) { ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", 1, nullptr)); }

  std::string root, home, outside;
};

TEST_F(FileScopeTest, ResolvesWithinTheHomeAndRefusesTheRest) {
  static constexpr char nul_text[] = "/notes.txt\0/../../outside/secret.txt";
  const std::string with_nul(nul_text, sizeof nul_text - 1);
  struct Case {
    std::string path;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {home, home},
      {home + "/", home},
      {home + "//notes.txt", home + "/notes.txt"},
      {home + "/./sub/../notes.txt", home + "/notes.txt"},
      {home + "/new dir/new file.txt", home + "/new dir/new file.txt"},  // not there yet: as written
      {home + "/to-sub/x.txt", home + "/sub/x.txt"},
      {home + "/notes.txt/x", home + "/notes.txt/x"},  // under a file: the operation itself fails
      // The link is followed before its "..": to the temporary directory, then back in.
      {home + "/to-outside/../home/notes.txt", home + "/notes.txt"},
      {home + "/../outside/secret.txt", std::nullopt},
      {home + "/sub/../../outside/secret.txt", std::nullopt},
      {home + "/to-outside/secret.txt", std::nullopt},
      {home + "/to-outside/new.txt", std::nullopt},
      {home + "/dangling", std::nullopt},  // would create a file outside
      {home + "/loop", std::nullopt},
      {home + "/missing/../../outside/secret.txt", std::nullopt},
      {home + "/missing/../notes.txt", std::nullopt},
      {home + "-other/file.txt", std::nullopt},  // a name that merely starts with the home's
      {root, std::nullopt},
      {"/", std::nullopt},
      {"/etc/hostname", std::nullopt},
      {"notes.txt", std::nullopt},
      {"./notes.txt", std::nullopt},
      {"~/notes.txt", std::nullopt},
      {"", std::nullopt},
      {home + with_nul, std::nullopt},
  };
  const FileScope scope(home_scope, home);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(where(scope, c.path), c.resolved);
  }
}

TEST_F(FileScopeTest, EachPatternAllowsItsOwnPart) {
  struct Case {
    std::vector<std::string> patterns;
    bool home_itself, below_home, outside_file;
  };
  const Case cases[] = {
      {{"$HOME"}, true, false, false},
      {{"$HOME/**"}, false, true, false},
      {{"$HOME", "$HOME/**", "$HOME", "$HOME/**"}, true, true, false},
      {{}, false, false, false},
      {{"$HOMEWORK/**"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.patterns));
    const FileScope scope(c.patterns, home);
    EXPECT_EQ(where(scope, home).has_value(), c.home_itself);
    EXPECT_EQ(where(scope, home + "/sub/deeper/file.txt").has_value(), c.below_home);
    EXPECT_EQ(where(scope, outside + "/secret.txt").has_value(), c.outside_file);
  }
}

TEST_F(FileScopeTest, AHomeReachedThroughALink) {
  const FileScope scope(home_scope, root + "/home-link");
  EXPECT_EQ(where(scope, home + "/notes.txt"), home + "/notes.txt");
  EXPECT_EQ(where(scope, root + "/home-link/notes.txt"), home + "/notes.txt");
  EXPECT_EQ(where(scope, root + "/home-link/../outside/secret.txt"), std::nullopt);
}

TEST_F(FileScopeTest, PickedPathsAreAllowedExactly) {
  FileScope scope(home_scope, home);
  const std::string secret = outside + "/secret.txt";
  EXPECT_EQ(where(scope, secret), std::nullopt);

  scope.allow_picked(home + "/to-outside/secret.txt");  // stored as what it resolves to
  EXPECT_EQ(where(scope, secret), secret);
  EXPECT_EQ(where(scope, home + "/to-outside/./secret.txt"), secret);
  EXPECT_EQ(where(scope, outside + "/other.txt"), std::nullopt);
  EXPECT_EQ(where(scope, outside), std::nullopt);

  scope.allow_picked(outside + "/picked-new.txt");  // a save dialog's new file
  EXPECT_EQ(where(scope, outside + "/picked-new.txt"), outside + "/picked-new.txt");

  scope.allow_picked("secret.txt");  // relative: nothing is added
  EXPECT_EQ(where(scope, "secret.txt"), std::nullopt);
}

TEST_F(FileScopeTest, HiddenFilesOnlyWhenPicked) {
  fs::create_directories(home + "/.config");
  fs::create_directories(home + "/notes");
  fs::create_symlink(home + "/.bashrc", home + "/notes/to-bashrc");
  fs::create_directory_symlink(home + "/notes", home + "/.notes-link");
  struct Case {
    std::string path;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {home + "/.bashrc", std::nullopt},
      {home + "/.config/x", std::nullopt},
      {home + "/.config", std::nullopt},
      {home + "/notes/.hidden", std::nullopt},
      {home + "/notes/.hidden/a.quor", std::nullopt},
      {home + "/notes/...", std::nullopt},
      {home + "/notes/to-bashrc", std::nullopt},  // what the link resolves to is matched
      {home + "/notes/a.quor", home + "/notes/a.quor"},
      {home + "/notes/a..quor", home + "/notes/a..quor"},
      {home + "/notes/./a.quor", home + "/notes/a.quor"},
      {home + "/.notes-link/a.quor", home + "/notes/a.quor"},
  };
  FileScope scope(home_scope, home);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(where(scope, c.path), c.resolved);
  }
  scope.allow_picked(home + "/.bashrc");
  scope.allow_picked(home + "/notes/.hidden");
  EXPECT_EQ(where(scope, home + "/.bashrc"), home + "/.bashrc");
  EXPECT_EQ(where(scope, home + "/notes/to-bashrc"), home + "/.bashrc");
  EXPECT_EQ(where(scope, home + "/notes/.hidden"), home + "/notes/.hidden");
  EXPECT_EQ(where(scope, home + "/.config/x"), std::nullopt);

  // Hidden above the home is no part of the match.
  fs::create_directories(root + "/.homes/me");
  const FileScope hidden_home(home_scope, root + "/.homes/me");
  EXPECT_EQ(where(hidden_home, root + "/.homes/me/a.quor"), root + "/.homes/me/a.quor");
  EXPECT_EQ(where(hidden_home, root + "/.homes/me/.profile"), std::nullopt);
}

TEST_F(FileScopeTest, AHomeThatIsTheWholeDiskGivesNoScope) {
  fs::create_directory_symlink("/", root + "/to-root");
  for (const std::string& whole_disk : {std::string("/"), root + "/to-root", std::string("/.")}) {
    SCOPED_TRACE(whole_disk);
    FileScope scope(home_scope, whole_disk);
    EXPECT_EQ(where(scope, "/"), std::nullopt);
    EXPECT_EQ(where(scope, home + "/notes.txt"), std::nullopt);
    EXPECT_EQ(where(scope, "/etc/hostname"), std::nullopt);
    scope.allow_picked(home + "/notes.txt");
    EXPECT_EQ(where(scope, home + "/notes.txt"), home + "/notes.txt");
  }
}

FileIdentity identity_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return FileIdentity::of(info);
}

TEST_F(FileScopeTest, APickedPathGoesToTheFilePickedNotWhereALinkPointsNow) {
  FileScope scope(home_scope, home);
  const std::string fresh = outside + "/picked.txt";  // a save dialog's new file
  const std::string secret = outside + "/secret.txt";
  scope.allow_picked(fresh);
  scope.allow_picked(secret);
  const FileIdentity directory = identity_of(outside);

  std::optional<FileAccess> access = scope.resolve(fresh);
  ASSERT_TRUE(access && access->picked);
  EXPECT_EQ(access->path, fresh);
  EXPECT_TRUE(access->picked->still_there(directory, std::nullopt));

  // A link into the home put in its place is neither followed nor taken
  // for the file picked.
  fs::create_symlink(home + "/notes.txt", fresh);
  access = scope.resolve(outside + "/./picked.txt");
  ASSERT_TRUE(access && access->picked);
  EXPECT_EQ(access->path, fresh);
  EXPECT_FALSE(access->picked->still_there(directory, identity_of(fresh)));

  // Another name for a picked file leads to it; it is the one picked while
  // it stays in its directory, or is gone.
  fs::create_symlink(secret, outside + "/elsewhere.txt");
  access = scope.resolve(outside + "/elsewhere.txt");
  ASSERT_TRUE(access && access->picked);
  EXPECT_EQ(access->path, secret);
  EXPECT_TRUE(access->picked->still_there(directory, identity_of(secret)));
  EXPECT_TRUE(access->picked->still_there(directory, std::nullopt));
  EXPECT_FALSE(access->picked->still_there(identity_of(home), identity_of(secret)));
  const FileIdentity rewritten = identity_of(home + "/notes.txt");
  EXPECT_FALSE(access->picked->still_there(directory, rewritten));
  scope.picked_rewritten(*access->picked, rewritten);  // the program's own write
  EXPECT_TRUE(scope.resolve(secret)->picked->still_there(directory, rewritten));

  // Picked again, the path is taken as it is now: here a link into the
  // home, which the patterns allow as what it points to.
  scope.allow_picked(fresh);
  access = scope.resolve(fresh);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->path, home + "/notes.txt");
  EXPECT_EQ(access->picked, nullptr);
  // A file within the patterns needs no pick.
  scope.allow_picked(home + "/notes.txt");
  EXPECT_EQ(scope.resolve(home + "/notes.txt")->picked, nullptr);
}

}  // namespace
}  // namespace quorvell::shell
