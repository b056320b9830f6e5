#include "shell/services/registered_services.h"

#include "shell/application_context.h"

namespace quorvell::shell {

namespace {

// A service whose commands are not built yet.
class PendingService : public Service {
 public:
  explicit PendingService(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view, const CommandCall&, const Reply&) override { return false; }

 private:
  std::string_view name_;
};

class OpenerService final : public PendingService {
 public:
  explicit OpenerService(bool open_links_on_click) : PendingService("opener"), open_links_on_click_(open_links_on_click) {}
  bool opens_links_on_click() const { return open_links_on_click_; }

 private:
  bool open_links_on_click_;
};

class UpdaterService final : public PendingService {
 public:
  UpdaterService() : PendingService("updater") {}

  // Updates only travel over a verified secure connection.
  std::expected<void, std::string> setup(const ApplicationContext& context) override {
    for (const std::string& endpoint : context.updater.endpoints) {
      if (!endpoint.starts_with("https://")) {
        return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
      }
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<PendingService>("fs"); }
std::unique_ptr<Service> make_dialog_service() { return std::make_unique<PendingService>("dialog"); }
std::unique_ptr<Service> make_opener_service(bool open_links_on_click) {
  return std::make_unique<OpenerService>(open_links_on_click);
}
std::unique_ptr<Service> make_process_service() { return std::make_unique<PendingService>("process"); }
std::unique_ptr<Service> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace quorvell::shell
