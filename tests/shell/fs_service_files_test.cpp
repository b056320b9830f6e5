// Whole-file reads and writes by directory descriptor, on files made here:
// the modes written files get, the temporary files of a save, and the paths
// failure texts name.

#include "shell/services/fs_service_files.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvell::shell {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* made = g_dir_make_tmp("quorvell-files-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root = fs::canonical(made).string();
    g_free(made);
    // The mask is fixed at 022 so each case starts from a known value, and the caller's mask is
    // saved for TearDown to put back.
    old_mask = umask(022);
  }
  void TearDown() override {
    umask(old_mask);
    fs::remove_all(root);
  }

  static std::string contents(const std::string& path) {
    gchar* bytes = nullptr;
    gsize length = 0;
    // A fixed marker instead of an empty string, so an unreadable file cannot pass a check that
    // expects empty contents.
    if (!g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) return "<unreadable>";
    std::string text(bytes, length);
    g_free(bytes);
    return text;
  }
  static void put(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  }
  static mode_t mode_of(const std::string& path) {
    struct stat info;
    // Masking with 07777 keeps the permission bits plus the set-user-id, set-group-id and sticky
    // bits and drops the file type. It returns 0 if lstat fails.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    // Sorted so that comparisons do not depend on the order in which the directory lists its
    // entries.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) found.push_back(entry.path().filename());
    std::ranges::sort(found);
    return found;
  }

  std::string root;
  mode_t old_mask = 0;
};

std::expected<FileIdentity, std::string> replace(const std::string& path, const std::string& bytes) {
  // The path is passed as its own shown form, so failure texts here name the real path.
  const std::expected<FileInDirectory, std::string> file = FileInDirectory::open(path, path);
  if (!file) return std::unexpected(file.error());
  return file->replace(bytes);
}

TEST_F(FilesTest, AWrittenFileIsNeverAProgram) {
  struct Case {
    const char* name;
    std::optional<mode_t> before;  // none: a new file
    mode_t mask;
    mode_t after;
  };
  // A new file gets 0666 masked by the umask. An existing file keeps its read and write bits but
  // loses execute, set-user-id, set-group-id and sticky: for example, 01641 loses sticky and the
  // others' x and becomes 0640.
  const Case cases[] = {
      {"new", std::nullopt, 022, 0644},
      {"new under 077", std::nullopt, 077, 0600},
      {"program", 0755, 022, 0644},
      {"set-user-id", 04755, 022, 0644},
      {"set-group-id, group-writable", 02775, 022, 0664},
      {"sticky, executable by others only", 01641, 022, 0640},
      {"private", 0600, 022, 0600},
      {"read-only", 0444, 022, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + "/" + c.name;
    if (c.before) {
      put(path, "#!/bin/sh\necho old\n");
      ASSERT_EQ(chmod(path.c_str(), *c.before), 0);
    }
    umask(c.mask);
    const std::expected<FileIdentity, std::string> written = replace(path, "x = 1\n");
    // Put back at once, so the put of the next case runs under 022 again.
    umask(022);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(contents(path), "x = 1\n");
    EXPECT_EQ(mode_of(path), c.after);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    // The identity returned by replace must be that of the file now at the path, the one a later
    // check compares against.
    EXPECT_EQ(*written, FileIdentity::of(info));
  }
}

TEST_F(FilesTest, ASaveKilledMidWriteLeavesAPrivateFileThatTheNextSaveRemoves) {
  const std::string path = root + "/x.quor";
  put(path, "old text");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);

  // The child's writes pass the file size limit: the kernel ends it there,
  // as a crash or a kill would, with its temporary file half written.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Core dumps are turned off so the signal below does not leave a core file behind.
    const rlimit no_core{0, 0};
    // A 4096-byte file size limit: the 1 MiB write passes it, SIGXFSZ arrives, and its default
    // action ends the child.
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_FSIZE, &small);
    (void)replace(path, std::string(1 << 20, 'n'));
    // _exit skips the test framework's exit handlers in the child. It is reached only if replace
    // survived, and then the WIFSIGNALED check fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_EQ(WTERMSIG(status), SIGXFSZ);

  // The kill came before anything replaced the target, so the old contents are intact.
  EXPECT_EQ(contents(path), "old text");
  std::vector<std::string> leftovers;
  for (const std::string& name : names()) {
    if (name != "x.quor") leftovers.push_back(name);
  }
  ASSERT_EQ(leftovers.size(), 1u);
  const std::string leftover = leftovers.front();
  EXPECT_TRUE(leftover.starts_with(".x.quor.")) << leftover;
  EXPECT_EQ(mode_of(root + "/" + leftover), 0600u);  // private while it holds a part of the text
  // Exactly 4096 bytes, the size limit, reached the temporary file before the kill.
  EXPECT_EQ(contents(root + "/" + leftover), std::string(4096, 'n'));

  // Names of other forms, another file's temporary files, and what is not a
  // plain file stay.
  const std::vector<std::string> kept_files = {".x.quor.backup",           ".x.quor.quorvell-ABC12",
                                               ".x.quor.quorvell-ABC1234", ".y.quor.quorvell-ABC123",
                                               "x.quor.quorvell-ABC123",   ".x.quor.quorvell-AB.123"};
  // Each kept name departs in one way from the leftover of x.quor: a suffix that is too short or
  // too long, another base name, no leading dot, or a dot inside the suffix.
  for (const std::string& name : kept_files) put(root + "/" + name, "keep");
  fs::create_directory(root + "/.x.quor.quorvell-DIR123");
  fs::create_symlink(path, root + "/.x.quor.quorvell-LNK123");

  // This second save must also sweep away the private leftover of the killed one.
  ASSERT_TRUE(replace(path, "new text"));
  EXPECT_EQ(contents(path), "new text");
  std::vector<std::string> expected = kept_files;
  expected.insert(expected.end(), {".x.quor.quorvell-DIR123", ".x.quor.quorvell-LNK123", "x.quor"});
  std::ranges::sort(expected);
  // Only the kept files, the directory, the link and x.quor remain, so the killed save's leftover
  // is gone and this save left no temporary file of its own.
  EXPECT_EQ(names(), expected);
}

