#pragma once

// The messages between the shell and its page-side bridge, which runs as a
// web process extension (it installs window.__QUORVELL_IPC__ in the app's
// main frame).
//
//   page -> shell  invoke_message, parameters "ay": the command name, a line
//                  feed and the arguments' JSON text; its fd list holds one
//                  reply region (see reply_region.h) owned by the page side.
//   shell -> page  the reply to it, parameters "(tay)": the length of the
//                  reply envelope written into the region, or 0 and the
//                  envelope itself.
//
// Large replies (a 10,000-line notebook answers with megabytes) go through
// the region: a shared mapping costs a copy, where the message itself would
// be serialised and copied several times on its way.

#include <cstddef>

namespace quorvell::shell::page_bridge {

inline constexpr char invoke_message[] = "quorvell.invoke";
inline constexpr char invoke_parameters[] = "ay";
inline constexpr char reply_parameters[] = "(tay)";

// Envelopes up to this size travel inside the reply message; larger ones
// only through the region.
inline constexpr std::size_t inline_reply_limit = 64 * 1024;

// The file name of the extension module in the extensions directory.
inline constexpr char module_file[] = "libquorvell-page-bridge.so";

}  // namespace quorvell::shell::page_bridge
