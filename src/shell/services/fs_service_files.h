#pragma once

// Whole-file reads and writes for the file-access service, through the
// descriptor of the file's directory and its name there, so that every step
// of one call sees the same directory. Every failure text ends in the path
// the call named: "WHAT: PATH".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/file_scope.h"

namespace quorvell::shell {

// "WHAT: PATH", the one form of the service's failure texts.
std::string path_failure(std::string_view what, std::string_view path);

class FileInDirectory {
 public:
  // Opens the directory of `path` (absolute, links resolved). `shown` is
  // the path the failure texts name.
  static std::expected<FileInDirectory, std::string> open(const std::string& path, std::string shown);

  FileInDirectory(FileInDirectory&& other) noexcept;
  FileInDirectory& operator=(FileInDirectory&&) = delete;
  ~FileInDirectory();

  FileIdentity directory() const { return directory_; }
  // What the name holds now, a link not followed; none when nothing.
  std::optional<FileIdentity> entry() const;

  std::expected<std::string, std::string> read() const;

  // Writes `bytes` to a temporary file beside the file and renames it over
  // the file: a full disk or a crash leaves the old file whole, never a part
  // of the new one. The file written never carries an execute, set-user-id
  // or set-group-id bit. Gives what the name holds afterwards.
  std::expected<FileIdentity, std::string> replace(std::string_view bytes) const;

 private:
  FileInDirectory(int directory_fd, FileIdentity directory, std::string name, std::string shown)
      : directory_fd_(directory_fd), directory_(directory), name_(std::move(name)), shown_(std::move(shown)) {}

  std::string failure(int code) const;

  int directory_fd_;
  FileIdentity directory_;
  std::string name_;
  std::string shown_;
};

}  // namespace quorvell::shell
