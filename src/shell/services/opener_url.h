#pragma once

// The opener's check of a URL: parsed once, matched against the opener
// scope as it is written out again, and exactly that text is what the
// system's handler gets.

#include <expected>
#include <string>
#include <vector>

#include "shell/permissions.h"

namespace quorvell::shell {

// Empty, it allows nothing.
class OpenerScope {
 public:
  // From the scope's patterns ("https://*", "mailto:*"); the error names a
  // pattern without a scheme.
  static std::expected<OpenerScope, std::string> from_patterns(const std::vector<std::string>& patterns);

  // The text to hand to the handler for `url`, or the refusal text.
  std::expected<std::string, std::string> checked(const std::string& url) const;

 private:
  struct Rule {
    std::string scheme;  // lower case
    GlobPattern pattern;
    bool needs_host;  // the pattern names an authority ("scheme://")
  };
  std::vector<Rule> rules_;
};

}  // namespace quorvell::shell