TEST_F(FilesTest, FailureTextsNameThePathAsGiven) {
  fs::create_directory(root + "/folder");
  ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
  const std::string huge = root + "/huge.bin";
  put(huge, "");
  // One byte past 64 MiB, the limit named in the expected failure text.
  fs::resize_file(huge, 64 * 1024 * 1024 + 1);  // sparse: takes no space
  struct Case {
    std::string path;
    bool write;
    std::string failure;  // before ": " and the path as given
  };
  const Case cases[] = {
      {root + "/missing.quor", false, "No such file or directory (os error 2)"},
      {root + "/no/such/dir.quor", false, "No such file or directory (os error 2)"},
      {root + "/folder", false, "Is a directory (os error 21)"},
      {root + "/pipe", false, "not a regular file"},
      {huge, false, "file too large (the limit is 64 MiB)"},
      {root + "/no/such/dir.quor", true, "No such file or directory (os error 2)"},
      {root + "/folder", true, "Is a directory (os error 21)"},
      {huge + "/below-a-file", true, "Not a directory (os error 20)"},
      {"/", true, "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The failure must end with this shown text, never with the real path.
    const std::string shown = "~/as the page gave it";
    std::expected<FileInDirectory, std::string> file = FileInDirectory::open(c.path, shown);
    std::string failure = file ? "(none)" : file.error();
    // Write cases go through replace and read cases through read. A failed open leaves its own
    // error in place.
    if (file && c.write) {
      if (const auto written = file->replace("x"); !written) failure = written.error();
    } else if (file) {
      if (const auto read = file->read(); !read) failure = read.error();
    }
    EXPECT_EQ(failure, c.failure + ": " + shown);
  }
  // Failed opens, reads and writes created nothing, so only the three entries the test made are
  // left.
  EXPECT_EQ(names(), (std::vector<std::string>{"folder", "huge.bin", "pipe"}));
}

}  // namespace
}  // namespace quorvell::shell
