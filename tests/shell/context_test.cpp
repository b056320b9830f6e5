// The application context this build compiles in: what the shell creates its
// window from, what it reports as identity and version, what the update
// client trusts, and what the page may call.

#include "shell/application_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"

#ifndef QUORVELL_UPDATE_PUBKEY_FILE
#error "QUORVELL_UPDATE_PUBKEY_FILE must name the key file the build was configured with"
#endif

namespace quorvell::shell {
namespace {

const ApplicationContext& context() {
  // A function-local static, so the context is built once, on the first call, from an empty
  // AssetTable, and every test below reads that same object. Only TakesTheAssetTableIn builds its
  // own context from a filled table.
  static const ApplicationContext built = build_application_context(AssetTable{});
  return built;
}

// Splits on every separator and keeps empty parts. The loop always returns at least one part: ""
// gives {""}, "a..b" gives {"a", "", "b"}, and a trailing separator adds an empty last part.
// Callers that must not see that empty part strip the separator first.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

TEST(ApplicationContext, IdentityAndPackage) {
  const ApplicationContext& c = context();
  EXPECT_EQ(c.identity.product_name, "Quorvell");
  // The pre-release and build parts checked below are empty, so to_string() must give back exactly
  // this text with no "-" or "+" suffix.
  EXPECT_EQ(c.identity.version, "0.2.3");
  EXPECT_EQ(c.identity.identifier, "quorvellhq.notebook.webview");

  EXPECT_EQ(c.package.name, "Quorvell");
  EXPECT_EQ(c.package.version.major, 0u);
  EXPECT_EQ(c.package.version.minor, 2u);
  EXPECT_EQ(c.package.version.patch, 3u);
  EXPECT_EQ(c.package.version.pre_release, "");
  EXPECT_EQ(c.package.version.build, "");
  // The about box shows one, the update check compares the other.
  EXPECT_EQ(c.package.version.to_string(), c.identity.version);
  EXPECT_EQ(c.package.authors, "The Quorvell developers");
  EXPECT_EQ(c.package.description, "Quorvell app");
  EXPECT_EQ(c.package.package_name, "quorvell");
}

// The identifier names the web view's data directory: settings and tabs
// survive only under the same one.
TEST(ApplicationContext, IdentifierIsAPlainReverseDomainName) {
  const std::string& identifier = context().identity.identifier;
  // The length is pinned as well as the shape: 10 + 1 + 8 + 1 + 7 = 27 characters for the three
  // labels and their two dots.
  EXPECT_EQ(identifier.size(), 27u);
  const std::vector<std::string> labels = split(identifier, '.');
  ASSERT_EQ(labels.size(), 3u);
  for (const std::string& label : labels) {
    // Without this check an empty label, as in "a..b", would pass all_of vacuously.
    ASSERT_FALSE(label.empty());
    EXPECT_TRUE(std::all_of(label.begin(), label.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    })) << label;
  }
}

TEST(ApplicationContext, TheOneWindow) {
  ASSERT_EQ(context().windows.size(), 1u);
  const WindowConfig& w = context().windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quorvell");
  EXPECT_EQ(w.width, 1100.0);
  EXPECT_EQ(w.height, 720.0);
  EXPECT_EQ(w.min_width, 600.0);
  EXPECT_EQ(w.min_height, 400.0);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.maximizable);
  EXPECT_TRUE(w.minimizable);
  EXPECT_TRUE(w.closable);
  EXPECT_TRUE(w.decorations);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_FALSE(w.maximized);
  EXPECT_FALSE(w.always_on_top);
  EXPECT_FALSE(w.skip_taskbar);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_TRUE(w.drag_drop_enabled);
}

