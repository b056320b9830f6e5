#pragma once

// The messages between the shell and its page-side bridge, which runs as a
// web process extension (it installs window.__QUORVELL_IPC__ in the app's
// main frame).
//
//   page -> shell  invoke_message, parameters "(bay)": the ReplyForm the
//                  page asks for (true: transport), and the command name, a
//                  line feed and the arguments' JSON text. Its fd list holds
//                  one reply region (see reply_region.h) owned by the page
//                  side, or is empty when the page has none free.
//   shell -> page  the reply to it, parameters "(tay)": the length of the
//                  reply envelope written into the region, or 0 and the
//                  envelope itself.
//
// Large replies (a long notebook answers with megabytes) go through the
// region: a shared mapping costs a copy, where the message itself would be
// serialised and copied several times on its way. The page side keeps only
// a few regions, so a burst of calls cannot run either process out of
// descriptors; a large reply to a call that came without one fails with
// `no_region_failure`.

#include <cstddef>

namespace quorvell::shell::page_bridge {

// The form a reply is asked for in. The shell carries it to the command
// without reading it: a command with a transport form of its own answers in
// it when asked, and only that command's writer and the page's decoder of it
// know what the form is. Every other command answers plainly either way.
enum class ReplyForm : bool { plain = false, transport = true };

inline constexpr char invoke_message[] = "quorvell.invoke";
inline constexpr char invoke_parameters[] = "(bay)";
inline constexpr char reply_parameters[] = "(tay)";

// Envelopes up to this size travel inside the reply message; larger ones
// only through the region.
inline constexpr std::size_t inline_reply_limit = 64 * 1024;

// The most reply regions one web process keeps; calls beyond them go without.
// Enough for the page's own calls that overlap (evaluations, file reads, the
// update check) with large replies each, and still a few descriptors only.
inline constexpr std::size_t region_pool_size = 16;

inline constexpr char no_region_failure[] =
    "the reply could not be handed over to the page: too many calls in flight, no reply region was free";
inline constexpr char hand_over_failure[] = "the reply could not be handed over to the page";

// The file name of the extension module in the extensions directory.
inline constexpr char module_file[] = "libquorvell-page-bridge.so";

}  // namespace quorvell::shell::page_bridge
