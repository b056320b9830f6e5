/*
 * Keeps the handles the page holds to shell-side objects, turns a JSON value from the page into a
 * handle, and serves "resources|close", which drops a handle from the table the services share.
 * Dropping a handle releases only the table's share of its object.
 */
#include "shell/services/resource_table.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "shell/services/registered_services.h"

namespace quorvell::shell {

Rid ResourceTable::add(std::shared_ptr<const Resource> resource) {
  // Handles are never reused, so a stale one from the page cannot reach a
  // newer object.
  const Rid rid = next_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

void ResourceTable::close_all(const std::unordered_set<const Resource*>& resources) {
  // Matches by object address, so every handle to a listed object goes, whatever its number.
  std::erase_if(entries_, [&](const auto& entry) { return resources.contains(entry.second.get()); });
}

std::optional<Rid> rid_from_json(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // The JSON library keeps an integer as signed or unsigned; each branch checks it against the
  // 32-bit range, so -1 and 4294967296 are both refused.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<Rid>::max()) return std::nullopt;
    return static_cast<Rid>(number);
  }
  const auto number = value.get<std::int64_t>();
  if (number < 0 || number > std::numeric_limits<Rid>::max()) return std::nullopt;
  return static_cast<Rid>(number);
}

Rid rid_argument(const Arguments& args) {
  const nlohmann::json* value = args.value("rid");
  const std::optional<Rid> rid = value ? rid_from_json(*value) : std::nullopt;
  if (!rid) args.reject("rid", "expected a resource id");
  return *rid;
}

namespace {

// "resources|close" ({rid}) → null.
class ResourcesService final : public Service {
 public:
  explicit ResourcesService(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const override { return "resources"; }
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

bool ResourcesService::handle(std::string_view command, const CommandCall& call, const Reply& reply) {
  if (command != "close") return false;
  const Rid rid = rid_argument(Arguments(call));
  // close is false for an unknown or already-closed handle, so closing the same handle twice fails
  // the second time.
  if (table_->close(rid)) {
    reply.succeed("null");
  } else {
    reply.fail("no resource with rid " + std::to_string(rid));
  }
  return true;
}

}  // namespace

std::unique_ptr<Service> make_resources_service(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<ResourcesService>(std::move(table));
}

}  // namespace quorvell::shell
