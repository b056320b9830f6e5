#pragma once

// The default window icon, a 32 × 32 picture, as the bytes the program
// embeds.

#include <filesystem>
#include <string>

namespace quorvell::tools {

// 8-bit RGBA, rows from the top, without row padding.
std::string read_icon(const std::filesystem::path& path);

}  // namespace quorvell::tools
