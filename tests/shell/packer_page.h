#pragma once

// A small built page for the packer's tests: scripts, a style sheet, a
// binary file, a file deep in folders, and names that need escaping in C++.

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quorvell::testing {

struct PageFile {
  std::string_view path;  // below the page directory
  std::string_view bytes;
};

inline constexpr std::array<PageFile, 7> packer_page{{
    {"index.html", "<!doctype html>\n<script type=module src=/assets/main-Ab1.js></script>\n"},
    {"assets/main-Ab1.js", "abc"},
    {"assets/lazy-Zz9.js", "export const x = 1;\n"},
    {"assets/style-Qq.css", "body { margin: 0 }\n"},
    {"icon.ico", std::string_view("\0\0\1\0\1\0\x10\x10\0\0", 10)},
    {"fonts/deep/a b.woff2", "wOF2"},
    {"q\"uo\\te.txt", "quoted"},
}};

// The known SHA-256 of main-Ab1.js ("abc"), as the table names it.
inline constexpr std::string_view main_script_hash = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_packer_page(const std::filesystem::path& page) {
  for (const PageFile& file : packer_page) write_file(page / file.path, file.bytes);
}

}  // namespace quorvell::testing
