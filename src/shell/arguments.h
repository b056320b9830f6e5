#pragma once

// Reads the arguments of a service's command. Each reader refuses a value it
// cannot use by throwing `InvalidArguments` with the one rejection text
// (shell/rejection.h); the router answers the call with it. So a service
// reads everything it needs at the start of `handle`, before it starts
// anything, and never from a later callback:
//
//   const Arguments args(call);
//   const std::string path = args.string("path");
//   const bool multiple = args.boolean("multiple", false);
//
// A key that is absent or null counts as not given. Arguments that are no
// JSON object are refused as a whole, under the key `args`.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/call.h"

namespace quorvell::shell {

struct InvalidArguments : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Arguments {
 public:
  explicit Arguments(const CommandCall& call);

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  bool boolean(std::string_view key, bool not_given) const;
  std::int64_t integer(std::string_view key, std::int64_t min, std::int64_t max) const;
  // The object under `key`, read the same way; its keys are named
  // "KEY.INNER" in rejections.
  Arguments object(std::string_view key) const;
  // The list under `key`; none when not given.
  const nlohmann::json* optional_list(std::string_view key) const;
  // The value under `key` as it is, for values of a service's own kind;
  // null when not given.
  const nlohmann::json* value(std::string_view key) const;
  // The id of the page's message channel under `key` ({"__channel__": ID});
  // none when not given.
  std::optional<std::uint64_t> optional_channel(std::string_view key) const;

  // Refuses the call for the value under `key`.
  [[noreturn]] void reject(std::string_view key, std::string_view reason) const;

 private:
  Arguments(std::string_view command, std::string prefix, nlohmann::json object)
      : command_(command), prefix_(std::move(prefix)), object_(std::move(object)) {}
  const nlohmann::json& given(std::string_view key, std::string_view expected) const;

  std::string_view command_;  // the call's, which outlives its reading
  std::string prefix_;        // "" or "outer."
  nlohmann::json object_;
};

}  // namespace quorvell::shell
