// The opener's URL check against the program's own scope, and the bound on
// launches in a burst.

#include "shell/services/opener_url.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/services/opener_budget.h"

namespace quorvell::shell {
namespace {

const std::vector<std::string> scope_patterns = {"mailto:*", "tel:*", "http://*", "https://*"};

TEST(OpenerScope, LaunchesExactlyWhatItChecked) {
  const std::expected<OpenerScope, std::string> scope = OpenerScope::from_patterns(scope_patterns);
  ASSERT_TRUE(scope) << scope.error();
  struct Case {
    std::string url;
    std::string launched;  // or the refusal
  };
  const Case cases[] = {
      {"https://example.com/about?x=1#top", "https://example.com/about?x=1#top"},
      {"HTTPS://example.com/upper", "https://example.com/upper"},
      {"tel:+1-555-0100", "tel:+1-555-0100"},
      // User information reads as the host to the eye.
      {"https://trusted.example@evil.example/",
       "not allowed to open a URL with user information: "
       "https://trusted.example@evil.example/"},
      {"http://user:secret@example.com/",
       "not allowed to open a URL with user information: "
       "http://user:secret@example.com/"},
      {"https://@example.com/", "not allowed to open a URL with user information: https://@example.com/"},
      {"file:///etc/passwd", "not allowed to open: file:///etc/passwd"},
      {"https:example.com", "not allowed to open: https:example.com"},
      {"https://exa mple.com/", "not a valid URL: https://exa mple.com/"},
      // Mail links: the five fields, each value encoded again, no fragment.
      {"mailto:x@example.com?subject=x?attach=/etc/passwd",
       "mailto:x@example.com?subject=x%3Fattach%3D%2Fetc%2Fpasswd"},
      {"mailto:x@example.com?subject=x;attach=/etc/passwd",
       "mailto:x@example.com?subject=x%3Battach%3D%2Fetc%2Fpasswd"},
      {"mailto:x@example.com?subject=x#attach=/etc/passwd", "mailto:x@example.com?subject=x"},
      {"mailto:x@example.com#attach=/etc/passwd", "mailto:x@example.com"},
      {"mailto:x@example.com?body=a%26attach%3D%2Fetc%2Fpasswd",
       "mailto:x@example.com?body=a%26attach%3D%2Fetc%2Fpasswd"},
      {"mailto:x@example.com?Subject=Hi%20there&ATTACH=/etc/passwd&%61ttach=x&CC=y@example.com&body",
       "mailto:x@example.com?subject=Hi%20there&cc=y@example.com&body="},
      {"mailto:x@example.com?%73ubject=caf%C3%A9+%00&to=z@example.com&&=c",
       "mailto:x@example.com?subject=caf%C3%A9%2B%00&to=z@example.com"},
      {"mailto:x@example.com?subject=%zz", "not a valid URL: mailto:x@example.com?subject=%zz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::expected<std::string, std::string> checked = scope->checked(c.url);
    EXPECT_EQ(checked ? *checked : checked.error(), c.launched);
  }
  EXPECT_EQ(OpenerScope().checked("https://example.com/").error(), "not allowed to open: https://example.com/");
}

TEST(LaunchBudget, AFewInAnySpanOfTheWindow) {
  LaunchBudget budget(5, 10'000'000);
  int taken = 0;
  for (int call = 0; call < 60; ++call) taken += budget.take(1'000'000 + call) ? 1 : 0;
  EXPECT_EQ(taken, 5);
  // Each launch leaves the budget a full window after it was made.
  EXPECT_FALSE(budget.take(10'999'999));
  EXPECT_TRUE(budget.take(11'000'000));
  EXPECT_FALSE(budget.take(11'000'000));
  EXPECT_TRUE(budget.take(11'000'001));
  EXPECT_TRUE(budget.take(30'000'000));
  EXPECT_TRUE(budget.take(30'000'000));
}

}  // namespace
}  // namespace quorvell::shell
