// The file-access service through the page: whole files in and out of the
// home directory as Base64, and the paths it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"

namespace quorvell::testing {
namespace {

namespace fs = std::filesystem;

std::string home() { return g_get_home_dir(); }

// Every call goes through the page's IPC bridge and yields the page's answer as JSON text, such as
// "null" on success. The arguments are dumped as JSON, so any path becomes a quoted, escaped
// literal. The command is spliced inside single quotes as it stands, so it must not contain a
// quote.
std::string invoke(const RunningApp& app, const std::string& command, const nlohmann::json& arguments) {
  return app.call("return await window.__QUORVELL_IPC__.invoke('" + command + "', " + arguments.dump() + ")");
}

// The page's answer for a call that fails with `text`.
std::string failure(const std::string& text) { return nlohmann::json("error: " + text).dump(); }

std::string file_bytes(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  // An unreadable or missing file gives a marker that no expected content equals, so the check
  // fails instead of the test stopping.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "<unreadable>";
  // Built with an explicit length, so embedded NUL bytes are kept; the 12-byte comparison below
  // relies on this.
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

void put_file(const std::string& path, const std::string& bytes) {
  // On failure, this ASSERT ends only this helper, not the test that called it.
  ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
}

// A directory beside the home directory, not inside it.
struct OutsideDirectory {
  OutsideDirectory() {
    // This is made in the system's temporary directory, with the Xs replaced, and is taken to lie
    // outside the home directory.
    gchar* made = g_dir_make_tmp("quorvell-outside-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~OutsideDirectory() { fs::remove_all(path); }
  std::string path;
};

// Both command pairs must carry arbitrary bytes unchanged, the text pair included. The bytes hold
// NULs, 195 followed by 40 (not valid UTF-8) and a trailing byte-order mark.
TEST(FsService, WholeFilesRoundTripAsBytes) {
  struct Pair {
    const char* write;
    const char* read;
  };
  const Pair pairs[] = {{"fs|write_file", "fs|read_file"}, {"fs|write_text_file", "fs|read_text_file"}};
  const std::string dir = home() + "/notes";
  fs::create_directory(dir);
  with_running_app([&](RunningApp& app) {
    for (const Pair& pair : pairs) {
      SCOPED_TRACE(pair.write);
      // Skipping the first three characters drops the "fs|" prefix, so "fs|write_file" names the
      // file "write_file.qvn".
      const std::string path = dir + "/" + (pair.write + 3) + ".qvn";
      const std::string script = "const path = " + nlohmann::json(path).dump() + ";" +
                                 "const ipc = window.__QUORVELL_IPC__;"
                                 "const bytes = [0, 255, 254, 97, 10, 195, 40, 0, 128, 0xef, 0xbb, 0xbf];"
                                 "const answer = await ipc.invoke('" +
                                 pair.write +
                                 "', {path, data: btoa(String.fromCharCode(...bytes))});"
                                 "const back = await ipc.invoke('" +
                                 pair.read +
                                 "', {path});"
                                 "return [answer, Array.from(atob(back), (c) => c.charCodeAt(0))]";
      EXPECT_EQ(app.call(script), "[null,[0,255,254,97,10,195,40,0,128,239,187,191]]");
      // The literal is split after \xfe because "\xfea" would read as one hex escape. The length
      // of 12 is given because the bytes contain NULs.
      EXPECT_EQ(file_bytes(path), std::string("\0\xff\xfe"
                                              "a\n\xc3(\0\x80\xef\xbb\xbf",
                                              12));
      // Reading the umask means setting it, so it is set to 0 and restored at once. With a mask of
      // 022, a new file is expected to be 0666 & ~022 = 0644.
      const mode_t mask = umask(0);
      umask(mask);
      EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));  // as any new file

      // Replacing: the whole file, shorter now, keeping its permissions.
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
      // The replacement is shorter than the first content, so a write that did not truncate would
      // leave old bytes behind. The mode of 0600 set just before must survive.
      EXPECT_EQ(invoke(app, pair.write, {{"path", path}, {"data", "b2s="}}), "null");
      EXPECT_EQ(file_bytes(path), "ok");
      EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

      // Empty data truncates to an empty file, and reading it back yields the empty Base64 string.
      EXPECT_EQ(invoke(app, pair.write, {{"path", path}, {"data", ""}}), "null");
      EXPECT_EQ(file_bytes(path), "");
      EXPECT_EQ(invoke(app, pair.read, {{"path", path}}), "\"\"");
    }
    // Nothing but the files themselves is left in the directory.
    std::vector<std::string> names;
    // Only the two target files may remain, so any temporary file a save makes must be gone.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"write_file.qvn", "write_text_file.qvn"}));
  });
}

TEST(FsService, ReadsAFileLargerThanOneBuffer) {
  // The 300000 bytes cycle i * 7 % 251 through the values 0 to 250. A misplaced or repeated chunk
  // then changes the checksum.
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  const std::string path = home() + "/large.bin";
  put_file(path, bytes);
  long long sum = 0;
  // The same checksum the page computes, for example byte 250 adds 750 % 1000 = 750. Both sides
  // must agree along with the length.
  for (const char byte : bytes) sum += static_cast<unsigned char>(byte) * 3 % 1000;
  with_running_app([&](RunningApp& app) {
    const std::string script =
        "const text = atob(await window.__QUORVELL_IPC__.invoke('fs|read_file', {path: " + nlohmann::json(path).dump() +
        "})); let sum = 0; for (let i = 0; i < text.length; ++i) sum += "
        "text.charCodeAt(i) * 3 % 1000; return [text.length, sum]";
    EXPECT_EQ(app.call(script), "[300000," + std::to_string(sum) + "]");
  });
}

TEST(FsService, RefusesPathsOutsideTheHomeDirectory) {
  OutsideDirectory outside;
  put_file(outside.path + "/secret.txt", "secret");
  // Two routes out of home: a directory link to the outside directory, and a dangling link whose
  // target would be created outside if a write followed it.
  fs::create_directory_symlink(outside.path, home() + "/to-outside");
  fs::create_symlink(outside.path + "/planted.txt", home() + "/dangling");
  fs::create_directory(home() + "/sub");
  put_file(home() + "/sub/notes.txt", "mine");
  struct Case {
    std::string command, path;
  };
  // Each case must be refused with the path exactly as given. The cases are absolute paths outside
  // home, ".." escapes, the symlink route, relative paths and a "~" prefix (none expanded), and
  // the empty path. Read commands get "data" too; it is simply extra.
  const Case cases[] = {
      {"fs|read_file", "/etc/hostname"},
      {"fs|read_text_file", "/etc/hostname"},
      {"fs|read_file", home() + "/../../etc/passwd"},
      {"fs|read_file", home() + "/sub/../../" + fs::path(outside.path).filename().string() + "/secret.txt"},
      {"fs|read_file", home() + "/to-outside/secret.txt"},
      {"fs|read_file", "sub/notes.txt"},
      {"fs|read_file", "~/sub/notes.txt"},
      {"fs|read_file", ""},
      {"fs|write_file", home() + "/to-outside/secret.txt"},
      {"fs|write_file", home() + "/to-outside/new.txt"},
      {"fs|write_text_file", home() + "/dangling"},
      {"fs|write_file", outside.path + "/new.txt"},
      {"fs|write_file", "sub/notes.txt"},
  };
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command + " " + c.path);
      EXPECT_EQ(invoke(app, c.command, {{"path", c.path}, {"data", "bm8="}}), failure("forbidden path: " + c.path));
    }
  });
  // After the refusals, the outside directory still holds only the unchanged secret.txt. Nothing
  // was written through either link.
  EXPECT_EQ(file_bytes(outside.path + "/secret.txt"), "secret");
  EXPECT_EQ(file_bytes(home() + "/sub/notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(outside.path + "/new.txt"));
  EXPECT_FALSE(fs::exists(outside.path + "/planted.txt"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(outside.path)) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(FsService, HiddenFilesAreOutOfReach) {
  fs::create_directories(home() + "/.config");
  fs::create_directories(home() + "/notes");
  put_file(home() + "/.bashrc", "mine");
  put_file(home() + "/notes/.hidden", "mine");
  // A dot-led component anywhere in the path is refused, for reads and writes alike, even when the
  // file does not exist, as with .config/x.
  const std::string hidden[] = {home() + "/.bashrc", home() + "/.config/x", home() + "/notes/.hidden"};
  with_running_app([&](RunningApp& app) {
    for (const std::string& path : hidden) {
      SCOPED_TRACE(path);
      EXPECT_EQ(invoke(app, "fs|read_file", {{"path", path}}), failure("forbidden path: " + path));
      EXPECT_EQ(invoke(app, "fs|write_file", {{"path", path}, {"data", "bm8="}}), failure("forbidden path: " + path));
    }
    const std::string notebook = home() + "/notes/a.quor";
    // An ordinary file in the same directory as a hidden one is still reachable.
    EXPECT_EQ(invoke(app, "fs|write_file", {{"path", notebook}, {"data", "bm8="}}), "null");
    EXPECT_EQ(invoke(app, "fs|read_file", {{"path", notebook}}), "\"bm8=\"");
  });
  EXPECT_EQ(file_bytes(home() + "/.bashrc"), "mine");
  EXPECT_EQ(file_bytes(home() + "/notes/.hidden"), "mine");
  // The refused write to .config/x created nothing there.
  EXPECT_TRUE(fs::is_empty(home() + "/.config"));
}

TEST(FsService, SystemFailuresAndBadArguments) {
  fs::create_directory(home() + "/folder");
  const std::string huge = home() + "/huge.bin";
  put_file(huge, "");
  // At 67108865 bytes, one byte over the 64 MiB limit, the size alone must cause refusal before
  // any reading.
  fs::resize_file(huge, 64 * 1024 * 1024 + 1);  // sparse: takes no space
  // A FIFO, which opening for reading would wait on until a writer appears, must be refused as not
  // a regular file.
  ASSERT_EQ(mkfifo((home() + "/pipe").c_str(), 0600), 0);
  struct Case {
    std::string command;
    nlohmann::json arguments;
    std::string answer;
  };
  // The paths in the messages are not normalised: "/./huge.bin" and the trailing slash of
  // "folder/" appear as given.
  const Case cases[] = {
      // Each failure names the path as the page gave it.
      {"fs|read_file",
       {{"path", home() + "/missing.txt"}},
       failure("No such file or directory (os error 2): " + home() + "/missing.txt")},
      {"fs|read_file",
       {{"path", home() + "/folder/"}},
       failure("Is a directory (os error 21): " + home() + "/folder/")},
      {"fs|read_file",
       {{"path", home() + "/./huge.bin"}},
       failure("file too large (the limit is 64 MiB): " + home() + "/./huge.bin")},
      {"fs|read_file", {{"path", home() + "/pipe"}}, failure("not a regular file: " + home() + "/pipe")},
      {"fs|write_file",
       {{"path", home() + "/no/such/dir.txt"}, {"data", "bm8="}},
       failure("No such file or directory (os error 2): " + home() + "/no/such/dir.txt")},
      {"fs|write_file",
       {{"path", home() + "/folder"}, {"data", "bm8="}},
       failure("Is a directory (os error 21): " + home() + "/folder")},
      {"fs|write_file", {{"path", home()}, {"data", "bm8="}}, failure("Is a directory (os error 21): " + home())},
      {"fs|read_file", nlohmann::json::object(),
       failure("invalid args `path` for command `fs|read_file`: expected a string")},
      {"fs|read_file", {{"path", 5}}, failure("invalid args `path` for command `fs|read_file`: expected a string")},
      {"fs|read_file", nlohmann::json::array(),
       failure("invalid args `args` for command `fs|read_file`: expected a JSON object")},
      {"fs|write_file",
       {{"path", home() + "/x.txt"}},
       failure("invalid args `data` for command `fs|write_file`: expected a string")},
      {"fs|write_file",
       {{"path", home() + "/x.txt"}, {"data", "not base64!"}},
       failure("invalid args `data` for command `fs|write_file`: not standard Base64")},
      {"fs|exists", {{"path", home()}}, failure("Command fs|exists not found")},
  };
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command + " " + c.arguments.dump());
      EXPECT_EQ(invoke(app, c.command, c.arguments), c.answer);
    }
  });
  // The failed write cases leave nothing behind.
  EXPECT_FALSE(fs::exists(home() + "/x.txt"));
  EXPECT_TRUE(fs::is_empty(home() + "/folder"));
}

