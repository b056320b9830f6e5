#pragma once

// The shell's own "app" service: what the program reports of itself.

#include "shell/service.h"

namespace quorvell::shell {

class AppService final : public Service {
 public:
  std::string_view name() const override { return "app"; }
  std::expected<void, std::string> setup(const ApplicationContext& context) override;
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  std::string name_, version_, identifier_;
};

}  // namespace quorvell::shell
