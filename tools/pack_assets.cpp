// pack_assets <dist-dir> <output.cpp>
//
// Turns the built page into C++ source: every file under <dist-dir> becomes
// a Brotli stream in a constexpr array, keyed by its URL path, and every
// script gets the "'sha256-…'" text of its bytes. The output defines
// quorvell::shell::embedded_assets() (src/shell/asset_table.h).
//
// The output is rewritten only when its text changes, so that rebuilding an
// unchanged page recompiles nothing. Because the page is rebuilt on every
// build, the output also records a digest of its inputs (the files and this
// program itself); when that digest matches, the slow quality-11
// compression is skipped altogether.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cpp_literal.h"

namespace {

namespace fs = std::filesystem;
using quorvell::tools::literal;

struct PageFile {
  std::string url_path;  // "/" + the path below the dist directory
  std::string bytes;
};

struct Packed {
  std::vector<unsigned char> compressed;
  std::optional<std::string> script_hash;
};

constexpr int brotli_quality = BROTLI_MAX_QUALITY;    // 11
constexpr int brotli_window = BROTLI_DEFAULT_WINDOW;  // 22
constexpr std::size_t bytes_per_line = 24;
constexpr std::string_view digest_prefix = "// inputs: ";

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) fail("cannot read " + path.string());
  return bytes;
}

// Every regular file below `dir`, in byte order of the URL path so that the
// output does not depend on the order the file system lists them in.
std::vector<PageFile> collect(const fs::path& dir) {
  std::error_code error;
  if (!fs::exists(dir, error)) fail("page directory " + dir.string() + " does not exist (was the page built?)");
  if (!fs::is_directory(dir, error)) fail(dir.string() + " is not a directory");
  const fs::path root = fs::canonical(dir);

  std::vector<PageFile> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    // A FIFO or socket here is a mistake, not a page file; refuse rather
    // than block on reading it.
    if (!entry.is_regular_file()) fail(entry.path().string() + " is not a regular file");
    files.push_back({"/" + entry.path().lexically_relative(root).generic_string(), read_file(entry.path())});
  }
  if (files.empty()) fail("page directory " + dir.string() + " holds no files (was the page built?)");
  std::ranges::sort(files, {}, &PageFile::url_path);
  return files;
}

bool ends_with_any(std::string_view path, std::initializer_list<std::string_view> suffixes) {
  return std::ranges::any_of(suffixes, [&](std::string_view suffix) { return path.ends_with(suffix); });
}

bool is_script(std::string_view path) { return path.ends_with(".js"); }

BrotliEncoderMode mode_for(std::string_view path) {
  return ends_with_any(
             path, {".html", ".htm", ".js", ".mjs", ".css", ".json", ".map", ".svg", ".txt", ".xml", ".webmanifest"})
             ? BROTLI_MODE_TEXT
             : BROTLI_MODE_GENERIC;
}

std::vector<unsigned char> compress(const PageFile& file) {
  std::size_t size = BrotliEncoderMaxCompressedSize(file.bytes.size());
  if (size == 0) fail(file.url_path + " is too large to compress");
  std::vector<unsigned char> out(size);
  if (!BrotliEncoderCompress(brotli_quality, brotli_window, mode_for(file.url_path), file.bytes.size(),
                             reinterpret_cast<const uint8_t*>(file.bytes.data()), &size, out.data())) {
    fail("Brotli could not compress " + file.url_path);
  }
  out.resize(size);
  return out;
}

// "'sha256-" + padded standard Base64 of the digest + "'", the form a
// content-security policy takes.
std::string script_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

