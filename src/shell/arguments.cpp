/*
 * Parses a call's argument text once into a JSON object and gives typed reads of its keys, each of
 * which throws InvalidArguments through reject when a value is missing or of the wrong kind. value
 * counts an absent key and a null key alike as not given, given turns that into a rejection, and
 * the typed readers are built on these two. A nested object becomes a new Arguments holding a copy
 * of that object and a dotted prefix, so a rejection names the full path.
 */
#include "shell/arguments.h"

#include "shell/rejection.h"

namespace quorvell::shell {

using nlohmann::json;

Arguments::Arguments(const CommandCall& call)
    : command_(call.name), object_(json::parse(call.arguments_json, nullptr, /*allow_exceptions=*/false)) {
  if (!object_.is_object()) reject("args", "expected a JSON object");
}

const json* Arguments::value(std::string_view key) const {
  const auto found = object_.find(key);
  return found == object_.end() || found->is_null() ? nullptr : &*found;
}

const json& Arguments::given(std::string_view key, std::string_view expected) const {
  const json* found = value(key);
  if (!found) reject(key, expected);
  return *found;
}

std::string Arguments::string(std::string_view key) const {
  const json& found = given(key, "expected a string");
  if (!found.is_string()) reject(key, "expected a string");
  return found.get<std::string>();
}

std::optional<std::string> Arguments::optional_string(std::string_view key) const {
  if (!value(key)) return std::nullopt;
  return string(key);
}

bool Arguments::boolean(std::string_view key, bool not_given) const {
  const json* found = value(key);
  if (!found) return not_given;
  if (!found->is_boolean()) reject(key, "expected a boolean");
  return found->get<bool>();
}

std::int64_t Arguments::integer(std::string_view key, std::int64_t min, std::int64_t max) const {
  const json& found = given(key, "expected an integer");
  // Unsigned values above the signed range are out of range as well.
  if (!found.is_number_integer() || (found.is_number_unsigned() && found.get<std::uint64_t>() > INT64_MAX)) {
    reject(key, "expected an integer");
  }
  // The check above keeps this read from wrapping: 2^63 is stored as unsigned and is refused
  // instead of being read as a negative number.
  const auto number = found.get<std::int64_t>();
  if (number < min || number > max) reject(key, "expected an integer");
  return number;
}

std::optional<std::uint64_t> Arguments::optional_channel(std::string_view key) const {
  const json* found = value(key);
  if (!found) return std::nullopt;
  // A non-object gives end(), so it falls into the same rejection as an object without the key;
  // the id must be stored unsigned, so a negative or fractional number is refused.
  const auto id = found->is_object() ? found->find("__channel__") : found->end();
  if (id == found->end() || !id->is_number_unsigned()) reject(key, "expected a channel");
  return id->get<std::uint64_t>();
}

Arguments Arguments::object(std::string_view key) const {
  const json& found = given(key, "expected an object");
  if (!found.is_object()) reject(key, "expected an object");
  // The prefix grows at each level: reading "b" inside object "a" gives the prefix "a.b.".
  return Arguments(command_, prefix_ + std::string(key) + ".", found);
}

const json* Arguments::optional_list(std::string_view key) const {
  const json* found = value(key);
  if (found && !found->is_array()) reject(key, "expected a list");
  return found;
}

void Arguments::reject(std::string_view key, std::string_view reason) const {
  throw InvalidArguments(invalid_args(prefix_ + std::string(key), command_, reason));
}

}  // namespace quorvell::shell
