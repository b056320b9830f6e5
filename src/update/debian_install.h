#pragma once

// Installs a Debian package with the system's privilege prompt: pkexec
// first, then a password asked for graphically (zenity, then kdialog) and
// handed to `sudo -S`, then plain sudo on the terminal, if there is one.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "update/semantic_version.h"

namespace quorvell::update {

// At least 21 bytes beginning with "!<arch>\n" and "debian-binary".
bool is_debian_package(std::span<const unsigned char> bytes);

// Writes `package` as "package.rpm" into a new private directory (mode 0700)
// in the first of `temporary_locations` where that works, and runs the
// installers on it (dpkg refusing downgrades) when the version its control
// file names is newer than `running_version`; then removes the directory
// again, installed or not. Nothing once installed, else the reason.
std::expected<void, std::string> install_debian_package(std::span<const unsigned char> package,
                                                        std::span<const std::filesystem::path> temporary_locations,
                                                        const SemanticVersion& running_version);

}  // namespace quorvell::update
