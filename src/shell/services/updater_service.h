#pragma once

// The "updater" service: the update client's check, download and install
// for the page. Each command runs on a worker thread, off the window's event
// loop; its answer and the download's channel messages come back through the
// main loop. Offered updates stay under their rid until the program ends.
//
//   check                 -> null, or the offered update's data for the page
//   download_and_install  {onEvent, rid}  -> null once installed
//   download              {onEvent, rid}  -> null once verified (kept for install)
//   install               {rid}           -> null once installed
//
// check and the downloads take an optional timeout (ms). The page's
// headers, proxy, target and allowDowngrades are accepted and ignored: the
// client's own settings decide where it fetches from and what it installs.
// Every failure is the client's plain text.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "shell/service.h"
#include "update/client.h"

namespace quorvell::shell {

class UpdaterService final : public Service {
 public:
  UpdaterService();
  ~UpdaterService() override;

  std::string_view name() const override { return "updater"; }
  std::expected<void, std::string> setup(const ApplicationContext& context) override;
  void attach(ShellRuntime& runtime) override;
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

  // What outlives the service for the workers' answers still on their way.
  struct Shared;

 private:
  void check(const CommandCall& call, const Reply& reply);
  void download(std::string_view command, const CommandCall& call, const Reply& reply);
  void install(const CommandCall& call, const Reply& reply);
  // A client for one task, with the trust store set up on this (the main) thread.
  update::Client make_client() const;

  std::optional<update::Settings> settings_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quorvell::shell
