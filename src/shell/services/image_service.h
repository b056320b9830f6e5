#pragma once

// The "image" service: an image decoded from bytes the page sends
// ("image|from_bytes") is held as a resource, read back as its size
// ("image|size") and its pixels ("image|rgba"), and released with
// "resources|close". Images beyond 2048 pixels wide or high are refused
// before they are decoded.

#include <memory>

#include "shell/services/resource_table.h"

namespace quorvell::shell {

class ImageService final : public Service {
 public:
  explicit ImageService(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}

  std::string_view name() const override { return "image"; }
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace quorvell::shell
