/*
 * Tests of the evaluate_notebook command in its three forms: the JSON reply text, the transport
 * form and the size-bounded plain reply. Argument text goes in, and the exact reply or rejection
 * text is compared. Any change to the wording of a rejection or the layout of a reply therefore
 * shows up here. The transport and plain forms are checked against the command's own outcome
 * wherever they should agree.
 */
#include "lib/command.h"

#include "lib/plain_reply.h"
#include "notebook/dto.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>

namespace quorvell {
namespace {

const std::string kDocument = "invalid args `document` for command `evaluate_notebook`: ";
const std::string kActive = "invalid args `activeLineIndex` for command `evaluate_notebook`: ";
const std::string kFormat = "invalid args `resultFormat` for command `evaluate_notebook`: ";
// This rejection is also given when the arguments parse as JSON but are not an object.
const std::string kMissingDocument = kDocument + "command evaluate_notebook missing required key document";

std::string outcome(const std::expected<std::string, std::string>& reply) {
  // Folds success and rejection into one string. A comparison then fails visibly when the wrong
  // side comes back, and both texts appear in the message.
  return reply ? "reply: " + *reply : "rejected: " + reply.error();
}

// One expression line with no variables in sight.
std::string expression_reply(std::string_view source, std::string_view result) {
  // Source and result go in unescaped, so callers pass only text with no quote, backslash or
  // control character. The reply holds one line with id 0 and lineNumber 1, no message and no
  // variables.
  return R"({"lines":[{"id":0,"lineNumber":1,"source":")" + std::string(source) +
         R"(","kind":{"type":"expression"},"resultText":")" + std::string(result) +
         R"(","message":null,"availableVariables":[]}]})";
}

TEST(EvaluateNotebookCommand, BytesPayloadRejection) {
  EXPECT_EQ(bytes_payload_rejection(),
            "invalid args `document` for command `evaluate_notebook`: command evaluate_notebook expected a value "
            "for key document but the IPC call used a bytes payload");
  // This is the command's name as the rejection texts spell it.
  EXPECT_EQ(evaluate_notebook_command_name, "evaluate_notebook");
}

