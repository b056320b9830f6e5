#include "shell/services/updater_service.h"

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <limits>
#include <utility>

#include "shell/application_context.h"
#include "shell/arguments.h"
#include "shell/services/registered_services.h"
#include "shell/shell_runtime.h"
#include "update/package_marker.h"

namespace quorvell::shell {

// Used on the main thread only; the workers hold copies of what they need.
struct UpdaterService::Shared {
  ShellRuntime* runtime = nullptr;  // none before the window exists and once the service is gone
  std::uint32_t next_rid = 1;
  std::map<std::uint32_t, update::Update> offered;
  std::map<std::uint32_t, std::shared_ptr<const update::VerifiedPackage>> downloaded;
};

namespace {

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
update::DownloadEvents channel_messages(std::shared_ptr<UpdaterService::Shared> shared,
                                        std::optional<std::uint64_t> channel) {
  if (!channel) return [](const update::DownloadEvent&) {};
  return [shared = std::move(shared), id = *channel](const update::DownloadEvent& event) {
    struct Message {
      std::shared_ptr<UpdaterService::Shared> shared;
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

std::uint32_t rid_of(const Arguments& args) {
  return static_cast<std::uint32_t>(args.integer("rid", 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

UpdaterService::UpdaterService() : shared_(std::make_shared<Shared>()) {}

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
        const std::uint32_t rid = shared->next_rid++;
        const update::Update& kept = shared->offered.insert_or_assign(rid, std::move(***result)).first->second;
        reply.succeed(update::offered_update_json(rid, current, kept));
      },
  });
}

void UpdaterService::download(std::string_view command, const CommandCall& call, const Reply& reply) {
  const Arguments args(call);
  const std::optional<std::uint64_t> channel = args.optional_channel("onEvent");
  const std::uint32_t rid = rid_of(args);
  update::RequestOptions options = request_options(args);
  const auto offered = shared_->offered.find(rid);
  if (offered == shared_->offered.end()) args.reject("rid", "no update was offered under this id");

  const bool install_too = command == "download_and_install";
  auto failure = std::make_shared<std::optional<std::string>>();
  auto package = std::make_shared<std::optional<update::VerifiedPackage>>();
  run_off_loop({
      [client = make_client(), offer = offered->second, options = std::move(options),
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
  const std::uint32_t rid = rid_of(args);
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

std::unique_ptr<Service> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace quorvell::shell
