#pragma once

// The web processes run in WebKit's sandbox (bubblewrap: their own
// namespaces, a read-only view of the system, a seccomp filter), so that a
// compromised page cannot reach the user's files. Where the machine cannot
// make the sandbox (user namespaces refused, as in many containers), they
// run without it, and the log says so once.

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace quorvell::shell {

// Starts finding out whether the sandbox can start here, in the background.
void begin_web_process_sandbox_trial();

// Why the sandbox cannot start on this machine, or none when it can: the
// same trial WebKit makes inside containers, made on every machine (where
// bubblewrap cannot make the sandbox, no web process would start at all).
// Waits for the trial.
std::optional<std::string> web_process_sandbox_failure();

// Turns the sandbox on for `context` where it can start, with the page
// bridge's directory readable in it; before any web process has started.
void confine_web_processes(WebKitWebContext* context, const std::string& extension_directory);

}  // namespace quorvell::shell
