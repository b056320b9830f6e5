#pragma once

// One line's code text to a Statement: a tokenizer, then recursive descent
// over the token list.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/decimal.h"
#include "notebook/types/errors.h"
#include "notebook/types/syntax.h"

namespace notebook::parser {

using types::Expression;
using types::ParseError;
using types::Statement;

// Parentheses, function calls and unary minus together may nest this deep.
inline constexpr unsigned max_nesting_depth = 256;

struct Token {
  enum class Kind : std::uint8_t {
    Number,
    NumberWithUnit,
    Identifier,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Equals,
    LeftParen,
    RightParen,
    EndOfInput,
  };

  Kind kind;
  Decimal value;          // Number and NumberWithUnit
  std::string_view text;  // the unit text (NumberWithUnit) or the name (Identifier), within the line's text

  // The token as an error message shows it: numbers normalised, a unit
  // directly after its number, "end of input" for the end.
  static std::string display_value(const Token& token);
};

using TokenList = std::vector<Token>;

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // The whole text, ending with exactly one EndOfInput, or the first error.
  // The tokens refer to the text, which must outlive them.
  std::expected<TokenList, ParseError> tokenize();
  // The same into `tokens`, whose content it replaces and whose memory it reuses.
  std::expected<void, ParseError> tokenize(TokenList& tokens);

 private:
  // A number at the pending character, with its optional unit suffix,
  // appended to `tokens` where it is built: a token returned by value and
  // copied in stalls on its freshly written fields.
  std::expected<void, ParseError> tokenize_number(TokenList& tokens);
  std::expected<void, ParseError> tokenize_currency(char32_t sign, std::size_t sign_length, TokenList& tokens);

  // The pending character and its length in bytes.
  char32_t peek(std::size_t& length) const;

  std::string_view text_;
  std::size_t position_ = 0;  // byte offset of the pending character
};

class ExpressionParser {
 public:
  // The statement of one line's code, or the first error met. Its names and
  // unit texts are views into `text`, which must outlive it.
  static std::expected<Statement, ParseError> parse(std::string_view text);
  // The same into `statement`, with `tokens` for the tokens: both keep their
  // memory from line to line, so that a pass over many lines allocates for
  // the first ones only. On an error `statement` is left unspecified.
  static std::expected<void, ParseError> parse(std::string_view text, TokenList& tokens, Statement& statement);

 private:
  using Parsed = std::expected<void, ParseError>;

  ExpressionParser(const TokenList& tokens, Expression& out) : tokens_(tokens), out_(out) {}

  // Each appends the nodes of what it read to `out_`, in postfix order.
  Parsed parse_expression();
  Parsed parse_term();
  Parsed parse_factor();
  Parsed parse_primary();
  Parsed parse_percent_of();

  const Token& current() const { return tokens_[position_]; }
  bool at_identifier(std::string_view word) const;
  const Token& advance();
  bool match_token(Token::Kind kind);
  Parsed enter_nesting();
  void emit(types::NodeKind kind, std::string_view text = {}, Decimal value = {});
  void emit_binary(types::BinaryOp op, std::string_view text = {});

  const TokenList& tokens_;
  std::size_t position_ = 0;
  unsigned depth_ = 0;
  Expression& out_;
};

}  // namespace notebook::parser
