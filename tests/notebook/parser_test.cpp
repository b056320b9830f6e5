/*
 * Tests the tokenizer and the expression parser by rendering each result as one line of text, so
 * every table case pairs an input with a single expected string. print_tokens, print_expression
 * and error_text turn a token list, a postfix expression or a ParseError into that text, and
 * tokenize_text and parse_text run Tokenizer::tokenize or ExpressionParser::parse and pick the
 * success or the error form. print_expression rebuilds a prefix tree from the postfix vector, so
 * it also reports when the operand counts fail to leave exactly one root. The nesting tests build
 * deep inputs with nested() and repeat() and measure them against parser::max_nesting_depth, and
 * the long-line tests check that flat chains of 100000 operators parse with the expected postfix
 * length.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/parser.h"
#include "notebook/types/errors.h"
#include "notebook/types/syntax.h"
#include "decimal_literals.h"

namespace notebook {
namespace {

using namespace std::string_view_literals;

using parser::ExpressionParser;
using parser::Token;
using parser::Tokenizer;
using parser::TokenList;
using testing::dec;
using types::BinaryOp;
using types::NodeKind;
using types::ParseError;
using types::Statement;

using Kind = ParseError::Kind;

// The largest integer the tokenizer accepts; the cases below show that one more, or this value
// plus a fraction that rounds up, is an InvalidNumber.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1

// Maps each ParseError kind to its enumerator name for error_text; the final "?" is reached only
// for a value outside the listed enumerators.
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::ExpectedExpression:
      return "ExpectedExpression";
    case Kind::UnexpectedToken:
      return "UnexpectedToken";
    case Kind::UnexpectedCharacter:
      return "UnexpectedCharacter";
    case Kind::InvalidNumber:
      return "InvalidNumber";
    case Kind::MissingClosingParen:
      return "MissingClosingParen";
    case Kind::TooDeeplyNested:
      return "TooDeeplyNested";
  }
  return "?";
}

// "error <kind>: <message>", so one expected text covers kind and message.
std::string error_text(const ParseError& error) {
  // The kind comes from kind_name and the message from the error's own fmt(), so a wrong kind with
  // the right message still fails the comparison.
  return std::string("error ") + kind_name(error.kind()) + ": " + error.fmt();
}

// Encodes one code point as UTF-8, choosing the length by range: one byte below 0x80, two below
// 0x800, three below 0x10000, otherwise four. Example: U+00A0 is below 0x800, so it gives 0xC0 |
// (0xA0 >> 6) = 0xC2 and 0x80 | (0xA0 & 0x3F) = 0xA0. A zero code point yields a single NUL byte,
// which the std::string keeps.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Concatenates count copies of piece; reserving first keeps the 100000-copy inputs below from
// regrowing the buffer, and a count of zero gives an empty string.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// A token list on one line, tokens separated by blanks:
//   Number          "num:" + value.to_string()            (scale kept: '1,000' is num:1.000)
//   NumberWithUnit  "unit:" + value.to_string() + unit text  ('$5' is unit:5$)
//   Identifier      "ident:" + name
//   one-character   the character itself: + - * / % = ( )
//   EndOfInput      "end"
std::string print_tokens(const TokenList& tokens) {
  std::string out;
  for (const Token& token : tokens) {
    // The blank goes before every token but the first, so the line has no leading or trailing
    // blank.
    if (!out.empty()) out += ' ';
    switch (token.kind) {
      case Token::Kind::Number:
        out += "num:" + token.value.to_string();
        break;
      case Token::Kind::NumberWithUnit:
        // The unit text always follows the value, so a currency sign typed before the number still
        // prints after it: "$5" and "5$" both read unit:5$.
        out += "unit:" + token.value.to_string() + std::string(token.text);
        break;
      case Token::Kind::Identifier:
        out += "ident:" + std::string(token.text);
        break;
      case Token::Kind::Plus:
        out += '+';
        break;
      case Token::Kind::Minus:
        out += '-';
        break;
      case Token::Kind::Star:
        out += '*';
        break;
      case Token::Kind::Slash:
        out += '/';
        break;
      case Token::Kind::Percent:
        out += '%';
        break;
      case Token::Kind::Equals:
        out += '=';
        break;
      case Token::Kind::LeftParen:
        out += '(';
        break;
      case Token::Kind::RightParen:
        out += ')';
        break;
      case Token::Kind::EndOfInput:
        out += "end";
        break;
    }
  }
  return out;
}

// On failure the whole token list is replaced by the single error text, so an expected string is
// either a full token line ending in "end" or one error.
std::string tokenize_text(std::string_view text) {
  const std::expected<TokenList, ParseError> tokens = Tokenizer(text).tokenize();
  return tokens ? print_tokens(*tokens) : error_text(tokens.error());
}

// Gives the operator word print_expression writes after "(" for a binary node; Modulo, PercentOf
// and Convert print as words so they cannot be mistaken for the one-character tokens.
const char* op_name(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add:
      return "+";
    case BinaryOp::Subtract:
      return "-";
    case BinaryOp::Multiply:
      return "*";
    case BinaryOp::Divide:
      return "/";
    case BinaryOp::Modulo:
      return "mod";
    case BinaryOp::PercentOf:
      return "as%";
    case BinaryOp::Convert:
      return "in";
  }
  return "?";
}

// The postfix vector rebuilt as a prefix tree with a stack of strings:
// "(+ L R)", "(neg X)", "(% X)", "(call NAME ARG)", "(in L TARGET)", a
// quantity as "5[kg]". "malformed" when the operand counts do not add up to
// exactly one root.
std::string print_expression(const types::Expression& expression) {
  // Each entry is the rendered text of one finished subtree; postfix order guarantees an
  // operator's operands are on top when it is reached.
  std::vector<std::string> stack;
  // Reports an empty stack instead of popping it, so a postfix vector with too few operands ends
  // in "malformed" rather than undefined behaviour.
  const auto pop = [&stack](std::string& out) {
    if (stack.empty()) return false;
    out = std::move(stack.back());
    stack.pop_back();
    return true;
  };
  for (const types::ExpressionNode& node : expression.postfix) {
    std::string operand;
    switch (node.kind) {
      case NodeKind::Number:
        stack.push_back(node.value.to_string());
        break;
      case NodeKind::Quantity:
        stack.push_back(node.value.to_string() + "[" + std::string(node.text) + "]");
        break;
      case NodeKind::Variable:
        stack.push_back(std::string(node.text));
        break;
      // A call takes exactly one argument off the stack, matching the grammar's single full
      // expression inside the parentheses.
      case NodeKind::FunctionCall:
        if (!pop(operand)) return "malformed";
        stack.push_back("(call " + std::string(node.text) + " " + operand + ")");
        break;
      case NodeKind::Negate:
        if (!pop(operand)) return "malformed";
        stack.push_back("(neg " + operand + ")");
        break;
      case NodeKind::Percent:
        if (!pop(operand)) return "malformed";
        stack.push_back("(% " + operand + ")");
        break;
      // The right operand is on top, so it is popped first and the left one second. Example: "1 -
      // 2" is postfix 1 2 -, giving operand "2", left "1" and "(- 1 2)".
      case NodeKind::Binary: {
        if (!pop(operand)) return "malformed";
        // A conversion has only one operand on the stack; its target unit rides in the node's
        // text, so "5kg in g" (postfix 5[kg], Convert g) prints "(in 5[kg] g)".
        if (node.op == BinaryOp::Convert) {
          stack.push_back("(in " + operand + " " + std::string(node.text) + ")");
          break;
        }
        std::string left;
        if (!pop(left)) return "malformed";
        stack.push_back(std::string("(").append(op_name(node.op)) + " " + left + " " + operand + ")");
        break;
      }
    }
  }
  // Zero entries (an empty postfix) or more than one (operands left unconsumed) both mean the
  // vector does not describe a single tree.
  return stack.size() == 1 ? stack.back() : "malformed";
}

// An assignment prints as "name = tree"; a plain expression prints as the tree alone.
std::string print_statement(const Statement& statement) {
  const std::string tree = print_expression(statement.expression);
  return statement.kind == Statement::Kind::Assignment ? std::string(statement.name) + " = " + tree : tree;
}

// The parse_text counterpart of tokenize_text: the printed statement on success, otherwise the
// error line.
std::string parse_text(std::string_view text) {
  const std::expected<Statement, ParseError> statement = ExpressionParser::parse(text);
  return statement ? print_statement(*statement) : error_text(statement.error());
}

// ---------------------------------------------------------------------------
// Tokenizer

TEST(Tokenizer, TokenLists) {
  // Each case is an input text and the exact line tokenize_text must produce for it.
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", "end"},
      {"+-*/%=()", "+ - * / % = ( ) end"},
      {"x = (1 + 2)", "ident:x = ( num:1 + num:2 ) end"},

      // Numbers: "," is the same decimal point as "."; a second point starts
      // the next number, so a comma never groups thousands.
      {"1,000", "num:1.000 end"},
      {"1,000,000", "num:1.000 num:0.000 end"},
      {"1.2.3", "num:1.2 num:0.3 end"},
      {"1,2.3", "num:1.2 num:0.3 end"},
      {"1..2", "num:1 num:0.2 end"},
      {"1,5 1.5", "num:1.5 num:1.5 end"},
      {",5 .5", "num:0.5 num:0.5 end"},
      {"5. 5,", "num:5 num:5 end"},
      {"5.50", "num:5.50 end"},
      {"007", "num:7 end"},
      {".", "error InvalidNumber: ."},
      {",", "error InvalidNumber: ."},
      {".x", "error InvalidNumber: ."},
      {"1 + ,", "error InvalidNumber: ."},
      // The number limits come from the decimal conversion.
      {kMax, "num:79228162514264337593543950335 end"},
      {"079228162514264337593543950335", "num:79228162514264337593543950335 end"},
      {"79228162514264337593543950335.4", "num:79228162514264337593543950335 end"},
      {"79228162514264337593543950336", "error InvalidNumber: 79228162514264337593543950336"},
      {"79228162514264337593543950335.5", "error InvalidNumber: 79228162514264337593543950335.5"},
      {"79228162514264337593543950335,5", "error InvalidNumber: 79228162514264337593543950335.5"},
      {"0.123456789012345678901234567890", "num:0.1234567890123456789012345679 end"},  // 30 digits, 28 kept
      {"7922816251426433759354395033,55", "num:7922816251426433759354395034 end"},

      // Unit suffix: right after the number, starting with b g k l m or a
      // currency sign, then letters, digits, "_" and currency signs.
      {"5kg", "unit:5kg end"},
      {"2.50kg", "unit:2.50kg end"},
      {"1,5lb", "unit:1.5lb end"},
      {"5kgx 5b 5l 5mod", "unit:5kgx unit:5b unit:5l unit:5mod end"},
      {"5m_2", "unit:5m_2 end"},
      {"5g$€", "unit:5g$€ end"},
      {"5$ 5€ 5£ 5¥", "unit:5$ unit:5€ unit:5£ unit:5¥ end"},
      {"5$$", "unit:5$$ end"},
      {"5KG", "num:5 ident:KG end"},
      {"5x 5e3 2pi", "num:5 ident:x num:5 ident:e3 num:2 ident:pi end"},
      {"5 kg", "num:5 ident:kg end"},
      {"5kg.5", "unit:5kg num:0.5 end"},
      {"5kg%", "unit:5kg % end"},
      {"5kg(", "unit:5kg ( end"},
      {"5kg-1", "unit:5kg - num:1 end"},
      {"5kg.", "error InvalidNumber: ."},
      {"5kgé", "error UnexpectedCharacter: é"},

      // Currency prefix: the sign directly followed by "." or a digit.
      {"$5", "unit:5$ end"},
      {"€5 £5 ¥5", "unit:5€ unit:5£ unit:5¥ end"},
      {"$.5", "unit:0.5$ end"},
      {"$2.50", "unit:2.50$ end"},
      {"€5,5", "unit:5.5€ end"},
      {"$5.5.5", "unit:5.5$ num:0.5 end"},
      {"$5x", "unit:5$ ident:x end"},
      {"$5 kg", "unit:5$ ident:kg end"},
      {"-$5", "- unit:5$ end"},
      {"$5kg", "error InvalidNumber: $"},
      {"$5$", "error InvalidNumber: $"},
      {"$5€", "error InvalidNumber: $"},
      {"€5kg", "error InvalidNumber: €"},
      {"$.", "error InvalidNumber: ."},
      {"$79228162514264337593543950336", "error InvalidNumber: 79228162514264337593543950336"},
      {"$ 5", "error UnexpectedCharacter: $"},
      {"$,5", "error UnexpectedCharacter: $"},
      {"$-5", "error UnexpectedCharacter: $"},
      {"$", "error UnexpectedCharacter: $"},
      {"$$5", "error UnexpectedCharacter: $"},
      {"£x", "error UnexpectedCharacter: £"},
      {"¥\u00A05", "error UnexpectedCharacter: ¥"},
      {"5 €", "error UnexpectedCharacter: €"},
      {"€\xFF", "error UnexpectedCharacter: €"},

      // Identifiers: ASCII letters, digits and "_", not starting with a digit.
      {"_x1 abc_DEF9", "ident:_x1 ident:abc_DEF9 end"},
      {"x2y+y", "ident:x2y + ident:y end"},
      {"of mod in as a OF", "ident:of ident:mod ident:in ident:as ident:a ident:OF end"},
      {"sqrt(4)", "ident:sqrt ( num:4 ) end"},
      {"x.5", "ident:x num:0.5 end"},
      {"xé", "error UnexpectedCharacter: é"},

      // Characters that start no token; the first error ends the whole call.
      {"!", "error UnexpectedCharacter: !"},
      {"?", "error UnexpectedCharacter: ?"},
      {"2^3", "error UnexpectedCharacter: ^"},
      {"&", "error UnexpectedCharacter: &"},
      {"#", "error UnexpectedCharacter: #"},
      {"@", "error UnexpectedCharacter: @"},
      {"~", "error UnexpectedCharacter: ~"},
      {"\\", "error UnexpectedCharacter: \\"},
      {"'", "error UnexpectedCharacter: '"},
      {"\"", "error UnexpectedCharacter: \""},
      {"a;b", "error UnexpectedCharacter: ;"},
      {"[1]", "error UnexpectedCharacter: ["},
      {"x²", "error UnexpectedCharacter: ²"},
      {"é", "error UnexpectedCharacter: é"},
      {"1 + \U0001F600", "error UnexpectedCharacter: \U0001F600"},
      {"1\0"sv, "error UnexpectedCharacter: \0"sv},
      {"x ? (", "error UnexpectedCharacter: ?"},
      {"5 5 !", "error UnexpectedCharacter: !"},
      {"$5kg ?", "error InvalidNumber: $"},
      {"? $5kg", "error UnexpectedCharacter: ?"},

      // Malformed UTF-8 reads as U+FFFD.
      {"\xFF", "error UnexpectedCharacter: \uFFFD"},
      {"1 \x80", "error UnexpectedCharacter: \uFFFD"},
      {"5\xE2\x82", "error UnexpectedCharacter: \uFFFD"},  // a cut-off "€" is no unit suffix
      {"\xE2\x82 5", "error UnexpectedCharacter: \uFFFD"},
      {"\xC0\xAF", "error UnexpectedCharacter: \uFFFD"},          // overlong "/"
      {"\xED\xA0\x80", "error UnexpectedCharacter: \uFFFD"},      // a surrogate
      {"\xF4\x90\x80\x80", "error UnexpectedCharacter: \uFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    // The trace is built from the full string_view, so inputs holding a NUL byte, such as "1\0",
    // are shown whole rather than cut at the NUL.
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(tokenize_text(c.text), c.expected);
  }
}

