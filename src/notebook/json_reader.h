#pragma once

// The JSON reader of the command's arguments. A whole text is read strictly
// (RFC 8259; UTF-8, which may start with a byte-order mark) into one flat
// list of values, so that neither reading nor releasing a deeply nested text
// recurses. Strings without escapes stay views into the text, the others
// are unescaped run by run into one buffer; every number keeps its text as
// written, so an integer stays an integer however many digits it has.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace notebook::json {

// A number with a fraction or an exponent is a Float; any other is an Integer.
enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Object };

class Document;
struct Member;

// One value of a Document, which must outlive it.
class Value {
 public:
  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }

  // Null, Boolean: the literal; Integer, Float: as written; String: its
  // unescaped UTF-8 text; empty for arrays and objects.
  std::string_view text() const;
  // Float only: the nearest double (a finite one: larger numbers are no JSON
  // to this reader).
  double float_value() const;

  // Array only: the elements in order.
  class Children;
  Children elements() const;

  // Array: the number of elements. Object: the number of distinct keys.
  std::size_t size() const;
  // Object only: the value of the last entry with this key, or none.
  std::optional<Value> find(std::string_view key) const;
  // Object only: one member per distinct key, by ascending bytes of the key,
  // with the value of its last entry.
  std::vector<Member> members() const;

 private:
  friend class Document;
  Value(const Document& document, std::size_t index) : document_(&document), index_(index) {}

  // The values inside an array, or an object's keys and values in turn.
  Children children() const;

  const Document* document_;
  std::size_t index_;
};

struct Member {
  std::string_view key;
  Value value;
};

class Value::Children {
 public:
  class Iterator {
   public:
    Value operator*() const { return Value(*document_, index_); }
    Iterator& operator++();
    bool operator==(const Iterator&) const = default;

   private:
    friend class Children;
    Iterator(const Document& document, std::size_t index) : document_(&document), index_(index) {}

    const Document* document_;
    std::size_t index_;
  };

  Iterator begin() const { return {*document_, first_}; }
  Iterator end() const { return {*document_, end_}; }

 private:
  friend class Value;
  Children(const Document& document, std::size_t first, std::size_t end)
      : document_(&document), first_(first), end_(end) {}

  const Document* document_;
  std::size_t first_;
  std::size_t end_;
};

class Document {
 public:
  // None when `text` is not one JSON value with nothing but white space
  // around it (or after it white space and a NUL byte, past which nothing
  // is read). The document views `text`, which must outlive it.
  static std::optional<Document> parse(std::string_view text);

  Value root() const { return Value(*this, 0); }

 private:
  friend class Value;
  friend class Reader;

  struct Node {
    Kind kind;
    std::size_t end;        // the index after the node and everything inside it
    std::string_view text;  // see Value::text
  };

  std::vector<Node> nodes_;
  // The unescaped strings; never larger than the text, so allocated once and
  // never moved.
  std::unique_ptr<char[]> unescaped_;
};

}  // namespace notebook::json
