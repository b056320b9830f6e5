#pragma once

// The one form in which a command's arguments are refused:
// "invalid args `KEY` for command `COMMAND`: REASON", COMMAND being the name
// the page called. Header-only: the program's own command (src/lib), which is
// also built without the shell, uses it too.

#include <string>
#include <string_view>

namespace quorvell::shell {

inline std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

}  // namespace quorvell::shell
