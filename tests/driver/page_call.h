#pragma once

// Waiting on the event loop and running scripts in a web view's page: what
// the desktop tests and the benchmarks drive the page with.

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace quorvell::testing {

// Iterates the default main context until `done` or the deadline; false when
// it passed. Blocking iterations, so that neither a busy loop nor a sleep of
// ours pads what is waited for.
bool spin_until(const std::function<bool()>& done, int timeout_ms);

// Runs `body` as the body of an async function in the page of `view`, with
// `arguments` (a floating a{sv}, or null) as its named parameters, and gives
// the JSON text of what it returns; a JSON string "error: " and the message
// when it throws; "script error: " and the message when it cannot run; and
// "timeout" when no answer came in `timeout_ms`.
std::string call_page(WebKitWebView* view, const std::string& body, GVariant* arguments, int timeout_ms);

}  // namespace quorvell::testing
