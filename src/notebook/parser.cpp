/*
 * Turns one notebook line into a statement whose expression is a list of nodes in postfix order.
 * The Tokenizer walks the UTF-8 text and produces identifiers, numbers (with a unit suffix or a
 * leading currency sign), one-character signs, and a closing EndOfInput token. ExpressionParser
 * then descends through expression (+, -, "as % of"), term (*, /, of, in, mod), factor (unary
 * minus, postfix %) and primary. Each level emits its node after its operands, so "1 + 2 * 3"
 * becomes 1 2 3 * +. An identifier followed by "=" at the start makes the line an assignment. The
 * caller's token list and statement are cleared and refilled, so their memory can serve line after
 * line.
 */
#include "notebook/parser.h"

#include <array>
#include <optional>

#include "base/utf8.h"

namespace notebook::parser {

namespace {

using types::BinaryOp;
using types::NodeKind;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// An identifier starts only with a letter or underscore, so digits are accepted here only after
// the first character.
bool is_name_char(char32_t c) { return is_ascii_letter(c) || is_digit(c) || c == '_'; }

// Names and digits are ASCII, and no byte of a multi-byte character is one
// of them: their runs are read byte by byte, without decoding.
std::size_t skip_bytes(std::string_view text, std::size_t position, bool (*accepts)(char32_t)) {
  while (position < text.size() && accepts(static_cast<unsigned char>(text[position]))) ++position;
  return position;
}

// The currency signs as characters, for a test per character of every line.
constexpr std::array<char32_t, types::currency_signs.size()> currency_characters = [] {
  // Built at compile time; only the first decoded character of each sign's text is kept, and the
  // decoded length is unused.
  std::array<char32_t, types::currency_signs.size()> characters{};
  for (std::size_t i = 0; i < characters.size(); ++i) {
    std::size_t length = 0;
    characters[i] = quorvell::utf8::decode(types::currency_signs[i].text, 0, length);
  }
  return characters;
}();

bool is_currency_sign(char32_t c) {
  for (const char32_t sign : currency_characters) {
    if (c == sign) return true;
  }
  return false;
}

// The characters that may start a unit suffix directly after a number.
bool starts_unit_suffix(char32_t c) {
  // Only a character directly after the digits starts a suffix: "5kg" is one NumberWithUnit, while
  // in "5 kg" the space leaves a Number followed by the Identifier "kg".
  return c == 'b' || c == 'g' || c == 'k' || c == 'l' || c == 'm' || is_currency_sign(c);
}

// The one-character tokens, one row each: the character is also the display text.
struct SignRow {
  char character;
  Token::Kind kind;
};

// display_value searches these rows back by kind to print a sign token.
constexpr std::array<SignRow, 8> signs{{
    {'+', Token::Kind::Plus},
    {'-', Token::Kind::Minus},
    {'*', Token::Kind::Star},
    {'/', Token::Kind::Slash},
    {'%', Token::Kind::Percent},
    {'=', Token::Kind::Equals},
    {'(', Token::Kind::LeftParen},
    {')', Token::Kind::RightParen},
}};

// The rows above by character, for a lookup per character of every line.
constexpr std::array<std::optional<Token::Kind>, 128> sign_by_character = [] {
  // Indexed by ASCII code; sign_token treats every character from 128 up as no sign without
  // reading the table.
  std::array<std::optional<Token::Kind>, 128> table{};
  for (const SignRow& row : signs) table[static_cast<unsigned char>(row.character)] = row.kind;
  return table;
}();

std::optional<Token::Kind> sign_token(char32_t c) {
  return c < sign_by_character.size() ? sign_by_character[c] : std::nullopt;
}

// The operators between operands, one row each: the token that writes it (a
// sign, or a name spelling the word) and the operation it makes.
struct OperatorRow {
  Token::Kind token;
  std::string_view word;  // Identifier only
  BinaryOp op;
};

// Between terms. "as" begins the phrase "as % of" or "as a % of".
constexpr std::array<OperatorRow, 3> term_operators{{
    {Token::Kind::Plus, {}, BinaryOp::Add},
    {Token::Kind::Minus, {}, BinaryOp::Subtract},
    {Token::Kind::Identifier, "as", BinaryOp::PercentOf},
}};

// Between factors. "in" is followed by its target word, not by a factor.
constexpr std::array<OperatorRow, 5> factor_operators{{
    {Token::Kind::Star, {}, BinaryOp::Multiply},
    {Token::Kind::Slash, {}, BinaryOp::Divide},
    {Token::Kind::Identifier, "of", BinaryOp::Multiply},
    {Token::Kind::Identifier, "in", BinaryOp::Convert},
    {Token::Kind::Identifier, "mod", BinaryOp::Modulo},
}};

// The words of the percentage phrase after "as".
constexpr std::string_view percent_phrase_article = "a";
constexpr std::string_view percent_phrase_of = "of";

template <std::size_t Count>
const OperatorRow* operator_at(const Token& token, const std::array<OperatorRow, Count>& rows) {
  // The first row whose token kind matches wins; Identifier rows also need the exact,
  // case-sensitive word. nullptr ends the caller's operator loop.
  for (const OperatorRow& row : rows) {
    if (token.kind == row.token && (row.token != Token::Kind::Identifier || token.text == row.word)) return &row;
  }
  return nullptr;
}

ParseError unexpected(const Token& token) {
  // The flag lets the error tell a line that ended too early from a stray token.
  return ParseError::unexpected_token(Token::display_value(token), token.kind == Token::Kind::EndOfInput);
}

}  // namespace

// Numbers are printed normalized, with any unit or currency text appended. Signs fall through to
// the row search, and any other kind yields an empty string.
std::string Token::display_value(const Token& token) {
  switch (token.kind) {
    case Kind::Number:
      return token.value.normalized().to_string();
    case Kind::NumberWithUnit:
      return token.value.normalized().to_string() + std::string(token.text);
    case Kind::Identifier:
      return std::string(token.text);
    case Kind::EndOfInput:
      return "end of input";
    default:
      break;
  }
  for (const SignRow& row : signs) {
    if (row.kind == token.kind) return std::string(1, row.character);
  }
  return {};
}

char32_t Tokenizer::peek(std::size_t& length) const { return quorvell::utf8::decode(text_, position_, length); }

std::expected<TokenList, ParseError> Tokenizer::tokenize() {
  TokenList tokens;
  if (std::expected<void, ParseError> read = tokenize(tokens); !read) return std::unexpected(std::move(read.error()));
  return tokens;
}

std::expected<void, ParseError> Tokenizer::tokenize(TokenList& tokens) {
  // The estimate is half the bytes plus two: a 10-byte line reserves 7 tokens.
  tokens.clear();
  tokens.reserve(text_.size() / 2 + 2);  // one allocation for typical lines
  for (;;) {
    // Spaces between tokens are the commonest character of all.
    while (position_ < text_.size() && text_[position_] == ' ') ++position_;
    std::size_t length = 0;
    const char32_t c = peek(length);
    if (c == quorvell::utf8::end_of_text) break;
    // Cheapest tests first: most other characters are letters, digits and signs.
    if (is_ascii_letter(c) || c == '_') {
      const std::size_t start = position_;
      // The identifier's text is a view into the line, so the line must outlive the tokens.
      position_ = skip_bytes(text_, position_, is_name_char);
      tokens.push_back({Token::Kind::Identifier, {}, text_.substr(start, position_ - start)});
    } else if (is_digit(c) || c == '.' || c == ',') {
      if (std::expected<void, ParseError> number = tokenize_number(tokens); !number) return number;
    } else if (const std::optional<Token::Kind> kind = sign_token(c)) {
      tokens.push_back({*kind, {}, {}});
      position_ += length;
    } else if (quorvell::utf8::is_white_space(c)) {
      // Unicode white space other than the plain space is skipped here, one decoded character at a
      // time.
      position_ += length;
    } else if (is_currency_sign(c)) {
      if (std::expected<void, ParseError> amount = tokenize_currency(c, length, tokens); !amount) return amount;
    } else {
      return std::unexpected(ParseError::unexpected_character(c));
    }
  }
  // On success EndOfInput is always the last token; the parser relies on it as a sentinel that
  // advance never moves past.
  tokens.push_back({Token::Kind::EndOfInput, {}, {}});
  return {};
}

// Digits, at most one point ('.' or ','), then digits: "3,25" splits into integer "3" and fraction
// "25", and "5." has an empty fraction.
std::expected<void, ParseError> Tokenizer::tokenize_number(TokenList& tokens) {
  std::size_t length = 0;
  const std::size_t start = position_;
  std::size_t digits = 0;
  const auto take_digits = [&] {
    const std::size_t from = position_;
    position_ = skip_bytes(text_, position_, is_digit);
    digits += position_ - from;
  };
  take_digits();
  const std::size_t integer_end = position_;
  const char32_t point = peek(length);
  const bool has_point = point == '.' || point == ',';
  if (has_point) {
    ++position_;
    take_digits();
  }
  // digits counts both sides of the point, so "5." and ".5" pass, while a bare "." or "," fails.
  if (digits == 0) return std::unexpected(ParseError::invalid_number("."));

  const std::string_view integer = text_.substr(start, integer_end - start);
  const std::string_view fraction =
      has_point ? text_.substr(integer_end + 1, position_ - integer_end - 1) : std::string_view{};
  const std::optional<Decimal> value = Decimal::from_digits(integer, fraction);
  if (!value) {
    // A comma is a decimal point, never a thousands separator: the message
    // shows the number with a point.
    std::string shown(text_.substr(start, position_ - start));
    if (has_point) shown[integer_end - start] = '.';
    return std::unexpected(ParseError::invalid_number(std::move(shown)));
  }

  // The token is appended first and then upgraded in place when a suffix follows.
  Token& token = tokens.emplace_back(Token{Token::Kind::Number, *value, {}});
  if (!starts_unit_suffix(peek(length))) return {};
  const std::size_t suffix_start = position_;
  position_ += length;
  // After the first character, the suffix takes letters, digits, underscores and currency signs:
  // "10kg" gives the text "kg".
  for (char32_t c = peek(length); is_name_char(c) || is_currency_sign(c); c = peek(length)) position_ += length;
  token.kind = Token::Kind::NumberWithUnit;
  token.text = text_.substr(suffix_start, position_ - suffix_start);
  return {};
}

std::expected<void, ParseError> Tokenizer::tokenize_currency(char32_t sign, std::size_t sign_length,
                                                             TokenList& tokens) {
  const std::string_view sign_text = text_.substr(position_, sign_length);
  position_ += sign_length;
  std::size_t length = 0;
  const char32_t next = peek(length);
  // A sign must be followed directly by a digit or '.'; a comma does not qualify, so a sign before
  // ",5" fails even though ",5" alone is a number.
  if (next != '.' && !is_digit(next)) return std::unexpected(ParseError::unexpected_character(sign));
  if (std::expected<void, ParseError> amount = tokenize_number(tokens); !amount) return amount;
  Token& amount = tokens.back();
  // A sign and a suffix on one amount are refused, and the error shows the sign.
  if (amount.kind == Token::Kind::NumberWithUnit) {
    return std::unexpected(ParseError::invalid_number(std::string(sign_text)));
  }
  // The sign becomes the amount's unit text, so a leading sign ends as the same token kind as a
  // suffix.
  amount.kind = Token::Kind::NumberWithUnit;
  amount.text = sign_text;
  return {};
}

std::expected<Statement, ParseError> ExpressionParser::parse(std::string_view text) {
  TokenList tokens;
  Statement statement;
  if (Parsed parsed = parse(text, tokens, statement); !parsed) return std::unexpected(std::move(parsed.error()));
  return statement;
}

std::expected<void, ParseError> ExpressionParser::parse(std::string_view text, TokenList& tokens,
                                                        Statement& statement) {
  if (Parsed read = Tokenizer(text).tokenize(tokens); !read) return read;
  statement.kind = Statement::Kind::Expression;
  statement.name = {};
  statement.expression.postfix.clear();
  statement.expression.postfix.reserve(tokens.size());  // never more nodes than tokens
  ExpressionParser parser(tokens, statement.expression);

  // tokens[1] always exists here: when the line is empty, current() is EndOfInput and the test
  // stops before reading it. "x = 3" becomes an assignment to x.
  if (parser.current().kind == Token::Kind::Identifier && tokens[1].kind == Token::Kind::Equals) {
    statement.kind = Statement::Kind::Assignment;
    statement.name = parser.advance().text;
    parser.advance();
  }
  if (Parsed parsed = parser.parse_expression(); !parsed) return parsed;
  // Leftover tokens are refused: in "3 4" the error names "4".
  if (parser.current().kind != Token::Kind::EndOfInput) return std::unexpected(unexpected(parser.current()));
  return {};
}

// Left-associative: "1 - 2 - 3" emits 1 2 - 3 -. For "as", the right operand comes from
// parse_percent_of and the PercentOf node follows both operands.
ExpressionParser::Parsed ExpressionParser::parse_expression() {
  if (Parsed left = parse_term(); !left) return left;
  while (const OperatorRow* row = operator_at(current(), term_operators)) {
    advance();
    if (row->op == BinaryOp::PercentOf) {
      if (Parsed phrase = parse_percent_of(); !phrase) return phrase;
    } else if (Parsed right = parse_term(); !right) {
      return right;
    }
    emit_binary(row->op);
  }
  return {};
}

// The rest of `as % of` or `as a % of` after its "as", and the term after it.
ExpressionParser::Parsed ExpressionParser::parse_percent_of() {
  // Only the word "a" may stand between "as" and "%", so "x as a % of y" and "x as % of y" both
  // parse.
  if (at_identifier(percent_phrase_article)) advance();
  if (!match_token(Token::Kind::Percent)) return std::unexpected(unexpected(current()));
  if (!at_identifier(percent_phrase_of)) return std::unexpected(unexpected(current()));
  advance();
  return parse_term();
}

ExpressionParser::Parsed ExpressionParser::parse_term() {
  if (Parsed left = parse_factor(); !left) return left;
  while (const OperatorRow* row = operator_at(current(), factor_operators)) {
    advance();
    // "in" takes a unit word, not a factor: "5kg in g" emits the Quantity, then a Convert node
    // carrying "g", with one operand. The loop goes on, so "5kg in g * 2" multiplies the converted
    // value.
    if (row->op == BinaryOp::Convert) {
      if (current().kind != Token::Kind::Identifier) return std::unexpected(unexpected(current()));
      emit_binary(BinaryOp::Convert, advance().text);
      continue;
    }
    if (Parsed right = parse_factor(); !right) return right;
    emit_binary(row->op);
  }
  return {};
}

ExpressionParser::Parsed ExpressionParser::parse_factor() {
  // Each minus counts as one nesting level and recurses, so "--3" emits 3 Negate Negate, and "-5%"
  // emits 5 % Negate: the percent binds first.
  if (match_token(Token::Kind::Minus)) {
    if (Parsed nesting = enter_nesting(); !nesting) return nesting;
    if (Parsed operand = parse_factor(); !operand) return operand;
    --depth_;
    emit(NodeKind::Negate);
    return {};
  }
  if (Parsed primary = parse_primary(); !primary) return primary;
  while (match_token(Token::Kind::Percent)) emit(NodeKind::Percent);
  return {};
}

ExpressionParser::Parsed ExpressionParser::parse_primary() {
  switch (current().kind) {
    case Token::Kind::Number: {
      const Decimal value = advance().value;
      emit(NodeKind::Number, {}, value);
      return {};
    }
    case Token::Kind::NumberWithUnit: {
      const Token& token = advance();
      emit(NodeKind::Quantity, token.text, token.value);
      return {};
    }
    // A name directly followed by '(' is a call with one argument expression, and its FunctionCall
    // node follows the argument's nodes.
    case Token::Kind::Identifier: {
      const std::string_view name = advance().text;
      if (!match_token(Token::Kind::LeftParen)) {
        emit(NodeKind::Variable, name);
        return {};
      }
      if (Parsed nesting = enter_nesting(); !nesting) return nesting;
      if (Parsed argument = parse_expression(); !argument) return argument;
      if (!match_token(Token::Kind::RightParen)) return std::unexpected(ParseError::missing_closing_paren());
      --depth_;
      emit(NodeKind::FunctionCall, name);
      return {};
    }
    // Parentheses emit no node of their own; the grouping shows only in the order of the emitted
    // nodes.
    case Token::Kind::LeftParen: {
      advance();
      if (Parsed nesting = enter_nesting(); !nesting) return nesting;
      if (Parsed inner = parse_expression(); !inner) return inner;
      if (!match_token(Token::Kind::RightParen)) return std::unexpected(ParseError::missing_closing_paren());
      --depth_;
      return {};
    }
    // An empty line, or an operator with nothing after it, reports a missing expression instead of
    // an unexpected token.
    case Token::Kind::EndOfInput:
      return std::unexpected(ParseError::expected_expression());
    default:
      return std::unexpected(unexpected(current()));
  }
}

bool ExpressionParser::at_identifier(std::string_view word) const {
  return current().kind == Token::Kind::Identifier && current().text == word;
}

// Returns the current token and then advances, except at the last token (EndOfInput), so current()
// stays valid to the end.
const Token& ExpressionParser::advance() {
  const Token& token = tokens_[position_];
  if (position_ + 1 < tokens_.size()) ++position_;
  return token;
}

bool ExpressionParser::match_token(Token::Kind kind) {
  if (current().kind != kind) return false;
  advance();
  return true;
}

// Bounds the recursion so that no line can exhaust the stack.
ExpressionParser::Parsed ExpressionParser::enter_nesting() {
  // Every successful caller decrements depth_ once the nested part is parsed.
  if (++depth_ > max_nesting_depth) return std::unexpected(ParseError::too_deeply_nested());
  return {};
}

void ExpressionParser::emit(NodeKind kind, std::string_view text, Decimal value) {
  // Only Quantity nodes look up a unit from their text; every non-binary node carries Add as an
  // unused operation.
  const std::optional<types::Unit> unit = kind == NodeKind::Quantity ? types::Unit::parse_unit_str(text) : std::nullopt;
  out_.postfix.push_back({kind, BinaryOp::Add, value, text, unit});
}

void ExpressionParser::emit_binary(BinaryOp op, std::string_view text) {
  // Only Convert nodes carry text (the target word) and a unit parsed from it; other binary nodes
  // have neither.
  const std::optional<types::Unit> unit = op == BinaryOp::Convert ? types::Unit::parse_unit_str(text) : std::nullopt;
  out_.postfix.push_back({NodeKind::Binary, op, {}, text, unit});
}

}  // namespace notebook::parser