// The digest of everything the output is made from, including this program,
// so that a changed packer never reuses an output of an older one.
std::optional<std::string> inputs_digest(std::span<const PageFile> files) {
  // Opened through /proc, which works even when the build has already
  // replaced the file this process was started from.
  std::string program;
  try {
    program = read_file("/proc/self/exe");
  } catch (const std::exception&) {
    return std::nullopt;
  }

  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  auto add = [&](std::string_view text) {
    const std::string length = std::to_string(text.size()) + ":";
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(length.data()), length.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };
  add(program);
  for (const PageFile& file : files) {
    add(file.url_path);
    add(file.bytes);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

std::string render(std::span<const PageFile> files, std::span<const Packed> packed, std::string_view digest) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string out;
  std::size_t total = 0;
  for (const Packed& p : packed) total += p.compressed.size();
  out.reserve(total * 5 + total / bytes_per_line + 4096);

  out += "// Generated by pack_assets from the built page; do not edit.\n";
  out += digest_prefix;
  out += digest;
  out +=
      "\n\n#include <array>\n#include <string_view>\n\n#include \"shell/asset_table.h\"\n\n"
      "namespace quorvell::shell {\n\nnamespace {\n";

  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::vector<unsigned char>& bytes = packed[i].compressed;
    out += "\n// " + literal(files[i].url_path) + ": " + std::to_string(files[i].bytes.size()) + " bytes, " +
           std::to_string(bytes.size()) + " stored\n";
    out += "constexpr unsigned char file_" + std::to_string(i) + "[] = {";
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      if (j % bytes_per_line == 0) out += '\n';
      out += "0x";
      out += hex_digits[bytes[j] >> 4];
      out += hex_digits[bytes[j] & 0xf];
      out += ',';
    }
    out += "\n};\n";
  }

  out += "\nconstexpr std::array<EmbeddedFile, " + std::to_string(files.size()) + "> files{{\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "    {" + literal(files[i].url_path) + ", file_" + std::to_string(i) + ", " +
           std::to_string(files[i].bytes.size()) + "},\n";
  }
  out += "}};\n";

  std::vector<std::string_view> hashes;
  for (const Packed& p : packed) {
    if (p.script_hash) hashes.push_back(*p.script_hash);
  }
  out += "\nconstexpr std::array<std::string_view, " + std::to_string(hashes.size()) + "> script_hashes{{\n";
  for (std::string_view hash : hashes) out += "    " + literal(hash) + ",\n";
  out += "}};\n";

  out +=
      "\n}  // namespace\n\n"
      "AssetTable embedded_assets() { return AssetTable{files, script_hashes}; }\n\n"
      "}  // namespace quorvell::shell\n";
  return out;
}

std::optional<std::string> read_if_present(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return read_file(path);
}

// The digest recorded in an earlier output, if any.
std::optional<std::string> recorded_digest(const std::optional<std::string>& previous) {
  if (!previous) return std::nullopt;
  const std::size_t start = previous->find(digest_prefix);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t begin = start + digest_prefix.size();
  const std::size_t end = previous->find('\n', begin);
  if (end == std::string::npos) return std::nullopt;
  return previous->substr(begin, end - begin);
}

void write_atomically(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) fail("cannot write " + temporary.string());
  }
  // A rename, so that an interrupted build never leaves half a file that a
  // later build would take as up to date.
  fs::rename(temporary, path);
}

void pack(const fs::path& dist, const fs::path& output) {
  const std::vector<PageFile> files = collect(dist);
  const std::optional<std::string> previous = read_if_present(output);
  const std::optional<std::string> digest = inputs_digest(files);
  if (digest && recorded_digest(previous) == digest) return;

  std::vector<Packed> packed;
  packed.reserve(files.size());
  for (const PageFile& file : files) {
    packed.push_back(
        {compress(file), is_script(file.url_path) ? std::optional(script_hash(file.bytes)) : std::nullopt});
  }
  const std::string text = render(files, packed, digest.value_or("none"));
  if (previous != text) write_atomically(output, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pack_assets <dist-dir> <output.cpp>\n";
    return 2;
  }
  if (sodium_init() < 0) {
    std::cerr << "pack_assets: libsodium failed to initialise\n";
    return 1;
  }
  try {
    pack(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "pack_assets: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
