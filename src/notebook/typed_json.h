#pragma once

// Reading parsed JSON values as typed fields: integers in range, names of
// variants, and the error texts a typed reader gives when a value is not
// what the field expects ("invalid type: …, expected …").

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notebook/json_reader.h"

namespace notebook::typed_json {

// How the reader names a value in its error texts: "null",
// "boolean `true`", "integer `-1`", "floating point `2.0`", "string \"a\"",
// "sequence", "map". An integer is described by its digits as written.
std::string describe_json_value(const json::Value& value);

// "invalid type: <the value described>, expected <expected>".
std::string invalid_type(const json::Value& value, std::string_view expected);

// A JSON integer from 0 to 4294967295, else the reader's error text: an
// integer of any other value, however many digits it has, is out of range.
std::expected<std::uint32_t, std::string> u32_from_json(const json::Value& value);

// The names of an enumeration's variants as the JSON form spells them.
template <typename Enum, std::size_t Count>
using NameTable = std::array<std::pair<std::string_view, Enum>, Count>;

// "unknown variant `name`, expected `a` or `b`", or "one of" for more.
template <typename Enum, std::size_t Count>
std::string unknown_variant(std::string_view name, const NameTable<Enum, Count>& names) {
  std::string text = "unknown variant `";
  text.append(name).append("`, expected ");
  const auto quoted = [&text](std::string_view word) { text.append("`").append(word).append("`"); };
  if (Count == 2) {
    quoted(names[0].first);
    text.append(" or ");
    quoted(names[1].first);
    return text;
  }
  text.append("one of ");
  for (std::size_t i = 0; i < Count; ++i) {
    if (i > 0) text.append(", ");
    quoted(names[i].first);
  }
  return text;
}

// The variant that `name` spells, byte for byte.
template <typename Enum, std::size_t Count>
std::expected<Enum, std::string> from_name(std::string_view name, const NameTable<Enum, Count>& names) {
  for (const auto& [text, member] : names) {
    if (text == name) return member;
  }
  return std::unexpected(unknown_variant(name, names));
}

// A name as a string, or as the one key of an object whose value is null.
template <typename Enum, std::size_t Count>
std::expected<Enum, std::string> enumeration_from_json(const json::Value& value, const NameTable<Enum, Count>& names) {
  if (value.kind() == json::Kind::String) return from_name(value.text(), names);
  if (value.kind() != json::Kind::Object) return std::unexpected(invalid_type(value, "string or map"));
  const std::vector<json::Member> entries = value.members();
  if (entries.size() != 1) return std::unexpected(std::string("invalid value: map, expected map with a single key"));
  const json::Member& entry = entries.front();
  const std::expected<Enum, std::string> member = from_name(entry.key, names);
  if (!member) return member;
  if (!entry.value.is_null()) return std::unexpected(invalid_type(entry.value, "unit"));
  return member;
}

}  // namespace notebook::typed_json
