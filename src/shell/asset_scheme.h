#pragma once

// Serves the embedded page under the app's own URI scheme.

#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/asset_table.h"

namespace quorvell::shell {

// The Content-Type for a path's extension; scripts must be text/javascript
// for module loading.
std::string_view mime_type_for(std::string_view path);

// Registers the scheme on `context`, secure, answering from `assets` (the
// context keeps its own copy of the table).
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace quorvell::shell
