#pragma once

// A service whose commands are not built yet: every command of it ends as
// "not found".

#include "shell/service.h"

namespace quorvell::shell {

class PendingService : public Service {
 public:
  explicit PendingService(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view, const CommandCall&, const Reply&) override { return false; }

 private:
  std::string_view name_;
};

}  // namespace quorvell::shell
