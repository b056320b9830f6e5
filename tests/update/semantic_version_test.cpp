// Reading semantic versions: the program's own version and, later, the ones
// an update server announces. Anything that is not strictly a version is
// refused with a reason, never guessed at.

#include "update/semantic_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvell::update {
namespace {

TEST(SemanticVersion, ParsesValidVersions) {
  struct Case {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::string_view pre_release, build;
  };
  const Case cases[] = {
      {"0.0.0", 0, 0, 0, "", ""},
      {"0.2.3", 0, 2, 3, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"18446744073709551615.0.1", 18446744073709551615u, 0, 1, "", ""},
      {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0", 1, 0, 0, "0", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x.7.z.92", 1, 0, 0, "x.7.z.92", ""},
      {"1.0.0-0A.is.legal", 1, 0, 0, "0A.is.legal", ""},  // alphanumeric: leading zero allowed
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", 1, 2, 3, "---RC-SNAPSHOT.12.9.1--.12", "788"},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"2.0.0+build.0001", 2, 0, 0, "", "build.0001"},  // build identifiers are not numbers
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+21AF26D3----117B344092BD", 1, 0, 0, "", "21AF26D3----117B344092BD"},
      {"1.0.0-rc.1+build-1.x-y", 1, 0, 0, "rc.1", "build-1.x-y"},
  };
  for (const Case& c : cases) {
    const auto version = SemanticVersion::parse(c.text);
    ASSERT_TRUE(version.has_value()) << c.text << ": " << version.error();
    EXPECT_EQ(version->major, c.major) << c.text;
    EXPECT_EQ(version->minor, c.minor) << c.text;
    EXPECT_EQ(version->patch, c.patch) << c.text;
    EXPECT_EQ(version->pre_release, c.pre_release) << c.text;
    EXPECT_EQ(version->build, c.build) << c.text;
    EXPECT_EQ(version->to_string(), c.text);
  }
}

// Each reason names what is wrong, so that a bad version in a server's reply
// can be told apart from a bad one in the manifest.
TEST(SemanticVersion, RefusesWithAReason) {
  struct Case {
    std::string_view text, reason_contains;
  };
  const Case cases[] = {
      {"", "empty version"},
      {"1", "major.minor.patch"},
      {"1.2", "major.minor.patch"},
      {"1.2.3.4", "major.minor.patch"},
      {"1..3", "empty minor"},
      {".2.3", "empty major"},
      {"1.2.", "empty patch"},
      {"-1.2.3", "major.minor.patch"},
      {"v1.2.3", "'v' in major"},
      {" 1.2.3", "' ' in major"},
      {"1.2.3 ", "' ' in patch"},
      {"1.2.3\n", "in patch"},
      {"1.2.-3", "empty patch"},
      {"1.x.3", "'x' in minor"},
      {"01.1.1", "major version has a leading zero"},
      {"1.01.1", "minor version has a leading zero"},
      {"1.1.01", "patch version has a leading zero"},
      {"00.0.0", "leading zero"},
      {"18446744073709551616.0.0", "major version is too large"},
      {"1.99999999999999999999.0", "minor version is too large"},
      {"1.2.3-", "empty pre-release"},
      {"1.2.3-+b", "empty pre-release"},
      {"1.2.3-01", "numeric pre-release identifier has a leading zero"},
      {"1.2.3-rc.00", "leading zero"},
      {"1.2.3-a..b", "empty pre-release identifier"},
      {"1.2.3-a.", "empty pre-release identifier"},
      {"1.2.3-.a", "empty pre-release identifier"},
      {"1.2.3-a_b", "'_' in pre-release"},
      {"1.2.3-\xc3\xa4", "in pre-release"},
      {"1.2.3+", "empty build"},
      {"1.2.3+a..b", "empty build metadata identifier"},
      {"1.2.3+a b", "' ' in build"},
      {"1.2.3+a+b", "'+' in build"},
      {"1.2.3-alpha+b+c", "'+' in build"},
      {"+1.2.3", "major.minor.patch"},
  };
  for (const Case& c : cases) {
    const auto version = SemanticVersion::parse(c.text);
    ASSERT_FALSE(version.has_value()) << "\"" << c.text << "\" parsed as " << version->to_string();
    EXPECT_NE(version.error().find(c.reason_contains), std::string::npos)
        << "\"" << c.text << "\": " << version.error();
  }
}

TEST(SemanticVersion, ToStringOfFields) {
  EXPECT_EQ((SemanticVersion{1, 2, 3, "", ""}.to_string()), "1.2.3");
  EXPECT_EQ((SemanticVersion{1, 2, 3, "rc.1", ""}.to_string()), "1.2.3-rc.1");
  EXPECT_EQ((SemanticVersion{1, 2, 3, "", "b.5"}.to_string()), "1.2.3+b.5");
  EXPECT_EQ((SemanticVersion{0, 0, 0, "a", "b"}.to_string()), "0.0.0-a+b");
}

// Each row is in strictly ascending precedence; every earlier row must
// compare below every later one.
TEST(SemanticVersion, PrecedenceWithPreReleaseAndBuildMetadata) {
  const std::string_view ascending[] = {
      "0.2.2",
      "0.2.3-0",
      "0.2.3-2",
      "0.2.3-10",       // numeric identifiers by value, not as text
      "0.2.3-alpha",    // numeric below alphanumeric
      "0.2.3-alpha.1",  // a longer list after the list it begins
      "0.2.3-alpha.beta",
      "0.2.3-beta",
      "0.2.3-beta.2",
      "0.2.3-beta.11",
      "0.2.3-rc.1",
      "0.2.3-rc.1+b",  // build metadata counts on a pre-release too
      "0.2.3",         // the release after all its pre-releases
      "0.2.3+1",       // with build metadata after without
      "0.2.3+01",      // numerically equal: the longer text after
      "0.2.3+2",
      "0.2.3+10",
      "0.2.3+a",
      "0.2.3+a.0",
      "0.2.3+b",
      "0.2.4-alpha",
      "0.2.4",
      "0.10.0",
      "1.0.0",
      "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    const SemanticVersion a = *SemanticVersion::parse(ascending[i]);
    EXPECT_EQ(a <=> a, std::strong_ordering::equal) << ascending[i];
    for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
      const SemanticVersion b = *SemanticVersion::parse(ascending[j]);
      EXPECT_LT(a, b) << ascending[i] << " < " << ascending[j];
      EXPECT_GT(b, a) << ascending[j] << " > " << ascending[i];
      EXPECT_NE(a, b);
    }
  }
}

}  // namespace
}  // namespace quorvell::update
