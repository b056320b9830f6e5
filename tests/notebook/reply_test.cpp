/*
 * Pins the JSON reply body built from a notebook evaluation. reply() runs evaluate_to_dto on a
 * document and passes the NotebookEvaluationDto it returns to evaluation_reply_body, so the golden
 * tests check the whole path, text and all, byte for byte. Other tests read the DTO fields
 * directly, serialize hand-built records that no evaluation yields, and call
 * LineKindDto::serialize and write_available_variables on their own. The golden strings fix the
 * key order, null for absent optional fields, and the escaping of sources and messages.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/dto.h"
#include "notebook/engine.h"
#include "notebook/types/result_format.h"

namespace notebook {
namespace {

using namespace std::string_view_literals;

using dto::EvaluatedLineDto;
using dto::LineKind;
using dto::LineKindDto;
using dto::NotebookEvaluationDto;
using types::NotebookResultFormat;

// Leaving active and format unset evaluates with no active line and the default format, which the
// "default format" case shows rounding 1/3 to two fraction digits.
std::string reply(std::string_view document, std::optional<std::uint64_t> active = std::nullopt,
                  const std::optional<NotebookResultFormat>& format = std::nullopt) {
  return dto::evaluation_reply_body(dto::evaluate_to_dto(document, active, format));
}

TEST(Reply, GoldenBodies) {
  struct Case {
    std::string_view name;
    std::string_view document;
    std::string_view expected;
  };
  // Lines are split on "\n" only: a trailing newline adds a final empty line with source "", and a
  // "\r" before the newline stays in the first line's source, written as \r. An incomplete line
  // such as "5 +" is silent here, with neither result nor message. In the control-character case
  // the sv suffix keeps the embedded NUL in the document, and "\x01" is closed before "b" because
  // "\x01b" would be read as a single hex escape.
  const Case
      cases
          [] =
              {
                  {"empty text", "", R"({"lines":[]})"},
                  {"assignment and expression", "x = 5kg\nx * 2",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"x = 5kg","kind":{"type":"assignment","name":"x"},"resultText":"5kg","message":null,"availableVariables":[]},{"id":1,"lineNumber":2,"source":"x * 2","kind":{"type":"expression"},"resultText":"10kg","message":null,"availableVariables":["x"]}]})json"},
                  {"white space only", " \t ",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":" \t ","kind":{"type":"empty"},"resultText":null,"message":null,"availableVariables":[]}]})json"},
                  {"comment only", "# note",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"# note","kind":{"type":"comment"},"resultText":null,"message":null,"availableVariables":[]}]})json"},
                  {"silent line", "5 +",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"5 +","kind":{"type":"expression"},"resultText":null,"message":null,"availableVariables":[]}]})json"},
                  {"error line and trailing empty line", "1/0\n",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"1/0","kind":{"type":"error"},"resultText":null,"message":"Division by 0","availableVariables":[]},{"id":1,"lineNumber":2,"source":"","kind":{"type":"empty"},"resultText":null,"message":null,"availableVariables":[]}]})json"},
                  {"carriage return, tab, quote and backslash", "5\t# say \"hi\" a\\b\r\n6",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"5\t# say \"hi\" a\\b\r","kind":{"type":"expression"},"resultText":"5","message":null,"availableVariables":[]},{"id":1,"lineNumber":2,"source":"6","kind":{"type":"expression"},"resultText":"6","message":null,"availableVariables":[]}]})json"},
                  {"quote and backslash in messages", "5 \"\n5 \\",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"5 \"","kind":{"type":"error"},"resultText":null,"message":"\"","availableVariables":[]},{"id":1,"lineNumber":2,"source":"5 \\","kind":{"type":"error"},"resultText":null,"message":"\\","availableVariables":[]}]})json"},
                  {"non-ASCII as UTF-8", "€20 + €5.5\n5kg + 3km",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"€20 + €5.5","kind":{"type":"expression"},"resultText":"25.5 €","message":null,"availableVariables":[]},{"id":1,"lineNumber":2,"source":"5kg + 3km","kind":{"type":"error"},"resultText":null,"message":"kg ≠ km","availableVariables":[]}]})json"},
                  // Every control character but the five short forms as \u00XX in lower case;
                  // U+007F, "/" and non-ASCII as they are.
                  {"control characters",
                   "5 # \0a\x01"
                   "b\x1a\x1b\x1e\x1f\b\f\x0b\x7f/é"sv,
                   "{\"lines\":[{\"id\":0,\"lineNumber\":1,\"source\":\"5 # "
                   "\\u0000a\\u0001b\\u001a\\u001b\\u001e\\u001f\\b\\f\\u000b\x7f/"
                   "é\",\"kind\":{\"type\":\"expression\"},\"resultText\":\"5\",\"message\":null,"
                   "\"availableVariables\":[]}]}"},
                  {"default format", "1/3",
                   R"json({"lines":[{"id":0,"lineNumber":1,"source":"1/3","kind":{"type":"expression"},"resultText":"0.33","message":null,"availableVariables":[]}]})json"},
                  // Names grow line by line, sorted; reassigning a name does not repeat it.
                  {"variables",
                   "b = 1\na = 2\nb = 3\na + b", R"json({"lines":[{"id":0,"lineNumber":1,"source":"b = 1","kind":{"type":"assignment","name":"b"},"resultText":"1","message":null,"availableVariables":[]},{"id":1,"lineNumber":2,"source":"a = 2","kind":{"type":"assignment","name":"a"},"resultText":"2","message":null,"availableVariables":["b"]},{"id":2,"lineNumber":3,"source":"b = 3","kind":{"type":"assignment","name":"b"},"resultText":"3","message":null,"availableVariables":["a","b"]},{"id":3,"lineNumber":4,"source":"a + b","kind":{"type":"expression"},"resultText":"5","message":null,"availableVariables":["a","b"]}]})json"},
              };
  for (const Case& c : cases) {
    // All cases share one EXPECT_EQ, so the trace is what names the failing case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reply(c.document), c.expected);
  }
}

TEST(Reply, PassesTheActiveLineAndFormat) {
  EXPECT_EQ(
      reply("5 +\n6", 0),
      R"json({"lines":[{"id":0,"lineNumber":1,"source":"5 +","kind":{"type":"expression"},"resultText":null,"message":null,"availableVariables":[]},{"id":1,"lineNumber":2,"source":"6","kind":{"type":"expression"},"resultText":"6","message":null,"availableVariables":[]}]})json");
  EXPECT_EQ(
      reply("5 +\n6", 1),
      R"json({"lines":[{"id":0,"lineNumber":1,"source":"5 +","kind":{"type":"error"},"resultText":null,"message":"Expected an expression","availableVariables":[]},{"id":1,"lineNumber":2,"source":"6","kind":{"type":"expression"},"resultText":"6","message":null,"availableVariables":[]}]})json");

  // Only maximum_fraction_digits is set and the other fields keep what the default constructor
  // gives them, so 1/3 shows four digits instead of the default two.
  NotebookResultFormat format;
  format.maximum_fraction_digits = 4;
  EXPECT_EQ(
      reply("1/3", std::nullopt, format),
      R"json({"lines":[{"id":0,"lineNumber":1,"source":"1/3","kind":{"type":"expression"},"resultText":"0.3333","message":null,"availableVariables":[]}]})json");
}

TEST(Reply, CopiesTheEvaluatedLines) {
  const std::string_view document = "x = 2 # c\n5 +\n\n";
  const NotebookEvaluationDto evaluation = dto::evaluate_to_dto(document, 0, std::nullopt);
  ASSERT_EQ(evaluation.lines.size(), 4u);

  const EvaluatedLineDto& assignment = evaluation.lines[0];
  EXPECT_EQ(assignment.id, 0u);
  EXPECT_EQ(assignment.line_number, 1u);
  // The source keeps its comment, while the result text holds only the assigned value.
  EXPECT_EQ(assignment.source, "x = 2 # c");
  EXPECT_EQ(assignment.kind.type, LineKind::Assignment);
  EXPECT_EQ(assignment.kind.name, "x");
  EXPECT_EQ(assignment.result_text, "2");
  EXPECT_EQ(assignment.message, std::nullopt);
  // available_variables is a shared pointer; the ASSERT stops the test before a null one would be
  // dereferenced.
  ASSERT_NE(assignment.available_variables, nullptr);
  EXPECT_TRUE(assignment.available_variables->empty());

  const EvaluatedLineDto& error = evaluation.lines[1];  // not the active line
  EXPECT_EQ(error.line_number, 2u);
  EXPECT_EQ(error.kind.type, LineKind::Error);
  // Kinds other than an assignment carry an empty name.
  EXPECT_EQ(error.kind.name, "");
  EXPECT_EQ(error.result_text, std::nullopt);
  EXPECT_EQ(error.message, "Expected an expression");
  ASSERT_NE(error.available_variables, nullptr);
  EXPECT_EQ(*error.available_variables, std::vector<std::string>{"x"});

  // Both trailing empty lines get ids equal to their index in lines.
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(evaluation.lines[i].id, i);
    EXPECT_EQ(evaluation.lines[i].kind.type, LineKind::Empty);
  }
}

// Texts that no evaluation produces, written through a hand-built reply.
TEST(Reply, WritesHandBuiltRecords) {
  // The id and line number sit at the top of the 64-bit range and must come out as plain digits;
  // the raw newline in the source must come out as \n.
  EvaluatedLineDto line;
  line.id = 18446744073709551614u;
  line.line_number = 18446744073709551615u;
  line.source = "a\nb";
  line.kind = {LineKind::Assignment, "v_1"};
  line.result_text = "tab\there";
  line.message = "cr\r lf\n \"q\" \\ /";
  line.available_variables = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"A", "v_1"});
  NotebookEvaluationDto body;
  body.lines.push_back(line);
  // The second record reuses line without resetting source, so it repeats "a\nb"; a Comment kind
  // with an empty name writes no name key, and the reset optionals are written as null.
  line.id = 0;
  line.line_number = 1;
  line.kind = {LineKind::Comment, ""};
  line.result_text.reset();
  line.message.reset();
  // An empty vector, unlike a null pointer, is what gives [].
  line.available_variables = std::make_shared<const std::vector<std::string>>();
  body.lines.push_back(line);

  EXPECT_EQ(
      dto::evaluation_reply_body(body),
      R"json({"lines":[{"id":18446744073709551614,"lineNumber":18446744073709551615,"source":"a\nb","kind":{"type":"assignment","name":"v_1"},"resultText":"tab\there","message":"cr\r lf\n \"q\" \\ /","availableVariables":["A","v_1"]},{"id":0,"lineNumber":1,"source":"a\nb","kind":{"type":"comment"},"resultText":null,"message":null,"availableVariables":[]}]})json");

  struct KindCase {
    LineKindDto kind;
    std::string_view expected;
  };
  // Only an assignment writes its name; the empty names of the other kinds produce no key at all.
  const KindCase kinds[] = {
      {{LineKind::Empty, ""}, R"({"type":"empty"})"},
      {{LineKind::Comment, ""}, R"({"type":"comment"})"},
      {{LineKind::Expression, ""}, R"({"type":"expression"})"},
      {{LineKind::Assignment, "x"}, R"({"type":"assignment","name":"x"})"},
      {{LineKind::Error, ""}, R"({"type":"error"})"},
  };
  for (const KindCase& c : kinds) {
    SCOPED_TRACE(c.expected);
    std::string out;
    // out starts empty, so afterwards it holds exactly the kind object.
    LineKindDto::serialize(c.kind, out);
    EXPECT_EQ(out, c.expected);
  }

  // Starting from "{" shows that the function appends the key and array to existing text, with no
  // comma before them and no closing brace after.
  std::string out = "{";
  dto::write_available_variables(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b"}),
                                 out);
  EXPECT_EQ(out, R"({"availableVariables":["a","b"])");
}

}  // namespace
}  // namespace notebook
