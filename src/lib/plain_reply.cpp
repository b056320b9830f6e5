#include "lib/plain_reply.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command.h"

namespace quorvell {

std::size_t plain_reply_size(std::string_view transport_body) {
  const nlohmann::json body = nlohmann::json::parse(transport_body);
  // A line lists the names whose first line (FROM) is at most its id, each
  // as a JSON string (names are identifiers: nothing in them is escaped).
  std::vector<std::pair<std::uint64_t, std::size_t>> names;  // FROM, bytes of the name written
  for (const nlohmann::json& variable : body.at("variables")) {
    names.emplace_back(variable.at(1).get<std::uint64_t>(), variable.at(0).get_ref<const std::string&>().size() + 2);
  }
  std::ranges::sort(names);
  std::vector<std::size_t> bytes_before(names.size() + 1, 0);  // of the first i names by FROM
  for (std::size_t i = 0; i < names.size(); ++i) bytes_before[i + 1] = bytes_before[i] + names[i].second;

  // The transport form without its "variables", and each line with its list.
  constexpr std::string_view variables_key = R"(,"variables":[)";
  constexpr std::string_view list_key = R"(,"availableVariables":[])";
  std::size_t size = transport_body.size() - (transport_body.size() - 1 - transport_body.rfind(variables_key));
  for (const nlohmann::json& line : body.at("lines")) {
    const auto id = line.at("id").get<std::uint64_t>();
    const auto visible = static_cast<std::size_t>(
        std::ranges::upper_bound(names, id, {}, &std::pair<std::uint64_t, std::size_t>::first) - names.begin());
    size += list_key.size() + bytes_before[visible] + (visible > 0 ? visible - 1 : 0);  // commas between names
  }
  return size;
}

std::expected<std::string, std::string> evaluate_notebook_plain(std::string_view arguments_json) {
  const std::expected<std::string, std::string> transport = evaluate_notebook_transport(arguments_json);
  if (!transport) return transport;
  if (plain_reply_size(*transport) > max_plain_reply_bytes) {
    return std::unexpected(std::string("the reply would be larger than 16 MiB; ask for it in its transport form"));
  }
  return evaluate_notebook_command(arguments_json);
}

}  // namespace quorvell