TEST(EvaluateNotebookCommand, RejectionTexts) {
  struct Case {
    std::string_view arguments;
    std::string rejection;
  };
  const std::string bytes = bytes_payload_rejection();
  const std::string rounding_names = "one of `halfEven`, `halfUp`, `halfDown`, `down`, `up`, `floor`, `ceiling`";
  // Each case is checked only through evaluate_notebook_command. A rejection text is the
  // argument's prefix, followed by the reader's own description of the value found and the type
  // expected.
  const Case cases[] = {
      // Text that is not JSON arrives as raw bytes.
      {"", bytes},
      {"{", bytes},
      {"\xff", bytes},
      {R"({"document":"x")", bytes},
      {R"({"document":""} x)", bytes},
      {"{\"document\":\"\xff\"}", bytes},
      {R"({"document":"x",})", bytes},

      // document: missing, also when the arguments are no object.
      {R"({})", kMissingDocument},
      {R"([])", kMissingDocument},
      {R"(["x"])", kMissingDocument},
      {R"(5)", kMissingDocument},
      {R"("x")", kMissingDocument},
      {R"(null)", kMissingDocument},
      {R"(true)", kMissingDocument},
      {R"({"Document":"x","activeLineIndex":0})", kMissingDocument},
      // document: not a string.
      {R"({"document":null})", kDocument + "invalid type: null, expected a string"},
      {R"({"document":true})", kDocument + "invalid type: boolean `true`, expected a string"},
      {R"({"document":5})", kDocument + "invalid type: integer `5`, expected a string"},
      {R"({"document":-5})", kDocument + "invalid type: integer `-5`, expected a string"},
      {R"({"document":1.5})", kDocument + "invalid type: floating point `1.5`, expected a string"},
      {R"({"document":["x"]})", kDocument + "invalid type: sequence, expected a string"},
      {R"({"document":{}})", kDocument + "invalid type: map, expected a string"},

      // Only the first unreadable argument is named.
      {R"({"activeLineIndex":-1,"resultFormat":5})", kMissingDocument},
      {R"({"resultFormat":5,"activeLineIndex":-1,"document":5})",
       kDocument + "invalid type: integer `5`, expected a string"},
      {R"({"resultFormat":5,"document":"","activeLineIndex":-1})",
       kActive + "invalid value: integer `-1`, expected u32"},
      {R"({"document":"","activeLineIndex":1.0,"resultFormat":{"roundingMode":"comma"}})",
       kActive + "invalid type: floating point `1.0`, expected u32"},

      // activeLineIndex: integers out of range.
      {R"({"document":"","activeLineIndex":-1})", kActive + "invalid value: integer `-1`, expected u32"},
      {R"({"document":"","activeLineIndex":4294967296})",
       kActive + "invalid value: integer `4294967296`, expected u32"},
      {R"({"document":"","activeLineIndex":18446744073709551615})",
       kActive + "invalid value: integer `18446744073709551615`, expected u32"},
      {R"({"document":"","activeLineIndex":-9223372036854775808})",
       kActive + "invalid value: integer `-9223372036854775808`, expected u32"},
      // ... and every other kind of value.
      {R"({"document":"","activeLineIndex":1.0})", kActive + "invalid type: floating point `1.0`, expected u32"},
      {R"({"document":"","activeLineIndex":1.5})", kActive + "invalid type: floating point `1.5`, expected u32"},
      {R"({"document":"","activeLineIndex":1e2})", kActive + "invalid type: floating point `100.0`, expected u32"},
      {R"({"document":"","activeLineIndex":"3"})", kActive + "invalid type: string \"3\", expected u32"},
      {R"({"document":"","activeLineIndex":true})", kActive + "invalid type: boolean `true`, expected u32"},
      {R"({"document":"","activeLineIndex":[1]})", kActive + "invalid type: sequence, expected u32"},
      {R"({"document":"","activeLineIndex":{}})", kActive + "invalid type: map, expected u32"},

      // resultFormat: the format reader's texts behind the argument's prefix.
      {R"({"document":"","resultFormat":5})",
       kFormat + "invalid type: integer `5`, expected struct NotebookResultFormat"},
      {R"({"document":"","activeLineIndex":null,"resultFormat":"x"})",
       kFormat + "invalid type: string \"x\", expected struct NotebookResultFormat"},
      {R"({"document":"","resultFormat":true})",
       kFormat + "invalid type: boolean `true`, expected struct NotebookResultFormat"},
      {R"({"document":"","resultFormat":{"roundingMode":"comma"}})",
       kFormat + "unknown variant `comma`, expected " + rounding_names},
      {R"({"document":"","resultFormat":{"roundingMode":"comma","decimalSeparator":"space"}})",
       kFormat + "unknown variant `space`, expected `period` or `comma`"},
      {R"({"document":"","resultFormat":{"maximumFractionDigits":2.0}})",
       kFormat + "invalid type: floating point `2.0`, expected u32"},
      {R"({"document":"","resultFormat":{"maximumFractionDigits":-1}})",
       kFormat + "invalid value: integer `-1`, expected u32"},
      {R"({"document":"","resultFormat":[2,"halfEven","none","period",1]})",
       kFormat + "invalid length 5, expected fewer elements in array"},
      {R"({"document":"","resultFormat":[2,"comma","none","period",1]})",
       kFormat + "unknown variant `comma`, expected " + rounding_names},
      {R"({"document":"","resultFormat":{"thousandSeparator":{"space":1}}})",
       kFormat + "invalid type: integer `1`, expected unit"},
      {R"({"document":"","resultFormat":{"thousandSeparator":1}})",
       kFormat + "invalid type: integer `1`, expected string or map"},
      {R"({"document":"","resultFormat":{"decimalSeparator":{}}})",
       kFormat + "invalid value: map, expected map with a single key"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags a failure with the arguments that caused it, since all cases share one
    // loop.
    SCOPED_TRACE(std::string(c.arguments));
    EXPECT_EQ(outcome(evaluate_notebook_command(c.arguments)), "rejected: " + c.rejection);
  }
}

// Every place in the arguments where an integer can stand, with integers
// just past each bound that a reader of numbers has: an integer is described
// by its own digits, and where a u32 is expected one outside 0..4294967295
// is an invalid value.
TEST(EvaluateNotebookCommand, IntegersOfAnyLengthStayIntegers) {
  struct Place {
    std::string_view before;
    std::string_view after;
    // This is a reference to one of the file-level prefix strings, which outlive the array.
    const std::string& prefix;
    std::string_view expected;
  };
  // Each place pairs the text before and after the integer with the prefix and the type expected
  // there. One example is the first element of resultFormat in array form, which is read as a u32.
  const Place places[] = {
      {R"({"document":)", "}", kDocument, "a string"},
      {R"({"document":"","activeLineIndex":)", "}", kActive, "u32"},
      {R"({"document":"","resultFormat":)", "}", kFormat, "struct NotebookResultFormat"},
      {R"({"document":"","resultFormat":{"maximumFractionDigits":)", "}}", kFormat, "u32"},
      {R"({"document":"","resultFormat":[)", "]}", kFormat, "u32"},
      {R"({"document":"","resultFormat":{"roundingMode":)", "}}", kFormat, "string or map"},
      {R"({"document":"","resultFormat":[2,"up",)", "]}", kFormat, "string or map"},
      {R"({"document":"","resultFormat":{"decimalSeparator":)", "}}", kFormat, "string or map"},
      {R"({"document":"","resultFormat":{"thousandSeparator":{"comma":)", "}}}", kFormat, "unit"},
  };
  // The last pair is 10 to the 309th written out in full, which lies past the largest double. It
  // checks that no reader falls back to floating point.
  const std::string integers[] = {
      // Past the u32 range,
      "-1",
      "4294967296",
      // past the 64-bit integers,
      "-9223372036854775809",
      "18446744073709551616",
      "-99999999999999999999",
      "99999999999999999999",
      // and past the doubles.
      "-1" + std::string(309, '0'),
      "1" + std::string(309, '0'),
  };
  for (const Place& place : places) {
    for (const std::string& integer : integers) {
      const std::string arguments = std::string(place.before) + integer + std::string(place.after);
      SCOPED_TRACE(arguments);
      // For example, "-1" in the roundingMode place gives kFormat + "invalid type: integer `-1`,
      // expected string or map". In activeLineIndex it gives "invalid value" instead.
      const std::string form = place.expected == "u32" ? "invalid value: " : "invalid type: ";
      const std::string rejection =
          place.prefix + form + "integer `" + integer + "`, expected " + std::string(place.expected);
      EXPECT_EQ(outcome(evaluate_notebook_command(arguments)), "rejected: " + rejection);
      // The transport form must reject each of these with the very same text.
      EXPECT_EQ(outcome(evaluate_notebook_transport(arguments)), "rejected: " + rejection);
    }
  }
}

// Key names are matched with their case. activeLineindex and resultformat are foreign keys and
// ignored whatever they hold, just as "Document" counts as a missing document among the
// rejections.
TEST(EvaluateNotebookCommand, AcceptedArguments) {
  struct Case {
    std::string_view arguments;
    std::string reply;
  };
  // An absent argument and null behave alike, and 4294967295, the largest u32, is still accepted.
  // The default format gives 1/3 as 0.33 and 1234567.891 as 1234567.89: two fraction digits and no
  // thousands separator. With four digits rounded up, 1/3 becomes 0,3334, and [1,"ceiling"] gives
  // 0.4.
  const Case cases[] = {
      {R"({"document":""})", R"({"lines":[]})"},
      {R"({"document":"","activeLineIndex":null,"resultFormat":null})", R"({"lines":[]})"},
      {R"({"document":"","activeLineIndex":0})", R"({"lines":[]})"},
      {R"({"document":"","activeLineIndex":4294967295})", R"({"lines":[]})"},
      {R"({"document":"","resultFormat":{}})", R"({"lines":[]})"},
      {R"({"document":"","resultFormat":[]})", R"({"lines":[]})"},
      // Extra keys are ignored, whatever they hold.
      {R"({"extra":[1,{"a":null}],"activeLineindex":"bad","document":"","resultformat":5})", R"({"lines":[]})"},
      {" \n{ \"document\" : \"\" }\t", R"({"lines":[]})"},
      // Without a format the default one applies.
      {R"({"document":"1/3"})", expression_reply("1/3", "0.33")},
      {R"({"document":"1234567.891","resultFormat":null})", expression_reply("1234567.891", "1234567.89")},
      {R"({"document":"1/3","resultFormat":{"maximumFractionDigits":4,"roundingMode":"up","decimalSeparator":"comma"}})",
       expression_reply("1/3", "0,3334")},
      {R"({"document":"1/3","resultFormat":[1,"ceiling"]})", expression_reply("1/3", "0.4")},
      // "-0" is the integer zero, for every integer-valued argument.
      {R"({"document":"1/3","resultFormat":{"maximumFractionDigits":-0}})", expression_reply("1/3", "0")},
      {R"({"document":"1/3","resultFormat":[-0]})", expression_reply("1/3", "0")},
      {R"({"document":"1234567.891","resultFormat":{"thousandSeparator":"space"}})",
       expression_reply("1234567.891", "1 234 567.89")},
      // A key repeated in the request keeps its last value.
      {R"({"document":"1/3","resultFormat":{"maximumFractionDigits":1,"maximumFractionDigits":3}})",
       expression_reply("1/3", "0.333")},
      {R"({"document":5,"document":"2"})", expression_reply("2", "2")},
      {R"({"document":"1/3","activeLineIndex":-1,"activeLineIndex":0,"resultFormat":5,"resultFormat":[0]})",
       expression_reply("1/3", "0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments));
    // A repeated key keeps its last value before any check. A rejectable first value, such as
    // "document":5 or "activeLineIndex":-1, followed by a good one is therefore accepted.
    EXPECT_EQ(outcome(evaluate_notebook_command(c.arguments)), "reply: " + c.reply);
  }
}

TEST(EvaluateNotebookCommand, ActiveLineIndexReachesTheEngine) {
  // An unknown name is silent only on the line being typed.
  const std::string reported =
      R"({"id":0,"lineNumber":1,"source":"x","kind":{"type":"error"},"resultText":null,"message":"x",)"
      R"("availableVariables":[]})";
  const std::string silent =
      R"({"id":0,"lineNumber":1,"source":"x","kind":{"type":"expression"},"resultText":null,"message":null,)"
      R"("availableVariables":[]})";
  const std::string second =
      R"({"id":1,"lineNumber":2,"source":"5","kind":{"type":"expression"},"resultText":"5","message":null,)"
      R"("availableVariables":[]})";
  struct Case {
    std::string_view arguments;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"document":"x\n5"})", R"({"lines":[)" + reported + "," + second + "]}"},
      {R"({"document":"x\n5","activeLineIndex":null})", R"({"lines":[)" + reported + "," + second + "]}"},
      {R"({"document":"x\n5","activeLineIndex":0})", R"({"lines":[)" + silent + "," + second + "]}"},
      {R"({"document":"x\n5","activeLineIndex":-0})", R"({"lines":[)" + silent + "," + second + "]}"},
      {R"({"document":"x\n5","activeLineIndex":1})", R"({"lines":[)" + reported + "," + second + "]}"},
      // Beyond the last line: the last line is the one being typed.
      {R"({"document":"x\n5","activeLineIndex":4294967295})", R"({"lines":[)" + reported + "," + second + "]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments));
    EXPECT_EQ(outcome(evaluate_notebook_command(c.arguments)), "reply: " + c.reply);
  }
}

// A rejection must match the command's text, and an accepted argument must give the transport body
// built from the same values.
TEST(EvaluateNotebookCommand, TransportFormReadsTheSameArguments) {
  const std::string_view arguments[] = {
      "{",
      R"({})",
      R"({"document":5})",
      R"({"document":"","activeLineIndex":-1})",
      R"({"document":"","resultFormat":5})",
      R"({"document":"x = 1/3\nx","activeLineIndex":-0,"resultFormat":[4]})",
  };
  for (std::string_view text : arguments) {
    SCOPED_TRACE(std::string(text));
    const auto reply = evaluate_notebook_command(text);
    const auto transport = evaluate_notebook_transport(text);
    if (!reply) {
      EXPECT_EQ(outcome(transport), outcome(reply));
      continue;
    }
    // The expected body hard-codes the last argument's values: -0 as index 0 and [4] as
    // NotebookResultFormat{4}. That is the only accepted text in the list, so any accepted text
    // added later must carry these same values.
    EXPECT_EQ(outcome(transport), "reply: " + notebook::dto::evaluation_transport_body(
                                                  "x = 1/3\nx", 0, notebook::types::NotebookResultFormat{4}));
  }
}

// The documents hold escaped NULs, quotes, backslashes, control characters, a multi-byte
// character, a surrogate pair, and nothing but line feeds. Each must be accepted.
TEST(EvaluateNotebookCommand, DocumentTakesAnyString) {
  const std::string_view documents[] = {
      R"({"document":"a\u0000b"})",
      R"({"document":"\u0000"})",
      R"({"document":"\"\\\t\r\n€\ud83d\ude00"})",
      R"({"document":"\n\n\n"})",
  };
  for (std::string_view arguments : documents) {
    SCOPED_TRACE(std::string(arguments));
    const auto reply = evaluate_notebook_command(arguments);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(reply->starts_with(R"({"lines":[{"id":0,"lineNumber":1,"source":")")) << *reply;
    // "]}]}" closes the last line's variable list, that line, the lines array and the reply. Only
    // this outer shape is checked, not the contents of the lines.
    EXPECT_TRUE(reply->ends_with("]}]}")) << *reply;
  }
  // The NUL travels through the engine into the line's source.
  const auto reply = evaluate_notebook_command(R"({"document":"a\u0000b"})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->find(R"("source":"a\u0000b")"), std::string::npos) << *reply;
}

// The plain reply's size is known from the transport form, before the reply
// is written.
TEST(PlainReply, SizeKnownFromTheTransportForm) {
  // The cases cover assignments, reassignment, a blank line, a comment, currency and a percentage,
  // non-ASCII names, and an active line. In each, plain_reply_size must give the byte length of
  // the command's reply from the transport form alone.
  const std::string_view arguments[] = {
      R"({"document":""})",
      R"({"document":"1 + 1"})",
      R"({"document":"a = 1\nb = a + 1\n\nc = b\nsum"})",
      R"({"document":"x = 1\nx = 2\ny = x\n# note\n$5 + 10%\nz"})",
      R"({"document":"\u00e4 = 1\n\u00c4 = \u00e4\nq","activeLineIndex":2})",
  };
  for (std::string_view text : arguments) {
    SCOPED_TRACE(std::string(text));
    const auto reply = evaluate_notebook_command(text);
    const auto transport = evaluate_notebook_transport(text);
    ASSERT_TRUE(reply && transport);
    EXPECT_EQ(plain_reply_size(*transport), reply->size());
  }
}

TEST(PlainReply, RefusedBeyondItsBoundWhereTheTransportFormAnswers) {
  // Every line a new name: 4,000 of them make a plain reply of about 60 MB.
  std::string document;
  // "\\n" puts a backslash and an n into the JSON text, which the reader turns into a line feed.
  // The document thus holds 4000 assignments, each followed by a line feed.
  for (int i = 0; i < 4000; ++i) document += "name" + std::to_string(i) + " = " + std::to_string(i) + "\\n";
  const std::string many_names = R"({"document":")" + document + R"("})";
  EXPECT_EQ(outcome(evaluate_notebook_plain(many_names)),
            "rejected: the reply would be larger than 16 MiB; ask for it in its transport form");
  // The transport form still answers the same arguments.
  EXPECT_TRUE(evaluate_notebook_transport(many_names).has_value());

  // Below the bound the plain form agrees with the command in both directions. A small reply, a
  // missing document and a wrongly typed document each come back unchanged.
  for (std::string_view within : {R"({"document":"a = 1\na"})", R"({})", R"({"document":5})"}) {
    SCOPED_TRACE(std::string(within));
    EXPECT_EQ(outcome(evaluate_notebook_plain(within)), outcome(evaluate_notebook_command(within)));
  }
}

}  // namespace
}  // namespace quorvell
