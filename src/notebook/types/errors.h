#pragma once

// Why a line cannot be read (ParseError) or evaluated (EvaluationError), with
// the message the line shows.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "notebook/types/unit.h"

namespace notebook::types {

class EvaluationError {
 public:
  enum class Kind : std::uint8_t {
    UnknownVariable,
    DivisionByZero,
    UnknownFunction,
    InvalidArgument,
    UnitMismatch,
    Invalid,
    UnsupportedSquare,
    Overflow,
  };

  static EvaluationError unknown_variable(std::string_view name) { return {Kind::UnknownVariable, name}; }
  static EvaluationError division_by_zero() { return {Kind::DivisionByZero, {}}; }
  static EvaluationError unknown_function(std::string_view name) { return {Kind::UnknownFunction, name}; }
  static EvaluationError invalid_argument(std::string_view text) { return {Kind::InvalidArgument, text}; }
  static EvaluationError unit_mismatch(const Unit& left, const Unit& right) {
    return {Kind::UnitMismatch, left.symbol(), right.symbol()};
  }
  static EvaluationError invalid(std::string_view text) { return {Kind::Invalid, text}; }
  static EvaluationError unsupported_square(const Unit& unit) { return {Kind::UnsupportedSquare, unit.symbol()}; }
  static EvaluationError overflow() { return {Kind::Overflow, {}}; }

  Kind kind() const { return kind_; }
  // What the error holds: the unknown name, the text, or the (left) unit text.
  const std::string& text() const { return text_; }
  // The message shown for the line.
  std::string fmt() const;

  friend bool operator==(const EvaluationError&, const EvaluationError&) = default;

 private:
  EvaluationError(Kind kind, std::string_view text, std::string_view other_text = {})
      : kind_(kind), text_(text), other_text_(other_text) {}

  Kind kind_;
  std::string text_;
  std::string other_text_;  // the right unit of a mismatch
};

class ParseError {
 public:
  enum class Kind : std::uint8_t {
    ExpectedExpression,
    UnexpectedToken,
    UnexpectedCharacter,
    InvalidNumber,
    MissingClosingParen,
    TooDeeplyNested,
  };

  static ParseError expected_expression() { return {Kind::ExpectedExpression, {}}; }
  // `at_end_of_input`: the token was the end of the line, which a line still
  // being typed may reach too early.
  static ParseError unexpected_token(std::string display_text, bool at_end_of_input = false) {
    return {Kind::UnexpectedToken, std::move(display_text), at_end_of_input};
  }
  static ParseError unexpected_character(char32_t character);
  static ParseError invalid_number(std::string text) { return {Kind::InvalidNumber, std::move(text)}; }
  static ParseError missing_closing_paren() { return {Kind::MissingClosingParen, {}}; }
  static ParseError too_deeply_nested() { return {Kind::TooDeeplyNested, {}}; }

  Kind kind() const { return kind_; }
  // The payload: the token's display text, the character in UTF-8, or the number text.
  const std::string& text() const { return text_; }
  // An UnexpectedToken that is the end of the line.
  bool at_end_of_input() const { return at_end_of_input_; }
  // The message shown for the line.
  std::string fmt() const;

  // Errors are equal when they are of one kind with one payload: the end of
  // the line shows as its display text, which no other token has.
  friend bool operator==(const ParseError& left, const ParseError& right) {
    return left.kind_ == right.kind_ && left.text_ == right.text_;
  }

 private:
  ParseError(Kind kind, std::string text, bool at_end_of_input = false)
      : kind_(kind), text_(std::move(text)), at_end_of_input_(at_end_of_input) {}

  Kind kind_;
  std::string text_;
  bool at_end_of_input_;
};

}  // namespace notebook::types
