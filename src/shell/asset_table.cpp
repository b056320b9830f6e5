#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

namespace quorvell::shell {

namespace {

// `key` always begins with "/"; `path` may lack it.
bool same_path(std::string_view key, std::string_view path) {
  if (path.starts_with('/')) return key == path;
  return key.size() == path.size() + 1 && key.starts_with('/') && key.substr(1) == path;
}

}  // namespace

const EmbeddedFile* AssetTable::find(std::string_view path) const {
  // A page is a handful of files: a scan is as fast as a hash here and asks
  // nothing of the table's order.
  const auto file = std::ranges::find_if(files, [&](const EmbeddedFile& f) { return same_path(f.path, path); });
  return file == files.end() ? nullptr : &*file;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (file == nullptr) return std::nullopt;

  // The recorded size is exact: a stream that needs more room, or ends
  // short of it, is corrupt.
  std::string bytes(file->size, '\0');
  std::size_t decoded = bytes.size();
  if (BrotliDecoderDecompress(file->compressed.size(), file->compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace quorvell::shell
