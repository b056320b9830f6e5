// The "updater" service: the update client's check, download and install
// for the page. Each command runs on a worker thread, off the window's event
// loop; its answer and the download's channel messages come back through the
// main loop. An offered update is a resource of the shell's table, held
// under its rid.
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

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "shell/application_context.h"
#include "shell/arguments.h"
#include "shell/services/registered_services.h"
#include "shell/services/resource_table.h"
#include "shell/shell_runtime.h"
#include "update/client.h"
#include "update/package_marker.h"

namespace quorvell::shell {

namespace {

struct OfferedUpdate final : Resource {
  explicit OfferedUpdate(update::Update offered) : update(std::move(offered)) {}
  update::Update update;
};

// What outlives the service for the workers' answers still on their way.
// Used on the main thread only; the workers hold copies of what they need.
struct Shared {
  explicit Shared(std::shared_ptr<ResourceTable> resources) : table(std::move(resources)) {}
  ShellRuntime* runtime = nullptr;       // none before the window exists and once the service is gone
  std::shared_ptr<ResourceTable> table;  // the offered updates
  std::map<Rid, std::shared_ptr<const update::VerifiedPackage>> downloaded;  // under the offer's rid
};

// One piece of work for a worker thread, then its ending on the main loop.
struct Job {
  std::function<void()> work;
  std::function<void()> done;
};

// The ending runs from the main loop's dispatch of the task's result; both
// closures are dropped on the thread that ran them, so that a reply and
// whatever it holds never end on the worker.
void run_off_loop(Job job) {
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto& finished = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        finished.done();
        finished.done = nullptr;
      },
      nullptr);
  g_task_set_task_data(task, new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto& started = *static_cast<Job*>(data);
    started.work();
    started.work = nullptr;
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

// A download's channel messages, moved from the worker to the main loop in
// the order they happen.
update::DownloadEvents channel_messages(std::shared_ptr<Shared> shared, std::optional<std::uint64_t> channel) {
  if (!channel) return [](const update::DownloadEvent&) {};
  return [shared = std::move(shared), id = *channel](const update::DownloadEvent& event) {
    struct Message {
      std::shared_ptr<Shared> shared;
      std::uint64_t id;
      std::string json;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          const auto& message = *static_cast<Message*>(data);
          if (message.shared->runtime) message.shared->runtime->deliver_to_channel(message.id, message.json);
          return G_SOURCE_REMOVE;
        },
        new Message{shared, id, event.to_json()}, [](gpointer data) { delete static_cast<Message*>(data); });
  };
}

// A page can only end its request sooner: where and what the client
// fetches or installs is the client's own choice, so the page's headers,
// proxy, target and downgrade permission are never read.
update::RequestOptions request_options(const Arguments& args) {
  update::RequestOptions options;
  if (args.value("timeout")) {
    options.timeout = std::chrono::milliseconds(args.integer("timeout", 0, std::numeric_limits<std::int32_t>::max()));
  }
  return options;
}

class UpdaterService final : public Service {
 public:
  explicit UpdaterService(std::shared_ptr<ResourceTable> table);
  ~UpdaterService() override;

  std::string_view name() const override { return "updater"; }
  std::expected<void, std::string> setup(const ApplicationContext& context) override;
  void attach(ShellRuntime& runtime) override;
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  void check(const CommandCall& call, const Reply& reply);
  void download(std::string_view command, const CommandCall& call, const Reply& reply);
  void install(const CommandCall& call, const Reply& reply);
  // A client for one task, with the trust store set up on this (the main) thread.
  update::Client make_client() const;

