#pragma once

// The content-security policy of the web view. Any script that runs in the
// app's origin reaches the bridge, so the page may load nothing but the
// app's own files: no remote scripts, styles, images or connections, no
// frames, plug-ins, base URL or form targets. The web view applies it as if
// every response carried it, where the page cannot take it away.
//
// The editor writes its styles into a <style> element of its own; the policy
// allows style elements that carry this run's nonce, which the page reads
// from window.__QUORVELL_STYLE_NONCE__ and hands to the editor. Markup put
// into the page from elsewhere has no nonce.

#include <optional>
#include <string>
#include <string_view>

namespace quorvell::shell {

// A fresh random nonce (Base64 of 16 bytes), one per run; none when the
// system has no random bytes to give.
std::optional<std::string> make_style_nonce();

std::string content_security_policy(std::string_view style_nonce);

// The page script that gives the page the nonce, read-only.
std::string style_nonce_script(std::string_view style_nonce);

}  // namespace quorvell::shell