// Each code point in the set must separate tokens exactly as a blank does, and every code point in
// the second list must be rejected as an unexpected character.
TEST(Tokenizer, WhiteSpaceIsExactlyTheUnicodeWhiteSpaceSet) {
  // The list is the Unicode White_Space set, covering ASCII controls, NEL, no-break and
  // ideographic spaces, the U+2000 block and the line and paragraph separators.
  const char32_t white[] = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
  };
  for (char32_t c : white) {
    // The trace shows the numeric value, since most of these characters print as nothing visible.
    SCOPED_TRACE(static_cast<unsigned>(c));
    // Placing the space before, between and after every token checks leading, separating and
    // trailing white space in one input; between "5" and "kg" it must also stop the unit suffix.
    const std::string ws = utf8(c);
    // Also between a number and its would-be suffix: white space ends the number.
    EXPECT_EQ(tokenize_text(ws + "x" + ws + "5" + ws + "kg" + ws), "ident:x num:5 ident:kg end");
  }
  // Characters that other white-space tables include, or that look blank.
  const char32_t not_white[] = {0x00, 0x08, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F, 0x80, 0x180E, 0x200B, 0x2060, 0xFEFF};
  for (char32_t c : not_white) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    // The input is joined as std::string, so utf8(0x00) contributes a real NUL byte to the text;
    // the expected message is the same character the error reports.
    EXPECT_EQ(tokenize_text("x " + utf8(c) + " 1"), "error UnexpectedCharacter: " + utf8(c));
  }
}

