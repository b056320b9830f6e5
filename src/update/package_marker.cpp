#include "update/package_marker.h"

#include <array>

#ifndef QUORVELL_PACKAGE_TYPE
#error "QUORVELL_PACKAGE_TYPE names the package type the executable is built for"
#endif

// With C linkage, so that the program's link can insist on it by name.
extern "C" [[gnu::used, gnu::section(".quorvell_package")]] const char quorvell_package_marker[] =
    QUORVELL_PACKAGE_TYPE;

namespace quorvell::update {

std::string_view package_marker() { return quorvell_package_marker; }

std::optional<std::string_view> package_type_word(std::string_view marker) {
  static constexpr std::array<std::string_view, 6> words = {"deb", "rpm", "appimage", "msi", "nsis", "app"};
  for (std::string_view word : words)
    if (marker == word) return word;
  return std::nullopt;
}

}  // namespace quorvell::update
