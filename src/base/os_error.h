#pragma once

// How the program names an operating system error in its failure texts.

#include <string>

namespace quorvell {

// "No such file or directory (os error 2)": the system's text and the code.
std::string os_error_text(int code);

}  // namespace quorvell