// display_value is the text a token shows in error messages, with trailing fraction zeros dropped,
// a unit after the number and a fixed phrase for end of input.
TEST(Tokenizer, DisplayValue) {
  struct Case {
    std::string_view text;  // its first token is shown
    std::string_view expected;
  };
  // Each case shows the display text of the first token only; empty input yields just the end
  // token, hence "end of input".
  const Case cases[] = {
      {"2.50kg", "2.5kg"},
      {"$2.50", "2.5$"},
      {"€0.00", "0€"},
      {"5kgx", "5kgx"},
      {"100", "100"},  // only fraction zeros go
      {"100.0", "100"},
      {"0.000", "0"},
      {"007.10", "7.1"},
      {"1,50", "1.5"},
      {"0.0000000000000000000000000001", "0.0000000000000000000000000001"},  // no exponent
      {"79228162514264337593543950335.4", kMax},
      {"kg", "kg"},
      {"+", "+"},
      {"-", "-"},
      {"*", "*"},
      {"/", "/"},
      {"%", "%"},
      {"=", "="},
      {"(", "("},
      {")", ")"},
      {"", "end of input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::expected<TokenList, ParseError> tokens = Tokenizer(c.text).tokenize();
    // The streamed message is evaluated only when the assertion fails, so tokens.error() is called
    // only when there is an error to read.
    ASSERT_TRUE(tokens.has_value()) << tokens.error().fmt();
    // A successful token list always ends with the end token, so front() is safe once this holds.
    ASSERT_FALSE(tokens->empty());
    EXPECT_EQ(Token::display_value(tokens->front()), c.expected);
  }
  // Built by hand: the value is normalised at display time, not by the tokenizer.
  EXPECT_EQ(Token::display_value(Token{Token::Kind::NumberWithUnit, dec("2.50"), "kg"}), "2.5kg");
  // A hand-built token with value 0.0 and an empty text still displays as "0", the same as the
  // tokenizer's "0.000" case.
  EXPECT_EQ(Token::display_value(Token{Token::Kind::Number, dec("0.0"), ""}), "0");
}

// ---------------------------------------------------------------------------
// Parser

TEST(Parser, Successes) {
  // Each case is an input and its printed statement; numbers keep the scale they were typed with,
  // so "5.50" stays 5.50 in the tree.
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      // Precedence and left associativity.
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"1 * 2 + 3", "(+ (* 1 2) 3)"},
      {"1 - 2 - 3", "(- (- 1 2) 3)"},
      {"1 - 2 + 3", "(+ (- 1 2) 3)"},
      {"8 / 4 / 2", "(/ (/ 8 4) 2)"},
      {"8 / 4 * 2", "(* (/ 8 4) 2)"},
      {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
      {"((5))", "5"},
      {"2 * 3 mod 4", "(mod (* 2 3) 4)"},
      {"2 mod 3 * 4", "(* (mod 2 3) 4)"},
      {"1 + 10 mod 3", "(+ 1 (mod 10 3))"},
      {"1+2", "(+ 1 2)"},
      {"  1\u00A0+\u30002\t", "(+ 1 2)"},

      // Unary minus binds tighter than the binary operators, looser than "%".
      {"-2 * 3", "(* (neg 2) 3)"},
      {"2 * -3", "(* 2 (neg 3))"},
      {"2 - -3", "(- 2 (neg 3))"},
      {"-x", "(neg x)"},
      {"-(1 + 2)", "(neg (+ 1 2))"},
      {"--5", "(neg (neg 5))"},
      {"-5%", "(neg (% 5))"},
      {"(-5)%", "(% (neg 5))"},
      {"5%%", "(% (% 5))"},
      {"5 %", "(% 5)"},
      {"x%", "(% x)"},
      {"5kg%", "(% 5[kg])"},
      {"2 * 5%", "(* 2 (% 5))"},
      {"100 - 10%", "(- 100 (% 10))"},

      // Operator words after a complete operand.
      {"10% of 50", "(* (% 10) 50)"},
      {"20% of 50kg", "(* (% 20) 50[kg])"},
      {"1 of 2 of 3", "(* (* 1 2) 3)"},
      {"1 + 2 of 3", "(+ 1 (* 2 3))"},
      {"2 of(3)", "(* 2 3)"},
      {"10 mod 3", "(mod 10 3)"},
      {"5kg in g", "(in 5[kg] g)"},
      {"5kg + 3lb in g", "(+ 5[kg] (in 3[lb] g))"},
      {"1km * 2 in m", "(in (* 1[km] 2) m)"},
      {"5kg in g in lb", "(in (in 5[kg] g) lb)"},
      {"5kg in g * 2", "(* (in 5[kg] g) 2)"},
      {"-5kg in g", "(in (neg 5[kg]) g)"},
      {"5 in foo", "(in 5 foo)"},
      {"5kg in in", "(in 5[kg] in)"},
      {"50 as % of 200", "(as% 50 200)"},
      {"50 as a % of 200", "(as% 50 200)"},
      {"a as % of b + c", "(+ (as% a b) c)"},
      {"a as % of b * c", "(as% a (* b c))"},
      {"a + b as % of c", "(as% (+ a b) c)"},
      {"a as % of b as % of c", "(as% (as% a b) c)"},
      {"a as a % of a", "(as% a a)"},
      {"5kg as % of 10", "(as% 5[kg] 10)"},

      // Elsewhere the words are ordinary names.
      {"as", "as"},
      {"of", "of"},
      {"mod", "mod"},
      {"in", "in"},
      {"a", "a"},
      {"in = 5", "in = 5"},
      {"as = of", "as = of"},
      {"as + mod", "(+ as mod)"},
      {"of of of", "(* of of)"},
      {"mod mod mod", "(mod mod mod)"},
      {"in in m", "(in in m)"},
      {"as as % of as", "(as% as as)"},
      {"-of", "(neg of)"},
      {"of(2)", "(call of 2)"},
      {"OF", "OF"},
      {"Mod(1)", "(call Mod 1)"},

      // Statements.
      {"x", "x"},
      {"x = 5", "x = 5"},
      {"x=y+1", "x = (+ y 1)"},
      {"pi = 3", "pi = 3"},
      {"_t1 = -5%", "_t1 = (neg (% 5))"},

      // Function calls take one full expression.
      {"sqrt(16)", "(call sqrt 16)"},
      {"sqrt (16)", "(call sqrt 16)"},
      {"max(1,2)", "(call max 1.2)"},
      {"round(2.5kg) + 1", "(+ (call round 2.5[kg]) 1)"},
      {"f(g(x))", "(call f (call g x))"},
      {"sqrt(4)%", "(% (call sqrt 4))"},
      {"-abs(1 + 2)", "(neg (call abs (+ 1 2)))"},

      // Numbers and quantities exactly as read; unit texts as typed.
      {"5.50", "5.50"},
      {"1,000", "1.000"},
      {"1,5 + 1.5", "(+ 1.5 1.5)"},
      {".5 + ,5", "(+ 0.5 0.5)"},
      {"5. + 5,", "(+ 5 5)"},
      {"$5", "5[$]"},
      {"5$", "5[$]"},
      {"€2.50", "2.50[€]"},
      {"$.5", "0.5[$]"},
      {"-$5", "(neg 5[$])"},
      {"5kgx", "5[kgx]"},
      {"5mod", "5[mod]"},
      {"5b", "5[b]"},
  };
  // A failing case is reported through parse_text's output, so a parse error shows its kind and
  // message in place of the expected tree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_text(c.text), c.expected);
  }
}

