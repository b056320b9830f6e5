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
  // "'sha256-…'" of each script's decompressed bytes: the sources a
  // content-security policy for the page will allow (its own issue); until
  // then only the tests read them.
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
