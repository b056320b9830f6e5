#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/comment.h"
#include "notebook/decimal.h"
#include "notebook/engine.h"
#include "notebook/types/errors.h"
#include "notebook/types/result_format.h"
#include "notebook/types/unit.h"
#include "notebook/types/value.h"
#include "decimal_literals.h"
#include "value_description.h"

namespace notebook {
namespace {

using testing::dec;
using testing::describe;

using engine::EvaluatedLine;
using engine::LineKind;
using engine::NotebookEngine;
using engine::NotebookEvaluation;
using types::CurrencyUnit;
using types::EvaluationError;
using types::EvaluationResult;
using types::EvaluationValue;
using types::NotebookResultFormat;
using types::NotebookThousandSeparator;
using types::ValueKind;
using types::WeightUnit;

using Lines = std::vector<std::string>;

// "expression 5", "assignment x 5", "error Division by 0", "silent" (an
// expression with neither result nor message), "empty", "comment". Fields
// that do not belong to the kind are spelled out so that they show in a diff.
std::string describe(const EvaluatedLine& line) {
  std::string out;
  switch (line.kind) {
    case LineKind::Empty:
      out = "empty";
      break;
    case LineKind::Comment:
      out = "comment";
      break;
    case LineKind::Expression:
      out = "expression";
      break;
    case LineKind::Assignment:
      out = "assignment " + line.assigned_name;
      break;
    case LineKind::Error:
      out = "error";
      break;
  }
  if (line.kind != LineKind::Assignment && !line.assigned_name.empty()) out += " name=" + line.assigned_name;
  if (line.result_text) out += (line.kind == LineKind::Error ? " result=" : " ") + *line.result_text;
  if (line.message) out += (line.kind == LineKind::Error ? " " : " message=") + *line.message;
  if (line.kind == LineKind::Expression && !line.result_text && !line.message) out = "silent";
  return out;
}

NotebookEvaluation evaluate(std::string_view document, std::optional<std::uint64_t> active = std::nullopt,
                            const NotebookResultFormat& format = {}) {
  NotebookEvaluation evaluation = NotebookEngine(format).evaluate(document, active);
  for (std::size_t i = 0; i < evaluation.lines.size(); ++i) {
    const EvaluatedLine& line = evaluation.lines[i];
    EXPECT_EQ(line.id, i);
    EXPECT_EQ(line.line_number, i + 1);
    EXPECT_NE(line.available_variables, nullptr) << "line " << i;
  }
  return evaluation;
}

Lines run(std::string_view document, std::optional<std::uint64_t> active = std::nullopt,
          const NotebookResultFormat& format = {}) {
  Lines out;
  for (const EvaluatedLine& line : evaluate(document, active, format).lines) out.push_back(describe(line));
  return out;
}

// The visible names of every line, comma-separated.
Lines variables(std::string_view document) {
  Lines out;
  for (const EvaluatedLine& line : evaluate(document).lines) {
    std::string names;
    if (line.available_variables) {
      for (const std::string& name : *line.available_variables) names += (names.empty() ? "" : ",") + name;
    }
    out.push_back(names);
  }
  return out;
}

struct NotebookCase {
  std::string_view document;
  Lines expected;
};

void check_notebooks(std::span<const NotebookCase> cases) {
  for (const NotebookCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "document \"" << c.document << "\"");
    EXPECT_EQ(run(c.document), c.expected);
  }
}

constexpr std::string_view kExpected = "error Expected an expression";
constexpr std::string_view kTooLarge = "error Number too large";

TEST(Engine, LineSplitting) {
  const NotebookCase cases[] = {
      {"", {}},
      {"\n", {"empty", "empty"}},
      {"\n\n", {"empty", "empty", "empty"}},
      {"5\n", {"expression 5", "empty"}},
      {"5\n6", {"expression 5", "expression 6"}},
      // The carriage return stays on its line and is trimmed from the code.
      {"a\r\nb", {"error a", "silent"}},
      {"5\r\n6\r\n", {"expression 5", "expression 6", "empty"}},
      {"\r\n", {"empty", "empty"}},
      {"\r", {"empty"}},
      // Only a line feed splits: a lone carriage return or U+2028 does not.
      {"5\r6", {"error 6"}},
      {"1\u20282", {"error 2"}},
  };
  check_notebooks(cases);
}

TEST(Engine, SourcesAreTheRawLines) {
  const std::string_view document = "a\r\n  5 # c \n\n\t";
  const NotebookEvaluation evaluation = evaluate(document);
  const std::string_view expected[] = {"a\r", "  5 # c ", "", "\t"};
  ASSERT_EQ(evaluation.lines.size(), std::size(expected));
  for (std::size_t i = 0; i < evaluation.lines.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string_view source = evaluation.lines[i].source;
    EXPECT_EQ(source, expected[i]);
    // Views into the document, not copies.
    EXPECT_GE(source.data(), document.data());
    EXPECT_LE(source.data() + source.size(), document.data() + document.size());
  }
}

TEST(Engine, EmptyTextHasNoLinesWhateverTheActiveLine) {
  for (const std::optional<std::uint64_t> active :
       {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0}, std::optional<std::uint64_t>{5}}) {
    EXPECT_TRUE(evaluate("", active).lines.empty());
  }
}

