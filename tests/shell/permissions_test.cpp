// Window-label patterns and the grant check, on patterns and grants made
// here (the compiled-in grant is checked in context_test).

#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

namespace quorvell::shell {
namespace {

TEST(GlobPattern, Matches) {
  struct Case {
    std::string_view pattern, text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "mai", false},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "any label at all", true},
      {"**", "x", true},
      {"?", "", false},
      {"?", "a", true},
      {"?", "ab", false},
      {"?", "é", true},  // one character, two bytes
      {"??", "é", false},
      {"?x", "éx", true},
      {"é", "é", true},
      {"é", "e", false},
      {"*?", "", false},
      {"*?", "a", true},
      {"ma*", "main", true},
      {"ma*", "ma", true},
      {"*in", "main", true},
      {"m*n", "main", true},
      {"m*n", "mainx", false},
      {"a*b", "aab", true},  // the star must give back what it took
      {"*ab", "aab", true},
      {"a*ab", "aaab", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "acb", false},
      {"a*b*c", "abcabd", false},
      {"a*b*c", "abcabdc", true},
      {"*x*", "abc", false},
      {"win-?", "win-1", true},
      {"win-?", "win-12", false},
      {"win-*", "win-", true},
      {"[ab]", "a", false},  // no classes: brackets are literal
      {"[ab]", "[ab]", true},
      {"\\*", "\\anything", true},  // no escapes: a backslash is literal
      {"\\*", "*", false},
      {"https://*", "https://quorvell.app/downloads", true},
      {"https://*", "http://quorvell.app", false},
      {"mailto:*", "mailto:", true},
      {"$HOME/**", "$HOME/a/b", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobPattern(std::string(c.pattern)).matches(c.text), c.matches)
        << "\"" << c.pattern << "\" against \"" << c.text << "\"";
}

// Patterns that make naive backtracking exponential, and ones long enough to
// exhaust the stack of a recursive matcher.
TEST(GlobPattern, HardPatternsStayCheap) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(GlobPattern("a*a*a*a*a*a*a*a*a*a*b").matches(std::string(5000, 'a')));
  EXPECT_TRUE(GlobPattern(std::string(200000, '*')).matches(std::string(200000, 'x')));
  EXPECT_TRUE(GlobPattern(std::string(100000, '?')).matches(std::string(100000, 'x')));
  EXPECT_FALSE(GlobPattern(std::string(100000, '?')).matches(std::string(99999, 'x')));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PermissionAuthority, Allows) {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> commands;
  commands["local|main"] = {GrantEntry{{GlobPattern("main")}, true}};
  commands["remote|any"] = {GrantEntry{{GlobPattern("*")}, false}};
  commands["two|patterns"] = {GrantEntry{{GlobPattern("main"), GlobPattern("tool-*")}, true}};
  // A later entry can allow what an earlier one does not.
  commands["two|entries"] = {GrantEntry{{GlobPattern("main")}, true}, GrantEntry{{GlobPattern("viewer")}, false}};
  commands["no|entries"] = {};
  commands["no|windows"] = {GrantEntry{{}, false}};
  const PermissionAuthority authority(std::move(commands), ScopeGrant{}, ScopeGrant{});

  struct Case {
    std::string_view command, window;
    bool local, allowed;
  };
  const Case cases[] = {
      {"local|main", "main", true, true},     {"local|main", "main", false, false},
      {"local|main", "other", true, false},   {"remote|any", "other", false, true},
      {"remote|any", "", true, true},         {"two|patterns", "tool-1", true, true},
      {"two|patterns", "main", true, true},   {"two|patterns", "tool-1", false, false},
      {"two|patterns", "tool", true, false},  {"two|entries", "main", false, false},
      {"two|entries", "viewer", false, true}, {"two|entries", "viewer", true, true},
      {"two|entries", "other", true, false},  {"no|entries", "main", true, false},
      {"no|windows", "main", true, false},    {"missing", "main", true, false},
      {"local", "main", true, false},         {"local|main|", "main", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(authority.allows(c.command, c.window, c.local), c.allowed)
        << c.command << " from \"" << c.window << "\" " << (c.local ? "local" : "remote");
}

TEST(PermissionAuthority, EmptyAllowsNothing) {
  EXPECT_FALSE(PermissionAuthority().allows("evaluate_notebook", "main", true));
  EXPECT_EQ(PermissionAuthority().allowed_command_count(), 0u);
}

}  // namespace
}  // namespace quorvell::shell