TEST(Parser, StatementKindAndName) {
  // Beyond the printed form, the statement must carry its kind and the assigned name as fields.
  const std::expected<Statement, ParseError> assignment = ExpressionParser::parse("total = 5");
  ASSERT_TRUE(assignment.has_value());
  EXPECT_EQ(assignment->kind, Statement::Kind::Assignment);
  EXPECT_EQ(assignment->name, "total");

  const std::expected<Statement, ParseError> expression = ExpressionParser::parse("total + 5");
  ASSERT_TRUE(expression.has_value());
  // Without an "=" after a leading name the statement is an expression, even when it starts with a
  // name.
  EXPECT_EQ(expression->kind, Statement::Kind::Expression);
}

TEST(Parser, Failures) {
  // Each case names the expected error kind and message separately, so a right message under a
  // wrong kind is still caught.
  struct Case {
    std::string_view text;
    Kind kind;
    std::string_view message;
  };
  // The fixed messages of the errors that carry no token text; kEnd is the display text of the end
  // token, used when the offending token is the end of input.
  constexpr std::string_view kExpected = "Expected an expression";
  constexpr std::string_view kMissing = "Missing )";
  constexpr std::string_view kEnd = "end of input";
  using enum types::ParseError::Kind;
  // UnexpectedToken messages are the offending token's display text, so "5 1.50" reports "1.5" and
  // "5 $2.50" reports "2.5$".
  const Case cases[] = {
      // Nothing to parse.
      {"", ExpectedExpression, kExpected},
      {"   ", ExpectedExpression, kExpected},
      {"\u3000\t\u00A0", ExpectedExpression, kExpected},

      // White space ends a number before its suffix.
      {"5 kg", UnexpectedToken, "kg"},

      // Currency signs.
      {"$5kg", InvalidNumber, "$"},
      {"$5$", InvalidNumber, "$"},
      {"$ 5", UnexpectedCharacter, "$"},
      {"$,5", UnexpectedCharacter, "$"},
      {"$-5", UnexpectedCharacter, "$"},
      {"5 €", UnexpectedCharacter, "€"},
      {"$", UnexpectedCharacter, "$"},
      {"1 + $5kg", InvalidNumber, "$"},

      // Number texts.
      {"1,000,000", UnexpectedToken, "0"},
      {"1.2.3", UnexpectedToken, "0.3"},
      {".", InvalidNumber, "."},
      {",", InvalidNumber, "."},
      {"79228162514264337593543950336", InvalidNumber, "79228162514264337593543950336"},
      {"79228162514264337593543950335.5", InvalidNumber, "79228162514264337593543950335.5"},
      {"5e3", UnexpectedToken, "e3"},
      {"2pi", UnexpectedToken, "pi"},
      {"5KG", UnexpectedToken, "KG"},

      // "%" is postfix only.
      {"5 % 3", UnexpectedToken, "3"},
      {"%5", UnexpectedToken, "%"},
      {"5 * %", UnexpectedToken, "%"},

      // Parentheses.
      {"2(3)", UnexpectedToken, "("},
      {"(5))", UnexpectedToken, ")"},
      {"()", UnexpectedToken, ")"},
      {"sqrt()", UnexpectedToken, ")"},
      {")", UnexpectedToken, ")"},
      {"(5", MissingClosingParen, kMissing},
      {"((5)", MissingClosingParen, kMissing},
      {"(5 6)", MissingClosingParen, kMissing},
      {"sqrt(4", MissingClosingParen, kMissing},
      {"sqrt(4 5)", MissingClosingParen, kMissing},
      {"sqrt(1, 2)", MissingClosingParen, kMissing},  // 1, then 2
      {"(", ExpectedExpression, kExpected},
      {"sqrt(", ExpectedExpression, kExpected},
      {"(5 +", ExpectedExpression, kExpected},
      {"5 + (", ExpectedExpression, kExpected},

      // Assignments.
      {"x=", ExpectedExpression, kExpected},
      {"x = ", ExpectedExpression, kExpected},
      {"=5", UnexpectedToken, "="},
      {"5 = 3", UnexpectedToken, "="},
      {"5 =", UnexpectedToken, "="},
      {"x = y = 3", UnexpectedToken, "="},
      {"x == 5", UnexpectedToken, "="},
      {"(x) = 5", UnexpectedToken, "="},
      {"f(x) = 3", UnexpectedToken, "="},

      // A missing operand at the end of the line, after every operator.
      {"5 +", ExpectedExpression, kExpected},
      {"5 -", ExpectedExpression, kExpected},
      {"-", ExpectedExpression, kExpected},
      {"- -", ExpectedExpression, kExpected},
      {"5 *", ExpectedExpression, kExpected},
      {"5 /", ExpectedExpression, kExpected},
      {"5 of", ExpectedExpression, kExpected},
      {"5 mod", ExpectedExpression, kExpected},
      {"5 as % of", ExpectedExpression, kExpected},
      {"5 as a % of", ExpectedExpression, kExpected},

      // A token where an operand is needed; there is no unary plus.
      {"+5", UnexpectedToken, "+"},
      {"5 * * 3", UnexpectedToken, "*"},
      {"5 + )", UnexpectedToken, ")"},
      {"5 / =", UnexpectedToken, "="},
      {"5 as % of )", UnexpectedToken, ")"},

      // "in" needs a name after it.
      {"5 in", UnexpectedToken, kEnd},
      {"5kg in 3", UnexpectedToken, "3"},
      {"5 in +", UnexpectedToken, "+"},
      {"5 in (m)", UnexpectedToken, "("},
      {"5 in 5kg", UnexpectedToken, "5kg"},
      {"5kg in g kg", UnexpectedToken, "kg"},
      {"$5 in €", UnexpectedCharacter, "€"},

      // The percent-of phrase.
      {"5 as", UnexpectedToken, kEnd},
      {"5 as a", UnexpectedToken, kEnd},
      {"5 as %", UnexpectedToken, kEnd},
      {"5 as of 3", UnexpectedToken, "of"},
      {"5 as % 3", UnexpectedToken, "3"},
      {"5 as a of 3", UnexpectedToken, "of"},
      {"5 as a a % of 3", UnexpectedToken, "a"},
      {"x as percent of y", UnexpectedToken, "percent"},

      // Operator words are case-sensitive and suffixes swallow them.
      {"10% OF 50", UnexpectedToken, "OF"},
      {"5mod 3", UnexpectedToken, "3"},
      {"of 5", UnexpectedToken, "5"},

      // Tokens left over, shown by their display text.
      {"5 5", UnexpectedToken, "5"},
      {"5 1.50", UnexpectedToken, "1.5"},
      {"5 5kg", UnexpectedToken, "5kg"},
      {"5 $2.50", UnexpectedToken, "2.5$"},
      {"5 €2.50", UnexpectedToken, "2.5€"},
      {"5 $0.00", UnexpectedToken, "0$"},
      {"5 2.50kg", UnexpectedToken, "2.5kg"},
      {"5 5kgx", UnexpectedToken, "5kgx"},
      {"5 0.50", UnexpectedToken, "0.5"},
      {"5 0.000", UnexpectedToken, "0"},
      {"5 100", UnexpectedToken, "100"},
      {"5 1,000", UnexpectedToken, "1"},
      {"5 x", UnexpectedToken, "x"},
      {"x y", UnexpectedToken, "y"},

      // A tokenizer error anywhere wins over any grammar error.
      {"x ? (", UnexpectedCharacter, "?"},
      {"(5 ?", UnexpectedCharacter, "?"},
      {"5 5 !", UnexpectedCharacter, "!"},
      {"x²", UnexpectedCharacter, "²"},
      {"é", UnexpectedCharacter, "é"},
      {"1 \x1F", UnexpectedCharacter, "\x1F"},
      {"1 + \xFF", UnexpectedCharacter, "\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::expected<Statement, ParseError> statement = ExpressionParser::parse(c.text);
    // A text that parses at all is a failure here; the printed tree goes into the report and the
    // loop goes on, so later cases still run.
    if (statement) {
      ADD_FAILURE() << "parsed as " << print_statement(*statement);
      continue;
    }
    // On a kind mismatch the whole error line is streamed, showing the message that came with the
    // wrong kind.
    EXPECT_EQ(statement.error().kind(), c.kind) << error_text(statement.error());
    EXPECT_EQ(statement.error().fmt(), c.message);
  }
}

TEST(ParseError, Messages) {
  // Errors without a token carry fixed texts, while the ones built from a token or character
  // render that text verbatim.
  EXPECT_EQ(ParseError::expected_expression().fmt(), "Expected an expression");
  EXPECT_EQ(ParseError::missing_closing_paren().fmt(), "Missing )");
  EXPECT_EQ(ParseError::too_deeply_nested().fmt(), "Too deeply nested");
  EXPECT_EQ(ParseError::unexpected_token("end of input").fmt(), "end of input");
  EXPECT_EQ(ParseError::invalid_number("1.5").fmt(), "1.5");
  EXPECT_EQ(ParseError::unexpected_character(U'€').fmt(), "€");
  // text() returns the raw UTF-8 bytes of the stored code point, which fmt() shows as the
  // character itself.
  EXPECT_EQ(ParseError::unexpected_character(U'€').text(), "\xE2\x82\xAC");
  // A code point above U+FFFF is encoded with four bytes, so supplementary-plane characters also
  // round-trip.
  EXPECT_EQ(ParseError::unexpected_character(0x1F600).fmt(), "\U0001F600");
}

// ---------------------------------------------------------------------------
// Nesting depth and long lines

struct Nest {
  // The generated input, built by nested().
  std::string text;
  std::size_t nodes;  // postfix length of the parsed tree
};

// `levels` openers taken in turn from `openers` around a 1, every
// parenthesis closed again.
Nest nested(std::size_t levels, const std::vector<std::string_view>& openers) {
  // The count starts at 1 for the innermost "1", which is always a Number node.
  Nest nest{{}, 1};
  // Counts the openers that end with "(", each needing one ")" after the 1.
  std::size_t closers = 0;
  for (std::size_t i = 0; i < levels; ++i) {
    // Openers are used cyclically, so a list like {"(", "-", "f("} repeats in that order; the list
    // must not be empty, since i % 0 is undefined.
    const std::string_view opener = openers[i % openers.size()];
    nest.text += opener;
    // "(", "f(" and "-(" all end with "(" and get a closer; a bare "-" does not. Example: levels 2
    // with {"(", "-"} gives "(-1)" with 2 nodes.
    if (opener.ends_with('(')) ++closers;
    // "(" adds no node; "-" and "f(" each add one; "-(" adds one.
    if (opener != "(") ++nest.nodes;
  }
  // The closers all follow the 1, so every group stays open around the innermost operand.
  nest.text += "1";
  nest.text += std::string(closers, ')');
  return nest;
}

// Parentheses, unary minus and calls must share one depth counter: max_nesting_depth of any mix
// parses, and one more fails.
TEST(ParserNesting, EveryKindOfNestingCountsTowardTheSameLimit) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> openers;
  };
  const Case cases[] = {
      {"parentheses", {"("}},          {"unary minus", {"-"}},
      {"function calls", {"f("}},      {"minus and parenthesis", {"-("}},
      {"all three", {"(", "-", "f("}}, {"call and minus", {"f(", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "-(" opens two levels per opener.
    const std::size_t per_opener = c.openers.front() == "-(" ? 2 : 1;
    // For "-(" this is 256 / 2 = 128 openers, i.e. 256 levels; for every other list, 256 openers.
    const Nest deepest = nested(parser::max_nesting_depth / per_opener, c.openers);
    const std::expected<Statement, ParseError> ok = ExpressionParser::parse(deepest.text);
    ASSERT_TRUE(ok.has_value()) << error_text(ok.error());
    // The postfix length checks that grouping parentheses add no node while each minus and call
    // adds one, e.g. 256 "f(" openers give 257 nodes.
    EXPECT_EQ(ok->expression.postfix.size(), deepest.nodes);
    // A parse that only reaches the right length could still be mis-ordered; rebuilding the tree
    // checks that it has exactly one root.
    EXPECT_NE(print_expression(ok->expression), "malformed");

    // One more opener is 257 levels, or 129 "-(" openers, 258 levels; both must fail with the
    // depth error, not a crash.
    const Nest too_deep = nested(parser::max_nesting_depth / per_opener + 1, c.openers);
    EXPECT_EQ(parse_text(too_deep.text), "error TooDeeplyNested: Too deeply nested");
  }
  // Pins the limit so that the literal 128, 256 and 257 used in these tests stay in step with it.
  EXPECT_EQ(parser::max_nesting_depth, 256u);
  // One level past the limit by mixing: 128 "-(" pairs plus one more "-".
  EXPECT_EQ(parse_text("-" + nested(128, {"-("}).text), "error TooDeeplyNested: Too deeply nested");
  // An assignment prefix does not reset the count: the right-hand side alone still reaches 257
  // levels.
  EXPECT_EQ(parse_text("x = " + nested(257, {"("}).text), "error TooDeeplyNested: Too deeply nested");
}

// The depth must fall back as groups close, so many shallow groups before a deep one do not add up
// toward the limit.
TEST(ParserNesting, DepthIsCurrentNotCumulative) {
  // A thousand shallow groups side by side, then the deepest allowed nest.
  const std::string siblings = repeat("(1) + -1 + f(1) + ", 1000);
  // After 1000 sibling groups the full 256-level nest must still parse.
  const std::string deepest = siblings + nested(256, {"(", "-", "f("}).text;
  const std::expected<Statement, ParseError> ok = ExpressionParser::parse(deepest);
  EXPECT_TRUE(ok.has_value()) << error_text(ok.error());
  EXPECT_EQ(parse_text(siblings + nested(257, {"(", "-", "f("}).text), "error TooDeeplyNested: Too deeply nested");
}

// At the limit the parser must still reach its ordinary errors, and above it the depth error must
// be reported even for 100000 openers without recursing that deep.
TEST(ParserNesting, ErrorsAtTheLimit) {
  struct Case {
    std::string text;
    std::string_view expected;
  };
  // The same opener repeated 256 times is legal depth, so the error is about the missing operand
  // or ")"; from 257 on, the depth error replaces it.
  const Case cases[] = {
      // At the limit the ordinary errors still come first...
      {repeat("(", 256), "error ExpectedExpression: Expected an expression"},
      {repeat("(", 256) + "1", "error MissingClosingParen: Missing )"},
      {repeat("-", 256), "error ExpectedExpression: Expected an expression"},
      {repeat("f(", 256), "error ExpectedExpression: Expected an expression"},
      // ...one level further the depth is reported, without the stack overflowing.
      {repeat("(", 257), "error TooDeeplyNested: Too deeply nested"},
      {repeat("-", 257), "error TooDeeplyNested: Too deeply nested"},
      {repeat("(", 100000), "error TooDeeplyNested: Too deeply nested"},
      {repeat("-", 100000), "error TooDeeplyNested: Too deeply nested"},
      {repeat("f(", 100000), "error TooDeeplyNested: Too deeply nested"},
      {repeat("-(", 100000), "error TooDeeplyNested: Too deeply nested"},
      {repeat("(", 100000) + "1" + repeat(")", 100000), "error TooDeeplyNested: Too deeply nested"},
      // A tokenizer error anywhere still wins.
      {repeat("(", 300) + "?", "error UnexpectedCharacter: ?"},
      {repeat("-", 100000) + "\xFF", "error UnexpectedCharacter: \uFFFD"},
      {repeat("(", 100000) + "$5kg", "error InvalidNumber: $"},
  };
  for (const Case& c : cases) {
    // Inputs here run to about 200000 bytes, so the trace shows only the first 20 and the size.
    SCOPED_TRACE(c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) + " bytes)");
    EXPECT_EQ(parse_text(c.text), c.expected);
  }
}