TEST(Engine, ActiveLineAndEditingFlag) {
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string_view document;
    std::optional<std::uint64_t> active;
    Lines expected;
  };
  const Case cases[] = {
      // Without an active line the last line is typed unless the text ends with a line feed.
      {"5 +", std::nullopt, {"silent"}},
      {"5 +\n", std::nullopt, {std::string(kExpected), "empty"}},
      {"5 +\n6 +", std::nullopt, {std::string(kExpected), "silent"}},

      // A given active line is typed even when the text ends with a line feed.
      {"5 +\n6", 0, {"silent", "expression 6"}},
      {"5 +\n6", 1, {std::string(kExpected), "expression 6"}},
      {"5 +\n6 +", 0, {"silent", std::string(kExpected)}},
      {"5 +\n6 +", 1, {std::string(kExpected), "silent"}},
      {"5 +\n", 0, {"silent", "empty"}},
      {"5 +\n\n", 1, {std::string(kExpected), "empty", "empty"}},
      {"2 * tot\n5", 0, {"silent", "expression 5"}},

      // An active line at or past the end falls back to the last line.
      {"5 +\n6 +", 2, {std::string(kExpected), "silent"}},
      {"5 +\n6 +", 7, {std::string(kExpected), "silent"}},
      {"5 +\n6 +", kHuge, {std::string(kExpected), "silent"}},
      {"5 +\n6 +\n", 3, {std::string(kExpected), std::string(kExpected), "empty"}},
      {"5 +\n6 +\n", 7, {std::string(kExpected), std::string(kExpected), "empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "document \"" << c.document << "\" active "
                                      << (c.active ? std::to_string(*c.active) : "none"));
    EXPECT_EQ(run(c.document, c.active), c.expected);
  }
}

