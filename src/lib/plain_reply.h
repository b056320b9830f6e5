#pragma once

// `evaluate_notebook` answered plainly, without the transport form: every
// line of its reply lists every name visible on that line, so the reply
// grows with the square of the names (4,000 new names: 60 MB). The page
// asks for the transport form; a plain reply beyond a bound is refused, its
// size known from the transport form before it is written.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvell {

inline constexpr std::size_t max_plain_reply_bytes = 16 * 1024 * 1024;

// The size of the plain reply body whose transport form is `transport_body`
// (evaluation_transport_body in notebook/dto.h).
std::size_t plain_reply_size(std::string_view transport_body);

// evaluate_notebook_command, or a failure when its body would be larger than
// max_plain_reply_bytes. Same rejections.
std::expected<std::string, std::string> evaluate_notebook_plain(std::string_view arguments_json);

}  // namespace quorvell
