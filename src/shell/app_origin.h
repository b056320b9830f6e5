#pragma once

// Where the embedded page lives. Shared by the shell and the page-side bridge
// in the web process, which both decide by it what counts as the app's own
// content.

#include <string_view>

namespace quorvell::shell {

inline constexpr std::string_view app_scheme = "quorvell";
inline constexpr std::string_view app_origin = "quorvell://app";

// True for a URI on the app origin ("quorvell://app/…").
inline bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(app_origin)) return false;
  const std::string_view rest = uri.substr(app_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace quorvell::shell
