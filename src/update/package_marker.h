#pragma once

// The package type this executable was shipped as. The build writes a marker
// into the executable's own ELF section ".quorvell_package" (the text "deb"
// for the Debian package), which packaging checks and the updater reads.

#include <optional>
#include <string_view>

namespace quorvell::update {

// The marker as built into this executable.
std::string_view package_marker();

// The package-type word of a marker: "deb", "rpm", "appimage", "msi",
// "nsis" or "app"; none for a marker it does not know.
std::optional<std::string_view> package_type_word(std::string_view marker);

}  // namespace quorvell::update
