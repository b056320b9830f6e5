#pragma once

// The web view's helper processes (web content, network) are children of the
// shell and write to its standard streams. Once the web view and its context
// are released they end; the shell waits for that, so that their last words
// come while the program still runs, never after it has ended.

namespace quorvell::shell {

// Runs the event loop until every helper process of the web view has ended,
// or `timeout_ms` has passed.
void wait_for_web_processes(int timeout_ms);

}  // namespace quorvell::shell
