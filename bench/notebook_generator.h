#pragma once

// Realistic notebooks for the whole-command benchmark and the memory probe:
// the same seed always gives the same text, on every standard library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvell::bench {

// A notebook of exactly `lines` lines joined by "\n" (no trailing line feed):
// mostly expressions and assignments over `distinct_variables` names, with
// comments, blank lines that close blocks, prev/sum/average, and a few lines
// that fail (unknown names, unit mismatches, division by 0, syntax errors).
std::string generate_notebook(std::size_t lines, std::size_t distinct_variables, std::uint64_t seed);

// A ledger of exactly `lines` lines in which every line names a new item:
// "item1 = $5", "item2 = $7", ... (no trailing line feed).
std::string ledger_of_new_items(std::size_t lines);

// The JSON argument object of `evaluate_notebook` as the page sends it while
// the user types on the last line: document, activeLineIndex, resultFormat.
std::string command_arguments(std::string_view document);

}  // namespace quorvell::bench