TEST(ApplicationContext, PackageIconsInOrder) {
  EXPECT_EQ(context().package_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST(ApplicationContext, UpdateEndpointIsHttpsLatestJson) {
  const UpdaterSettings& updater = context().updater;
  ASSERT_EQ(updater.endpoints.size(), 1u);
  const std::string& endpoint = updater.endpoints.front();
  ASSERT_TRUE(endpoint.starts_with("https://")) << endpoint;
  const std::string rest = endpoint.substr(8);
  const std::size_t slash = rest.find('/');
  ASSERT_NE(slash, std::string::npos) << endpoint;
  EXPECT_GT(slash, 0u) << "no host in " << endpoint;
  EXPECT_EQ(rest.substr(slash), "/downloads/latest.json");
  EXPECT_EQ(updater.windows_install_mode, "passive");
}

// The pubkey is the whole minisign public-key file in Base64: a comment line
// naming the key id, and the key line "Ed" + key id + Ed25519 key.
TEST(ApplicationContext, UpdatePublicKeyIsTheConfiguredMinisignKeyFile) {
  const std::string& pubkey = context().updater.pubkey;
  // 152 Base64 characters with no padding decode to 152 / 4 * 3 = 114 bytes, the size checked
  // next.
  EXPECT_EQ(pubkey.size(), 152u);
  const std::expected<std::string, std::string> file = decode_base64(pubkey);
  ASSERT_TRUE(file.has_value()) << pubkey;
  EXPECT_EQ(file->size(), 114u);

  std::ifstream in(QUORVELL_UPDATE_PUBKEY_FILE, std::ios::binary);
  ASSERT_TRUE(in) << QUORVELL_UPDATE_PUBKEY_FILE;
  // Reads the configured key file byte for byte, so the key built into the context must be that
  // exact file, including its final newline.
  EXPECT_EQ(*file, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));

  ASSERT_TRUE(file->ends_with("\n"));
  // The final newline is cut off first, because split would otherwise return an empty third part
  // after it.
  const std::vector<std::string> lines = split(std::string_view(*file).substr(0, file->size() - 1), '\n');
  ASSERT_EQ(lines.size(), 2u);
  constexpr std::string_view comment = "untrusted comment: minisign public key: ";
  ASSERT_TRUE(lines[0].starts_with(comment)) << lines[0];
  // The key line must then be 57 bytes with its newline: the comment prefix is 40 characters, the
  // key id is 16 hex digits and the newline adds one, so 57 + 57 = 114.
  const std::string key_id_hex = lines[0].substr(comment.size());
  ASSERT_EQ(key_id_hex.size(), 16u);

  const std::expected<std::string, std::string> key = decode_base64(lines[1]);
  ASSERT_TRUE(key.has_value()) << lines[1];
  // 2 bytes of "Ed", 8 of key id and 32 of Ed25519 key make 42 bytes, which Base64 writes as
  // exactly 56 characters.
  ASSERT_EQ(key->size(), 42u);
  EXPECT_EQ(key->substr(0, 2), "Ed");
  // The comment shows the key id as a number; the key line stores it little-endian.
  std::uint64_t key_id = 0;
  // Walks from byte 9 down to byte 2, shifting the value left each time, so byte 2 ends up in the
  // lowest 8 bits. For example, byte 2 = 0x01 with bytes 3 to 9 zero gives key_id 1.
  for (int i = 9; i >= 2; --i) key_id = key_id << 8 | static_cast<unsigned char>((*key)[static_cast<std::size_t>(i)]);
  // std::stoull with base 16 reads the 16 hex digits as one 64-bit number. Any digit beyond 16
  // would already have failed the size check above.
  EXPECT_EQ(key_id, std::stoull(key_id_hex, nullptr, 16)) << key_id_hex;
}

TEST(ApplicationContext, DefaultWindowIconIs32By32Rgba) {
  const std::span<const unsigned char> icon = context().default_window_icon_rgba;
  // 32 * 32 pixels of 4 bytes each come to 4096 bytes.
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  bool some_pixel_shows = false;
  // Starting at index 3 and stepping by 4 visits only the fourth byte of each pixel, which is
  // alpha in RGBA order.
  for (std::size_t i = 3; i < icon.size(); i += 4) some_pixel_shows = some_pixel_shows || icon[i] != 0;
  EXPECT_TRUE(some_pixel_shows) << "the icon is fully transparent";
}

// The page files are taken in, not copied: the context refers to the very
// data the table referred to.
TEST(ApplicationContext, TakesTheAssetTableIn) {
  // The arrays are static, so the spans kept by the table and the context point at storage that
  // outlives every use in this test.
  static constexpr unsigned char bytes[] = {0x0b, 0x00, 0x80};
  static const EmbeddedFile files[] = {{"/index.html", bytes, 0}};
  static const std::string_view hashes[] = {"'sha256-x'"};
  const ApplicationContext c = build_application_context(AssetTable{files, hashes});
  ASSERT_NE(c.assets, nullptr);
  // Comparing data() pointers, not contents, is what shows the context holds the caller's array
  // itself rather than a copy.
  EXPECT_EQ(c.assets->files.data(), files);
  EXPECT_EQ(c.assets->files.size(), 1u);
  EXPECT_EQ(c.assets->script_hashes.data(), hashes);
}

// A key with no '|' is counted under "own". For example, "fs|read_file" gives "fs" and
// "evaluate_notebook" gives "own".
std::string service_of(std::string_view key) {
  const std::size_t bar = key.find('|');
  return bar == std::string_view::npos ? "own" : std::string(key.substr(0, bar));
}

TEST(ApplicationContext, GrantSizeByService) {
  const auto& allowed = context().permissions.allowed_commands();
  // The per-service counts below add up to 128 keys: 1+7+5+4+26+5+22+2+8+2+1+11+4+4+26.
  EXPECT_EQ(context().permissions.allowed_command_count(), 128u);
  std::map<std::string, int> per_service;
  std::size_t entries = 0;
  for (const auto& [key, list] : allowed) {
    ++per_service[service_of(key)];
    entries += list.size();
  }
  // 135 entries = 128 keys + 7, one extra for each of the seven file commands that GrantEntries
  // expects to carry two entries.
  EXPECT_EQ(entries, 135u);
  EXPECT_EQ(per_service, (std::map<std::string, int>{{"own", 1},
                                                     {"app", 7},
                                                     {"dialog", 5},
                                                     {"event", 4},
                                                     {"fs", 26},
                                                     {"image", 5},
                                                     {"menu", 22},
                                                     {"opener", 2},
                                                     {"path", 8},
                                                     {"process", 2},
                                                     {"resources", 1},
                                                     {"tray", 11},
                                                     {"updater", 4},
                                                     {"webview", 4},
                                                     {"window", 26}}));
}

// Every entry is the same: the window "main", local content only. Seven file
// reads are reached through two permissions and carry it twice.
TEST(ApplicationContext, GrantEntries) {
  const std::vector<std::string> doubled = {"fs|exists",
                                            "fs|mkdir",
                                            "fs|read_dir",
                                            "fs|read_file",
                                            "fs|read_text_file",
                                            "fs|read_text_file_lines",
                                            "fs|read_text_file_lines_next"};
  std::vector<std::string> found_doubled;
  for (const auto& [key, list] : context().permissions.allowed_commands()) {
    // Only one or two entries per key are accepted. A third grant path for any command fails here,
    // naming its key.
    ASSERT_TRUE(list.size() == 1 || list.size() == 2) << key;
    if (list.size() == 2) found_doubled.push_back(key);
    for (const GrantEntry& entry : list) {
      ASSERT_EQ(entry.windows.size(), 1u) << key;
      EXPECT_EQ(entry.windows.front().text(), "main") << key;
      EXPECT_TRUE(entry.local_content_only) << key;
    }
  }
  // Compared as a sequence, so the doubled keys must come out of allowed_commands() in the order
  // listed above.
  EXPECT_EQ(found_doubled, doubled);
}

TEST(ApplicationContext, Allows) {
  struct Case {
    std::string_view command, window;
    bool local, allowed;
  };
  // Window names and command keys are matched exactly. Case, a trailing space, a wildcard "*", a
  // prefix such as "own|" or a bare leading '|', and an empty service or command name all miss.
  const Case cases[] = {
      {"evaluate_notebook", "main", true, true},
      {"evaluate_notebook", "other", true, false},
      {"evaluate_notebook", "main", false, false},  // a remote page in the main window
      {"evaluate_notebook", "", true, false},
      {"evaluate_notebook", "main2", true, false},
      {"evaluate_notebook", "Main", true, false},
      {"|evaluate_notebook", "main", true, false},
      {"own|evaluate_notebook", "main", true, false},
      {"window|close", "main", true, false},
      {"window|title", "main", true, true},
      {"fs|read_file", "main", true, true},
      {"fs|read_file", "main", false, false},
      {"fs|write_text_file", "main", true, true},
      {"fs|scope-app-index", "main", true, true},
      {"fs|scope-app-recursive", "main", true, true},
      {"tray|new", "main", true, true},  // granted, though no service answers it
      {"dialog|open", "main", true, true},
      {"dialog|open", "other", true, false},
      {"dialog|open", "*", true, false},
      {"opener|open_url", "main", true, true},
      {"process|restart", "main", true, true},
      {"app|version", "main", true, true},
      {"app|shell_version", "main", true, true},
      {"updater|download_and_install", "main", true, true},
      {"resources|close", "main", true, true},
      {"fs|read_file ", "main", true, false},
      {"FS|read_file", "main", true, false},
      {"fs|", "main", true, false},
      {"", "main", true, false},
  };
  // The message names the command, the window and local or remote, so a failing case can be picked
  // out of the table.
  for (const Case& c : cases)
    EXPECT_EQ(context().permissions.allows(c.command, c.window, c.local), c.allowed)
        << c.command << " from \"" << c.window << "\" " << (c.local ? "local" : "remote");
}

TEST(ApplicationContext, GlobalScopesInOrder) {
  // Repeated patterns are kept as they appear, not merged, so both vectors are checked in full
  // order.
  EXPECT_EQ(context().permissions.fs_scope().allowed,
            (std::vector<std::string>{"$HOME", "$HOME/**", "$HOME", "$HOME/**"}));
  EXPECT_EQ(context().permissions.opener_scope().allowed,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

// The context thread catches this type to report a context that could not
// be built.
TEST(ApplicationContext, FatalContextErrorThrowsContextBuildError) {
  try {
    fatal_context_error("the package version \"0.2\" does not parse: expected major.minor.patch");
    // Reached only if fatal_context_error returns normally. Any exception other than
    // ContextBuildError escapes the catch and fails the test as well.
    FAIL() << "fatal_context_error returned";
  } catch (const ContextBuildError& error) {
    // The message must pass through what() unchanged, with no added prefix.
    EXPECT_STREQ(error.what(), "the package version \"0.2\" does not parse: expected major.minor.patch");
  }
}

}  // namespace
}  // namespace quorvell::shell