// Each line once as the line being typed (alone in the text) and once as a
// finished line (followed by a line feed).
TEST(Engine, SilenceOnlyOnTheLineBeingTyped) {
  struct Case {
    std::string_view code;
    std::string_view typed;
    std::string_view finished;
  };
  const Case cases[] = {
      // Parse errors that only mean the line is unfinished.
      {"5 +", "silent", kExpected},
      {"(5", "silent", "error Missing )"},
      {"sqrt(2", "silent", "error Missing )"},
      {"5kg in", "silent", "error end of input"},
      {"5 as", "silent", "error end of input"},
      {"x =", "silent", kExpected},
      // Every other parse error is reported.
      {"5 )", "error )", "error )"},
      {"5 ?", "error ?", "error ?"},
      {"5 6", "error 6", "error 6"},

      // An unknown name at the end of the line may still be being typed.
      {"2 * tot", "silent", "error tot"},
      {"tot * 2", "error tot", "error tot"},
      {"€20 + tip", "silent", "error tip"},
      {"$20 + tip", "silent", "error tip"},
      {"b + ab", "silent", "error b"},  // the error names b and the code ends with b
      {"tot", "silent", "error tot"},
      {"x = tot", "silent", "error tot"},
      {"2 * tot   ", "silent", "error tot"},      // judged on the trimmed code
      {"2 * tot # note", "silent", "error tot"},  // and without its comment
      {"(2 * tot)", "error tot", "error tot"},
      {"2 * tot%", "error tot", "error tot"},
      // Only unknown variables are ever silent.
      {"5 / 0", "error Division by 0", "error Division by 0"},
      {"5kg in foo", "error Invalid: foo", "error Invalid: foo"},
      {"5kg + 3km", "error kg ≠ km", "error kg ≠ km"},
      {"sqrt(-4)", "error sqrt", "error sqrt"},
      {"79228162514264337593543950335 + 1", kTooLarge, kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(run(c.code), (Lines{std::string(c.typed)}));
    EXPECT_EQ(run(std::string(c.code) + "\n"), (Lines{std::string(c.finished), "empty"}));
  }
}

TEST(Engine, AvailableVariables) {
  struct Case {
    std::string_view document;
    Lines expected;
  };
  const Case cases[] = {
      // The line's own assignment is visible from the next line on.
      {"x = 5\nx * 2\n", {"", "x", "x"}},
      {"x = 5\nx = 7\nx", {"", "x", "x"}},
      // Every kind of line lists the names, blank, comment and failed lines too.
      {"x = 1\n\n# c\n1 / 0\n5 +", {"", "x", "x", "x", "x"}},
      // A failed assignment creates nothing.
      {"y = z\ny = 1 / 0\n1", {"", "", ""}},
      // Sorted by bytes: upper case, "_", lower case; a proper prefix first.
      {"b = 1\n_a = 1\na1 = 1\nA = 1\n0", {"", "b", "_a,b", "_a,a1,b", "A,_a,a1,b"}},
      {"ab = 1\na_ = 1\naB = 1\na = 1\n0", {"", "ab", "a_,ab", "aB,a_,ab", "a,aB,a_,ab"}},
      // Names spelled like context names are listed; the context values are not.
      {"1\nsum = 2\nprev = 3\naverage = 4\n0", {"", "", "sum", "prev,sum", "average,prev,sum"}},
      {"1\n2\nsum\nprev\naverage", {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "document \"" << c.document << "\"");
    EXPECT_EQ(variables(c.document), c.expected);
  }
}

TEST(Engine, Variables) {
  const NotebookCase cases[] = {
      {"x = 5\nx * 2", {"assignment x 5", "expression 10"}},
      {"x = 5\nx = 7\nx", {"assignment x 5", "assignment x 7", "expression 7"}},
      {"x = 5\nx = x + 1\nx", {"assignment x 5", "assignment x 6", "expression 6"}},
      {"x = 5kg\nx in g", {"assignment x 5kg", "expression 5000g"}},
      // A failed assignment keeps the earlier value, or creates nothing.
      {"x = 5\nx = 1 / 0\nx", {"assignment x 5", "error Division by 0", "expression 5"}},
      {"y = z\ny\n", {"error z", "error y", "empty"}},
      {"x = 5 # set x", {"assignment x 5"}},
      // A user variable shadows a constant.
      {"pi = 3\npi * 2", {"assignment pi 3", "expression 6"}},
  };
  check_notebooks(cases);
}

TEST(Engine, Comments) {
  const NotebookCase cases[] = {
      // Comment lines keep the block, a blank line empties it.
      {"5\n# note\n6\nsum", {"expression 5", "comment", "expression 6", "expression 11"}},
      {"5\n  // note\n6\nsum", {"expression 5", "comment", "expression 6", "expression 11"}},
      {"5\n\t# note\n6\nsum", {"expression 5", "comment", "expression 6", "expression 11"}},
      {"5\n   \n6\nsum", {"expression 5", "empty", "expression 6", "expression 6"}},
      {"5\n# note\nprev", {"expression 5", "comment", "expression 5"}},
      {"#", {"comment"}},
      // Code before a comment.
      {"5 # note", {"expression 5"}},
      {"5 // x # y", {"expression 5"}},
      {"5 #x // y", {"expression 5"}},
      {"5 // x\n", {"expression 5", "empty"}},
      // No comment: "//" inside code, or a lone "/".
      {"a//b", {"error /"}},
      {"6//2", {"error /"}},
      {"/", {"error /"}},
  };
  check_notebooks(cases);
}

TEST(Engine, BlocksAndPrev) {
  const NotebookCase cases[] = {
      {"10\n20\naverage", {"expression 10", "expression 20", "expression 15"}},
      // The line "sum" joins the block with its value.
      {"10\n20\nsum\naverage", {"expression 10", "expression 20", "expression 30", "expression 20"}},
      {"5\nsum", {"expression 5", "expression 5"}},
      {"1\n2\n2\naverage", {"expression 1", "expression 2", "expression 2", "expression 1.67"}},
      {"10\n20\nt = sum\nt", {"expression 10", "expression 20", "assignment t 30", "expression 30"}},
      // A blank line ends the block: sum is unknown again.
      {"10\n\nsum", {"expression 10", "empty", "silent"}},
      {"10\n\nsum\n", {"expression 10", "empty", "error sum", "empty"}},
      {"10\n\naverage\n", {"expression 10", "empty", "error average", "empty"}},
      {"1\n2\n\n3\nsum", {"expression 1", "expression 2", "empty", "expression 3", "expression 3"}},
      {"\nx\nsum\n", {"empty", "error x", "error sum", "empty"}},

      // Assignments extend the block; the context value hides a user variable.
      {"1\nsum = 100\nsum\n\nsum", {"expression 1", "assignment sum 100", "expression 101", "empty", "expression 100"}},
      {"average = 7\n1\naverage\n\naverage",
       {"assignment average 7", "expression 1", "expression 4", "empty", "expression 7"}},
      {"prev = 4\n10\nprev", {"assignment prev 4", "expression 10", "expression 10"}},

      // Failed and silent lines stay out of the block and of prev.
      {"10\nx\n20\nsum", {"expression 10", "error x", "expression 20", "expression 30"}},
      {"10\nx\n20\nprev", {"expression 10", "error x", "expression 20", "expression 20"}},
      {"5\n1 / 0\nprev\nsum", {"expression 5", "error Division by 0", "expression 5", "expression 10"}},

      // prev: the nearest successful line, across blank and comment lines.
      {"y = 3\nprev", {"assignment y 3", "expression 3"}},
      {"5\n\nprev", {"expression 5", "empty", "expression 5"}},
      {"5\n# c\nprev * 2", {"expression 5", "comment", "expression 10"}},
      {"prev\n", {"error prev", "empty"}},
      {"prev", {"silent"}},

      // Block totals typed by their values.
      {"5kg\n3kg\nsum\n", {"expression 5kg", "expression 3kg", "expression 8kg", "empty"}},
      {"5kg\n3kg\naverage", {"expression 5kg", "expression 3kg", "expression 4kg"}},
      {"1kg\n500g\nsum", {"expression 1kg", "expression 500g", "expression 501"}},
      {"1kg\n500g\naverage", {"expression 1kg", "expression 500g", "expression 250.5"}},
      {"10\n20%\nsum", {"expression 10", "expression 20%", "expression 10.2"}},
      {"$5\n10\nsum", {"expression $5", "expression 10", "expression 15"}},
      {"10%\n20%\nsum", {"expression 10%", "expression 20%", "expression 30%"}},
      {"10%\n20%\naverage", {"expression 10%", "expression 20%", "expression 15%"}},
      {"€5\n€2.50\nsum", {"expression 5 €", "expression 2.5 €", "expression 7.5 €"}},
      // Adding to the zero start keeps the value, the sign of a zero included.
      {"-0\nsum", {"expression -0", "expression -0"}},
  };
  check_notebooks(cases);
}

TEST(Engine, OverflowIsAnErrorLine) {
  constexpr std::string_view kBig = "79228162514264337593543950335";  // 2^96 - 1
  const auto doc = [&](std::initializer_list<std::string_view> lines) {
    std::string out;
    for (const std::string_view line : lines) {
      if (!out.empty()) out += '\n';
      for (std::size_t at = 0; at < line.size(); ++at) {
        // "B" stands for the largest decimal.
        if (line[at] == 'B')
          out += kBig;
        else
          out += line[at];
      }
    }
    return out;
  };
  const std::string big(kBig);
  const std::string too_large(kTooLarge);
  struct Case {
    std::string document;
    Lines expected;
  };
  const Case cases[] = {
      // A percentage whose hundredfold leaves the range cannot be shown.
      {doc({"B as % of 1"}), {too_large}},
      {doc({"792281625142643375935439503.35 as % of 1"}), {"expression " + big + "%"}},
      {doc({"792281625142643375935439503.36 as % of 1"}), {too_large}},
      // ... and, like every error line, changes no running state.
      {doc({"p = B as % of 1", "p", ""}), {too_large, "error p", "empty"}},
      {doc({"5", "B as % of 1", "sum", "prev"}), {"expression 5", too_large, "expression 5", "expression 5"}},

      // A block total out of range fails only the lines that read it.
      {doc({"B", "B", "1 + 1"}), {"expression " + big, "expression " + big, "expression 2"}},
      {doc({"B", "B", "prev"}), {"expression " + big, "expression " + big, "expression " + big}},
      {doc({"B", "B", "sum"}), {"expression " + big, "expression " + big, too_large}},
      {doc({"B", "B", "average"}), {"expression " + big, "expression " + big, too_large}},
      {doc({"B", "B", "2 * sum", ""}), {"expression " + big, "expression " + big, too_large, "empty"}},
      {doc({"B", "B", "sum", "1"}), {"expression " + big, "expression " + big, too_large, "expression 1"}},
      // The total is added up in block order, so a later value cannot bring it back.
      {doc({"B", "B", "-B", "sum"}), {"expression " + big, "expression " + big, "expression -" + big, too_large}},
      {doc({"B", "B", "", "5", "sum"}),
       {"expression " + big, "expression " + big, "empty", "expression 5", "expression 5"}},

      // Any other overflow inside a line.
      {doc({"B + 1"}), {too_large}},
      {doc({"B * 2"}), {too_large}},
      {doc({"5", "B + 1", "prev", "sum"}), {"expression 5", too_large, "expression 5", "expression 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "document \"" << c.document << "\"");
    EXPECT_EQ(run(c.document), c.expected);
  }
}

TEST(Engine, FormatsWithItsResultFormat) {
  NotebookResultFormat format;
  format.maximum_fraction_digits = 4;
  format.thousand_separator = NotebookThousandSeparator::Comma;
  EXPECT_EQ(run("1/3\n1234567.891\n", std::nullopt, format),
            (Lines{"expression 0.3333", "expression 1,234,567.891", "empty"}));
  EXPECT_EQ(run("1/3"), (Lines{"expression 0.33"}));
}

// ---- Parts used by the loop ----

TEST(CommentSplit, SplitSource) {
  struct Case {
    std::string_view line;
    std::string_view code;
    std::optional<std::string_view> comment;
  };
  const Case cases[] = {
      {"", "", std::nullopt},
      {"5 + 3", "5 + 3", std::nullopt},
      {"# note", "", "# note"},
      {"  // note", "  ", "// note"},
      {"//", "", "//"},
      {"5 # note", "5 ", "# note"},
      {"5 #", "5 ", "#"},
      {"a#b", "a", "#b"},  // "#" starts a comment anywhere
      {"5 # a # b", "5 ", "# a # b"},
      {"x = 5  #  note  ", "x = 5  ", "#  note"},  // trimmed at both ends only
      {"5 #x\r", "5 ", "#x"},
      {"# note\u3000", "", "# note"},
      // "//" only at the start or after white space.
      {"a//b", "a//b", std::nullopt},
      {"a///b", "a///b", std::nullopt},
      {"5 ///x", "5 ", "///x"},
      {"5\t//x", "5\t", "//x"},
      {"5\u00A0//x", "5\u00A0", "//x"},
      {"5\u3000//x", "5\u3000", "//x"},
      {"5é//x", "5é//x", std::nullopt},
      {"5\u2000//x", "5\u2000", "//x"},
      {"\u0085//x", "\u0085", "//x"},
      // Ill-formed bytes are no white space, nor do they hide what follows.
      {"5\x85//x", "5\x85//x", std::nullopt},
      {"\xA0//x", "\xA0//x", std::nullopt},
      {"5\xE2\x80//x", "5\xE2\x80//x", std::nullopt},
      {"5\x80\x80\x80\xA0//x", "5\x80\x80\x80\xA0//x", std::nullopt},
      {"5\xC2\xC2\xA0//x", "5\xC2\xC2\xA0", "//x"},
      {"\xF0 //x", "\xF0 ", "//x"},
      {"/", "/", std::nullopt},
      {"5 / / 2", "5 / / 2", std::nullopt},
      // The first start wins.
      {"5 // x # y", "5 ", "// x # y"},
      {"5 #x // y", "5 ", "#x // y"},
      {"$5 //€", "$5 ", "//€"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const comment::SplitSource split = comment::split_source(c.line);
    EXPECT_EQ(split.code, c.code);
    EXPECT_EQ(split.comment, c.comment);
  }
}

EvaluationValue num(std::string_view text) { return EvaluationValue::number(dec(text)); }
EvaluationValue pct(std::string_view fraction) { return EvaluationValue::percentage(dec(fraction)); }
EvaluationValue kg(std::string_view text) { return EvaluationValue::quantity(dec(text), WeightUnit::Kilogram); }
EvaluationValue grams(std::string_view text) { return EvaluationValue::quantity(dec(text), WeightUnit::Gram); }
EvaluationValue km(std::string_view text) {
  return EvaluationValue::quantity(dec(text), types::DistanceUnit::Kilometer);
}
EvaluationValue dollars(std::string_view text) { return EvaluationValue::quantity(dec(text), CurrencyUnit::Dollar); }
EvaluationValue euros(std::string_view text) { return EvaluationValue::quantity(dec(text), CurrencyUnit::Euro); }

// "number 8", "percentage 0.3", "quantity 8 kg": the decimal exactly as held,
// or normalized where only its value is fixed.
TEST(BlockTotal, AggregateValue) {
  struct Case {
    std::string_view total;
    std::vector<EvaluationValue> values;
    std::string_view expected;
  };
  const Case cases[] = {
      {"5", {num("5")}, "number 5"},
      {"8.00", {num("5.00"), num("3")}, "number 8.00"},  // the total as given
      {"8", {kg("5"), kg("3")}, "quantity 8 kg"},
      {"5", {kg("5")}, "quantity 5 kg"},
      {"3", {dollars("1"), dollars("2")}, "quantity 3 $"},
      {"0.3", {pct("0.1"), pct("0.2")}, "percentage 0.3"},
      {"0.05", {pct("0.05")}, "percentage 0.05"},
      // Mixed blocks are plain numbers.
      {"501", {kg("1"), grams("500")}, "number 501"},
      {"10.2", {num("10"), pct("0.2")}, "number 10.2"},
      {"15", {dollars("5"), num("10")}, "number 15"},
      {"10", {dollars("5"), euros("5")}, "number 10"},
      {"5.05", {kg("5"), pct("0.05")}, "number 5.05"},
      {"11", {kg("5"), kg("5"), km("1")}, "number 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(describe(engine::aggregate_value(dec(c.total), c.values), true), c.expected);
  }
}

TEST(BlockTotal, AverageOf) {
  constexpr std::string_view kBig = "79228162514264337593543950335";
  struct Case {
    std::vector<EvaluationValue> values;
    std::string_view expected;  // "none", "error <message>" or the value
  };
  const Case cases[] = {
      {{}, "none"},
      {{num("7")}, "number 7"},
      {{num("10"), num("20")}, "number 15"},
      {{num("1"), num("2")}, "number 1.5"},
      {{num("1"), num("2"), num("2")}, "number 1.6666666666666666666666666667"},  // rounded to 28 digits
      {{kg("5"), kg("3")}, "quantity 4 kg"},
      {{dollars("2"), dollars("3")}, "quantity 2.5 $"},
      {{kg("1"), grams("500")}, "number 250.5"},
      {{pct("0.1"), pct("0.2")}, "percentage 0.15"},
      {{num(kBig), num(std::string("-") + std::string(kBig))}, "number 0"},
      {{num(kBig), num(kBig)}, "error Number too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::optional<EvaluationResult> average = engine::average_of(c.values);
    std::string got = "none";
    if (average) got = *average ? describe(**average, false) : "error " + average->error().fmt();
    EXPECT_EQ(got, c.expected);
    if (average && !*average) {
      EXPECT_EQ(average->error().kind(), EvaluationError::Kind::Overflow);
    }
  }
}

TEST(Silence, ShouldSuppressEvalError) {
  const EvaluationError tot = EvaluationError::unknown_variable("tot");
  struct Case {
    EvaluationError error;
    std::string_view code;
    bool being_typed;
    bool expected;
  };
  const Case cases[] = {
      {tot, "2 * tot", true, true},
      {tot, "2 * tot", false, false},
      {tot, "tot", true, true},
      {tot, "2*tot", true, true},
      {tot, "€20 + tot", true, true},           // what precedes the run plays no part
      {tot, "  2 * tot \t\u3000", true, true},  // trimmed first
      {tot, "tot * 2", true, false},
      {tot, "2 * tot)", true, false},
      {tot, "2 * tot%", true, false},
      {tot, "ot", true, false},  // a name longer than the code
      {tot, "", true, false},
      {tot, "   ", true, false},
      // The whole run must start with a letter or "_"; the name need only end it.
      {tot, "2 * 5tot", true, false},
      {tot, "2 * _tot", true, true},
      {tot, "2 * atot", true, true},
      {EvaluationError::unknown_variable("b"), "b + ab", true, true},
      {EvaluationError::unknown_variable("x1"), "2 * x1", true, true},
      {EvaluationError::unknown_variable("_a"), "_a", true, true},
      {EvaluationError::unknown_variable("x"), "2 * x_", true, false},
      {EvaluationError::unknown_variable("tot"), "2 * Tot", true, false},  // bytes, not letters
      // No other kind is ever silent.
      {EvaluationError::unknown_function("tot"), "2 * tot", true, false},
      {EvaluationError::invalid("foo"), "5kg in foo", true, false},
      {EvaluationError::division_by_zero(), "5 / x", true, false},
      {EvaluationError::overflow(), "sum", true, false},
      {EvaluationError::invalid_argument("tot"), "2 * tot", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.code << "\" " << c.error.fmt() << " typed " << c.being_typed);
    EXPECT_EQ(engine::should_suppress_eval_error(c.error, c.code, c.being_typed), c.expected);
  }
}

}  // namespace
}  // namespace notebook