  std::optional<update::Settings> settings_;
  std::shared_ptr<Shared> shared_;
};

UpdaterService::UpdaterService(std::shared_ptr<ResourceTable> table)
    : shared_(std::make_shared<Shared>(std::move(table))) {}

UpdaterService::~UpdaterService() { shared_->runtime = nullptr; }

std::expected<void, std::string> UpdaterService::setup(const ApplicationContext& context) {
  const std::optional<std::string_view> word = update::package_type_word(update::package_marker());
  auto settings = update::Settings::read(context.updater.endpoints, context.updater.pubkey, context.package.version,
                                         word ? std::optional<std::string>(*word) : std::nullopt);
  if (!settings) return std::unexpected(settings.error());
  settings_ = std::move(*settings);
  return {};
}

void UpdaterService::attach(ShellRuntime& runtime) { shared_->runtime = &runtime; }

bool UpdaterService::handle(std::string_view command, const CommandCall& call, const Reply& reply) {
  if (command == "check") {
    check(call, reply);
  } else if (command == "download_and_install" || command == "download") {
    download(command, call, reply);
  } else if (command == "install") {
    install(call, reply);
  } else {
    return false;
  }
  return true;
}

update::Client UpdaterService::make_client() const { return update::Client(*settings_, update::prepare_trust_store()); }

void UpdaterService::check(const CommandCall& call, const Reply& reply) {
  const Arguments args(call);
  update::RequestOptions options = request_options(args);

  auto result = std::make_shared<std::expected<std::optional<update::Update>, std::string>>();
  run_off_loop({
      [client = make_client(), options = std::move(options), result] { *result = client.check(options); },
      [shared = shared_, current = settings_->current_version, result, reply] {
        if (!*result) return reply.fail(result->error());
        if (!**result) return reply.succeed("null");
        auto offered = std::make_shared<const OfferedUpdate>(std::move(***result));
        const Rid rid = shared->table->add(offered);
        reply.succeed(update::offered_update_json(rid, current, offered->update));
      },
  });
}

void UpdaterService::download(std::string_view command, const CommandCall& call, const Reply& reply) {
  const Arguments args(call);
  const std::optional<std::uint64_t> channel = args.optional_channel("onEvent");
  const Rid rid = rid_argument(args);
  update::RequestOptions options = request_options(args);
  const std::shared_ptr<const OfferedUpdate> offered = shared_->table->find<OfferedUpdate>(rid);
  if (!offered) args.reject("rid", "no update was offered under this id");

  const bool install_too = command == "download_and_install";
  auto failure = std::make_shared<std::optional<std::string>>();
  auto package = std::make_shared<std::optional<update::VerifiedPackage>>();
  run_off_loop({
      [client = make_client(), offer = offered->update, options = std::move(options),
       events = channel_messages(shared_, channel), install_too, failure, package] {
        if (install_too) {
          if (auto installed = client.download_and_install(offer, options, events); !installed) {
            *failure = installed.error();
          }
        } else if (auto verified = client.download(offer, options, events); verified) {
          package->emplace(std::move(*verified));
        } else {
          *failure = verified.error();
        }
      },
      [shared = shared_, rid, failure, package, reply] {
        if (*failure) return reply.fail(**failure);
        if (*package) {
          shared->downloaded.insert_or_assign(rid, std::make_shared<update::VerifiedPackage>(std::move(**package)));
        }
        reply.succeed("null");
      },
  });
}

void UpdaterService::install(const CommandCall& call, const Reply& reply) {
  const Arguments args(call);
  const Rid rid = rid_argument(args);
  const auto downloaded = shared_->downloaded.find(rid);
  if (downloaded == shared_->downloaded.end()) args.reject("rid", "no update was downloaded under this id");

  auto failure = std::make_shared<std::optional<std::string>>();
  run_off_loop({
      [client = make_client(), package = downloaded->second, failure] {
        if (auto installed = client.install(*package); !installed) *failure = installed.error();
      },
      [shared = shared_, rid, failure, reply] {
        if (*failure) return reply.fail(**failure);
        shared->downloaded.erase(rid);  // installed: its bytes are no longer needed
        reply.succeed("null");
      },
  });
}

}  // namespace

std::unique_ptr<Service> make_updater_service(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<UpdaterService>(std::move(table));
}

}  // namespace quorvell::shell
