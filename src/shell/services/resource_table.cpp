#include "shell/services/resource_table.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace quorvell::shell {

Rid ResourceTable::add(std::shared_ptr<const Resource> resource) {
  // Handles are never reused, so a stale one from the page cannot reach a
  // newer object.
  const Rid rid = next_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

std::optional<Rid> rid_from_json(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<Rid>::max()) return std::nullopt;
    return static_cast<Rid>(number);
  }
  const auto number = value.get<std::int64_t>();
  if (number < 0 || number > std::numeric_limits<Rid>::max()) return std::nullopt;
  return static_cast<Rid>(number);
}

std::optional<Rid> rid_argument(const nlohmann::json& args) {
  return args.is_object() && args.contains("rid") ? rid_from_json(args["rid"]) : std::nullopt;
}

bool ResourcesService::handle(std::string_view command, const CommandCall& call, const Reply& reply) {
  if (command != "close") return false;
  const nlohmann::json args = nlohmann::json::parse(call.arguments_json, nullptr, false);
  const std::optional<Rid> rid = rid_argument(args);
  if (!rid) {
    reply.fail(invalid_args("rid", "resources|close", "expected a resource id"));
  } else if (!table_->close(*rid)) {
    reply.fail("no resource with rid " + std::to_string(*rid));
  } else {
    reply.succeed("null");
  }
  return true;
}

}  // namespace quorvell::shell