TEST(ParserLongLines, FlatChainsHaveNoDepthLimit) {
  // Large enough that a parser recursing once per operator, instead of once per nesting level,
  // would likely exhaust the stack.
  constexpr std::size_t n = 100000;

  // 1+1+...+1, left-associative: 1 1 + 1 + 1 + ...
  std::string sum = "1";
  // n ones joined by n - 1 plus signs.
  for (std::size_t i = 1; i < n; ++i) sum += "+1";
  const std::expected<Statement, ParseError> chain = ExpressionParser::parse(sum);
  ASSERT_TRUE(chain.has_value()) << error_text(chain.error());
  const auto& postfix = chain->expression.postfix;
  // n Number nodes and n - 1 Add nodes; left associativity puts each Add right after the operand
  // it consumes.
  ASSERT_EQ(postfix.size(), 2 * n - 1);
  EXPECT_EQ(postfix[0].kind, NodeKind::Number);
  for (std::size_t i = 1; i < postfix.size(); ++i) {
    // After the first two numbers the vector alternates, so odd indices hold numbers and even
    // indices from 2 on hold Add nodes.
    const bool operand = i % 2 == 1;
    if (operand ? postfix[i].kind != NodeKind::Number
                : postfix[i].kind != NodeKind::Binary || postfix[i].op != BinaryOp::Add) {
      // Stops at the first mismatch so a broken chain reports one failure, not tens of thousands.
      ADD_FAILURE() << "unexpected node at " << i;
      break;
    }
  }

  // 5%%%...%: one Percent node per sign.
  const std::string percent_signs = "5" + std::string(n, '%');
  const std::expected<Statement, ParseError> percents = ExpressionParser::parse(percent_signs);
  ASSERT_TRUE(percents.has_value()) << error_text(percents.error());
  // One Number plus n Percent nodes.
  ASSERT_EQ(percents->expression.postfix.size(), n + 1);
  EXPECT_EQ(percents->expression.postfix[0].kind, NodeKind::Number);
  std::size_t percent_nodes = 0;
  // The bool comparison adds 1 for each Percent node and 0 otherwise.
  for (const auto& node : percents->expression.postfix) percent_nodes += node.kind == NodeKind::Percent;
  EXPECT_EQ(percent_nodes, n);

  // 5kg in g in g ...: conversions chain at the term level.
  const std::string conversion_chain = "5kg" + repeat(" in g", n);
  const std::expected<Statement, ParseError> conversions = ExpressionParser::parse(conversion_chain);
  ASSERT_TRUE(conversions.has_value()) << error_text(conversions.error());
  // One Quantity node plus n Convert nodes, each with a single operand and its target in the node
  // text.
  ASSERT_EQ(conversions->expression.postfix.size(), n + 1);
  // The last postfix node is the outermost conversion, so it must be a Convert whose target text
  // is "g".
  EXPECT_EQ(conversions->expression.postfix.back().op, BinaryOp::Convert);
  EXPECT_EQ(conversions->expression.postfix.back().text, "g");
}

}  // namespace
}  // namespace notebook
