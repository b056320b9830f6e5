#pragma once

// The native command `evaluate_notebook`: its arguments read in order
// (`document`, `activeLineIndex`, `resultFormat`), the notebook evaluated, the
// reply body returned; or the rejection text naming the first argument that
// cannot be read.

#include <expected>
#include <string>
#include <string_view>

namespace quorvell {

inline constexpr std::string_view evaluate_notebook_command_name = "evaluate_notebook";

// The reply body, or the rejection text. Text that is not JSON is taken as a
// payload of raw bytes.
std::expected<std::string, std::string> evaluate_notebook_command(std::string_view arguments_json);

// The same command answered in the transport form of the reply, whose size
// is linear in the notebook (its wire contract: evaluation_transport_body in
// notebook/dto.h). Same arguments, same rejections.
std::expected<std::string, std::string> evaluate_notebook_transport(std::string_view arguments_json);

// The rejection of a call whose arguments arrived as raw bytes.
std::string bytes_payload_rejection();

}  // namespace quorvell
