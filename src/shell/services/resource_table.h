#pragma once

// Shell-side objects the page holds by handle ("rid"): a service's command
// makes one, "resources|close" releases it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

#include "shell/arguments.h"

namespace quorvell::shell {

using Rid = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  Rid add(std::shared_ptr<const Resource> resource);
  // None when there is no such handle or it holds another type.
  template <class T>
  std::shared_ptr<const T> find(Rid rid) const {
    const auto entry = entries_.find(rid);
    return entry == entries_.end() ? nullptr : std::dynamic_pointer_cast<const T>(entry->second);
  }
  // False when there was no such handle.
  bool close(Rid rid) { return entries_.erase(rid) == 1; }
  // Releases the handles of these objects.
  void close_all(const std::unordered_set<const Resource*>& resources);

 private:
  // Records are shared, so whatever was built from one stays valid after
  // the page releases it.
  std::unordered_map<Rid, std::shared_ptr<const Resource>> entries_;
  Rid next_ = 1;
};

// A handle from the page's JSON, or none when `value` is no valid handle.
std::optional<Rid> rid_from_json(const nlohmann::json& value);
// The handle under "rid" of a call's arguments; refuses the call without one.
Rid rid_argument(const Arguments& args);

}  // namespace quorvell::shell