std::string base64(const std::string& bytes) {
  // GLib's standard Base64 allocates the text; it is copied and freed here.
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string encoded = text;
  g_free(text);
  return encoded;
}

// Unlike the earlier replacement test, which keeps 0600, a write here must drop execute, setuid
// and setgid bits, leaving 0644 under the umask of 022 set below.
TEST(FsService, AWrittenFileIsNeverAProgram) {
  // ~/bin is on the PATH of a login shell.
  fs::create_directories(home() + "/bin");
  const std::string tool = home() + "/bin/tool";
  put_file(tool, "#!/bin/sh\necho mine\n");
  const mode_t modes[] = {0755, 04755, 02755};
  // Pinning the mask fixes the expected mode at 0666 & ~022 = 0644; the old mask is restored after
  // the app ends.
  const mode_t mask = umask(022);
  with_running_app([&](RunningApp& app) {
    for (const mode_t mode : modes) {
      SCOPED_TRACE(mode);
      ASSERT_EQ(chmod(tool.c_str(), mode), 0);
      EXPECT_EQ(invoke(app, "fs|write_file", {{"path", tool}, {"data", base64("#!/bin/sh\necho page\n")}}), "null");
      EXPECT_EQ(file_bytes(tool), "#!/bin/sh\necho page\n");
      EXPECT_EQ(fs::status(tool).permissions(), static_cast<fs::perms>(0644));
    }
  });
  umask(mask);
}

TEST(FsService, TheLeftoversOfAKilledSaveGoWithTheNextSave) {
  const std::string dir = home() + "/killed";
  fs::create_directory(dir);
  put_file(dir + "/a.quor", "old");
  // The name matches the shape a save's temporary file is checked to take. ".a.quor.backup" does
  // not match, and must survive the next save.
  put_file(dir + "/.a.quor.quorvell-Xy12Zw", "ol");  // a save that never got to its rename
  put_file(dir + "/.a.quor.backup", "mine");
  with_running_app([&](RunningApp& app) {
    EXPECT_EQ(invoke(app, "fs|write_file", {{"path", dir + "/a.quor"}, {"data", base64("new")}}), "null");
  });
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  // The next save of a.quor removed the stale temporary file, kept the backup and wrote the new
  // content.
  EXPECT_EQ(names, (std::vector<std::string>{".a.quor.backup", "a.quor"}));
  EXPECT_EQ(file_bytes(dir + "/a.quor"), "new");
}

}  // namespace
}  // namespace quorvell::testing

// The exit status of the process is whatever run_desktop_tests returns.
int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "fs-test"); }
