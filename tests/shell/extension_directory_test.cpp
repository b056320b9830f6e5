// The web-extension directory must hold the page bridge and no other module
// that WebKit would load into the page's process.

#include "shell/extension_directory.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvell::shell {
namespace {

namespace fs = std::filesystem;

TEST(ExtensionDirectory, OnlyThePageBridge) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string error;  // "" when the directory may be used
  };
  // Only names ending in ".so" count as modules here: "x.so.1" and the bare "so" are ignored.
  // Strays are listed in sorted order, so z.so and a.so appear as "a.so, z.so".
  const Case cases[] = {
      {"the bridge alone", {"libquorvell-page-bridge.so"}, ""},
      {"with files that are no modules", {"libquorvell-page-bridge.so", "README", "x.so.1", "so"}, ""},
      {"a stray module",
       {"libquorvell-page-bridge.so", "stray.so"},
       "holds modules other than the page bridge: stray.so"},
      {"two strays, named in order",
       {"libquorvell-page-bridge.so", "z.so", "a.so"},
       "holds modules other than the page bridge: a.so, z.so"},
      {"no bridge", {"stray.so"}, "/libquorvell-page-bridge.so is missing"},
      {"nothing", {}, "/libquorvell-page-bridge.so is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fresh directory, so files from one case never reach the next.
    gchar* made = g_dir_make_tmp("quorvell-extensions-XXXXXX", nullptr);
    const std::string dir = made;
    g_free(made);
    // The temporary stream writes "x" and closes at the end of the statement, so each file exists
    // and is flushed before the check runs.
    for (const std::string& file : c.files) std::ofstream(dir + "/" + file) << "x";
    const std::expected<void, std::string> checked = check_extension_directory(dir);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value());
      // An error has three parts: it must begin with "the ", name the directory in between, and
      // end with the case's text.
      EXPECT_TRUE(checked.error().starts_with("the ")) << checked.error();
      EXPECT_TRUE(checked.error().find(dir) != std::string::npos) << checked.error();
      EXPECT_TRUE(checked.error().ends_with(c.error)) << checked.error();
    }
    // Runs only when no ASSERT above has returned early, so a failed case can leave its temporary
    // directory behind.
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace quorvell::shell
