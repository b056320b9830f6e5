#pragma once

// The C++ of build_application_context, from what the readers took in.

#include <filesystem>
#include <string>
#include <vector>

#include "grant.h"
#include "identity.h"
#include "shell/application_context.h"
#include "updater.h"

namespace quorvell::tools {

std::string generate(const IdentityFile& identity, const std::vector<shell::WindowConfig>& windows,
                     const Updater& updater, const Grant& grant, const std::string& icon);

// Leaves `output` alone when it already holds `text`, so that nothing
// recompiles.
void write_if_changed(const std::filesystem::path& output, const std::string& text);

}  // namespace quorvell::tools
