#pragma once

// The page files built into the executable, Brotli-compressed, and their
// lookup by URL path.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvell::shell {

struct EmbeddedFile {
  std::string_view path;                      // always begins with "/"
  std::span<const unsigned char> compressed;  // a Brotli stream
  std::size_t size;                           // of the decompressed bytes
};

// References to read-only data of the executable: building or moving one
// copies no file data.
struct AssetTable {
  std::span<const EmbeddedFile> files;
  // "'sha256-…'" of each script's decompressed bytes, in the form a
  // content-security policy names a script by. The policy the shell sends
  // allows scripts by origin ('self'), which covers every embedded one, so
  // the program does not read them: they are kept so that a policy by hash
  // needs no new build step, and the tests check them.
  std::span<const std::string_view> script_hashes;

  // The file at `path` ("index.html" is read as "/index.html"); exact and
  // case-sensitive.
  const EmbeddedFile* find(std::string_view path) const;
  // Its decompressed bytes, or none when there is no such file.
  std::optional<std::string> get(std::string_view path) const;
};

// The page of this build (generated from web/dist).
AssetTable embedded_assets();

}  // namespace quorvell::shell
