/*
 * Turns parse and evaluation errors into the message a line shows. Kinds that carry a name or text
 * show that payload as it is, a unit mismatch joins its two unit symbols, and the remaining kinds
 * get fixed wording.
 */
#include "notebook/types/errors.h"

#include "base/utf8.h"

namespace notebook::types {

// A mismatch reads as the left symbol, " ≠ ", then the right one. An unsupported square appends
// "²" to the unit symbol.
std::string EvaluationError::fmt() const {
  switch (kind_) {
    case Kind::UnknownVariable:
    case Kind::UnknownFunction:
    case Kind::InvalidArgument:
      return text_;
    case Kind::DivisionByZero:
      return "Division by 0";
    case Kind::UnitMismatch:
      return text_ + " \u2260 " + other_text_;
    case Kind::Invalid:
      return "Invalid: " + text_;
    case Kind::UnsupportedSquare:
      return text_ + "\u00b2 not supported";
    case Kind::Overflow:
      return "Number too large";
  }
  // Reached only when kind_ holds a value outside the enumerators, which yields an empty message.
  return {};
}

// Keeps the character as UTF-8 text, so text() and fmt() give it back as a string.
ParseError ParseError::unexpected_character(char32_t character) {
  std::string text;
  quorvell::utf8::append(text, character);
  return {Kind::UnexpectedCharacter, std::move(text)};
}

std::string ParseError::fmt() const {
  switch (kind_) {
    case Kind::ExpectedExpression:
      return "Expected an expression";
    case Kind::UnexpectedToken:
    case Kind::UnexpectedCharacter:
    case Kind::InvalidNumber:
      return text_;
    case Kind::MissingClosingParen:
      return "Missing )";
    case Kind::TooDeeplyNested:
      return "Too deeply nested";
  }
  return {};
}

}  // namespace notebook::types
