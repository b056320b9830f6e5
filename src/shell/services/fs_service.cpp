// Whole-file reads and writes for the page, within the file scope. The page
// sends and receives the bytes as standard Base64.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/base64.h"
#include "shell/arguments.h"
#include "shell/file_scope.h"
#include "shell/services/fs_service_files.h"
#include "shell/services/registered_services.h"
#include "shell/shell_runtime.h"

namespace quorvell::shell {

namespace {

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }

  void attach(ShellRuntime& runtime) override { scope_ = &runtime.file_scope(); }

  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override {
    const bool reading = command == "read_file" || command == "read_text_file";
    const bool writing = command == "write_file" || command == "write_text_file";
    if (!reading && !writing) return false;

    const Arguments args(call);
    const std::string path = args.string("path");
    const std::optional<FileAccess> access = scope_ ? scope_->resolve(path) : std::nullopt;
    if (!access) {
      reply.fail(path_failure("forbidden path", path));
      return true;
    }
    std::optional<std::string> bytes;
    if (writing) {
      std::expected<std::string, std::string> decoded = decode_base64(args.string("data"));
      if (!decoded) args.reject("data", "not standard Base64");
      bytes = std::move(*decoded);
    }

    const std::expected<FileInDirectory, std::string> file = FileInDirectory::open(access->path, path);
    if (!file) {
      reply.fail(file.error());
      return true;
    }
    // A picked file is read and written only while it is the one picked: a
    // link or another file put in its place since is not what the user chose.
    if (access->picked && !access->picked->still_there(file->directory(), file->entry())) {
      reply.fail(path_failure("file replaced since it was picked", path));
      return true;
    }

    if (reading) {
      std::string answer;
      {
        // The file's bytes go before the answer does.
        const std::expected<std::string, std::string> read = file->read();
        if (!read) {
          reply.fail(read.error());
          return true;
        }
        answer = json_base64(*read);
      }
      reply.succeed(std::move(answer));
      return true;
    }

    const std::expected<FileIdentity, std::string> written = file->replace(*bytes);
    if (!written) {
      reply.fail(written.error());
      return true;
    }
    if (access->picked) scope_->picked_rewritten(*access->picked, *written);
    reply.succeed("null");
    return true;
  }

 private:
  FileScope* scope_ = nullptr;
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace quorvell::shell
