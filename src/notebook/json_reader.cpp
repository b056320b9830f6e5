#include "notebook/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "notebook/byte_scan.h"
#include "base/utf8.h"

namespace notebook::json {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte that a string holds as it is: printable ASCII but for the quotation
// mark and the backslash.
bool is_plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// The end of the plain run at `position`: eight bytes at a time, since the
// document argument is one long string.
std::size_t skip_plain(std::string_view text, std::size_t position) {
  position = byte_scan::skip_blocks(text, position, [](std::uint64_t word) {
    return byte_scan::any_escaped(word) || byte_scan::any_non_ascii(word);
  });
  while (position < text.size() && is_plain(text[position])) ++position;
  return position;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The double nearest to a JSON number, whatever the process's locale says a
// decimal point is. Out of range it is infinite, below it a zero.
double to_double(std::string_view number) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string terminated(number);
  return strtod_l(terminated.c_str(), nullptr, c_locale);
}

}  // namespace

// One pass over the text, without recursion: the containers still open are a
// stack of node indices.
class Reader {
 public:
  Reader(std::string_view text, Document& document) : text_(text), nodes_(document.nodes_), document_(document) {}

  bool read() {
    if (text_.starts_with(byte_order_mark)) position_ = byte_order_mark.size();
    std::vector<std::size_t> open;
    for (;;) {
      // A value is due.
      skip_white_space();
      if (peek() == '[' || peek() == '{') {
        const Kind kind = peek() == '[' ? Kind::Array : Kind::Object;
        ++position_;
        open.push_back(nodes_.size());
        nodes_.push_back({kind, 0, {}});
        skip_white_space();
        if (!take(closing(kind))) {
          if (kind == Kind::Object && !read_key()) return false;
          continue;
        }
        close(open);
      } else if (!read_scalar()) {
        return false;
      }
      // A value has ended: so may the containers around it, or a comma
      // leads to the next value.
      for (;;) {
        skip_white_space();
        // As in a C string, a NUL byte may end the text after its value.
        if (open.empty()) return position_ == text_.size() || text_[position_] == '\0';
        const Kind kind = nodes_[open.back()].kind;
        if (take(',')) {
          if (kind == Kind::Object && !read_key()) return false;
          break;
        }
        if (!take(closing(kind))) return false;
        close(open);
      }
    }
  }

 private:
  static char closing(Kind container) { return container == Kind::Array ? ']' : '}'; }

  char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }

  bool take(char c) {
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }

  void skip_white_space() {
    while (position_ < text_.size() && is_white_space(text_[position_])) ++position_;
  }

  void close(std::vector<std::size_t>& open) {
    nodes_[open.back()].end = nodes_.size();
    open.pop_back();
  }

  void push(Kind kind, std::string_view text) { nodes_.push_back({kind, nodes_.size() + 1, text}); }

  bool read_key() {
    skip_white_space();
    if (peek() != '"' || !read_string()) return false;
    skip_white_space();
    return take(':');
  }

  bool read_literal(std::string_view literal, Kind kind) {
    if (text_.substr(position_, literal.size()) != literal) return false;
    push(kind, text_.substr(position_, literal.size()));
    position_ += literal.size();
    return true;
  }

  bool read_scalar() {
    switch (peek()) {
      case '"':
        return read_string();
      case 't':
        return read_literal("true", Kind::Boolean);
      case 'f':
        return read_literal("false", Kind::Boolean);
      case 'n':
        return read_literal("null", Kind::Null);
      default:
        return read_number();
    }
  }

  bool take_digits() {
    const std::size_t start = position_;
    while (position_ < text_.size() && is_digit(text_[position_])) ++position_;
    return position_ > start;
  }

  bool read_number() {
    const std::size_t start = position_;
    take('-');
    if (!take('0') && !(is_digit(peek()) && take_digits())) return false;
    bool integer = true;
    if (take('.')) {
      if (!take_digits()) return false;
      integer = false;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!take_digits()) return false;
      integer = false;
    }
    const std::string_view number = text_.substr(start, position_ - start);
    // A float beyond the doubles is refused, as no double can hold it.
    if (!integer && !std::isfinite(to_double(number))) return false;
    push(integer ? Kind::Integer : Kind::Float, number);
    return true;
  }

  // At the opening quotation mark. Plain runs are skipped in bulk and, once
  // an escape shows the string must be unescaped, copied whole.
  bool read_string() {
    ++position_;
    std::size_t run = position_;
    char* unescaped = nullptr;  // where the unescaped text begins, once there is an escape
    for (;;) {
      position_ = skip_plain(text_, position_);
      if (position_ >= text_.size()) return false;
      const char c = text_[position_];
      if (c == '"') break;
      if (c == '\\') {
        if (!unescaped) unescaped = begin_unescaped();
        append(text_.substr(run, position_ - run));
        if (!read_escape()) return false;
        run = position_;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      } else {
        // Non-ASCII: one well-formed UTF-8 sequence.
        const auto character = quorvell::utf8::decode_well_formed(text_.substr(position_));
        if (!character) return false;
        position_ += character->length;
      }
    }
    const std::string_view rest = text_.substr(run, position_ - run);
    ++position_;
    if (!unescaped) {
      push(Kind::String, rest);
      return true;
    }
    append(rest);
    push(Kind::String, std::string_view(unescaped, static_cast<std::size_t>(unescaped_end_ - unescaped)));
    return true;
  }

  // At a backslash.
  bool read_escape() {
    ++position_;
    if (position_ >= text_.size()) return false;
    const char c = text_[position_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        *unescaped_end_++ = c;
        return true;
      case 'b':
        *unescaped_end_++ = '\b';
        return true;
      case 'f':
        *unescaped_end_++ = '\f';
        return true;
      case 'n':
        *unescaped_end_++ = '\n';
        return true;
      case 'r':
        *unescaped_end_++ = '\r';
        return true;
      case 't':
        *unescaped_end_++ = '\t';
        return true;
      case 'u':
        return read_code_point();
      default:
        return false;
    }
  }

  // After "\u": four hex digits, a surrogate pair as two such escapes.
  bool read_code_point() {
    const int unit = read_hex4();
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    char32_t code_point = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (!take('\\') || !take('u')) return false;
      const int low = read_hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
    }
    unescaped_end_ += quorvell::utf8::encode(code_point, unescaped_end_);
    return true;
  }

  int read_hex4() {
    if (text_.size() - position_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit(text_[position_ + static_cast<std::size_t>(i)]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    position_ += 4;
    return value;
  }

  // Unescaping never lengthens a string, so one buffer as long as the text
  // holds every unescaped string.
  char* begin_unescaped() {
    if (!document_.unescaped_) {
      document_.unescaped_ = std::make_unique_for_overwrite<char[]>(text_.size());
      unescaped_end_ = document_.unescaped_.get();
    }
    return unescaped_end_;
  }

  void append(std::string_view run) {
    std::memcpy(unescaped_end_, run.data(), run.size());
    unescaped_end_ += run.size();
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::vector<Document::Node>& nodes_;
  Document& document_;
  char* unescaped_end_ = nullptr;
};

std::optional<Document> Document::parse(std::string_view text) {
  Document document;
  if (!Reader(text, document).read()) return std::nullopt;
  return document;
}

Kind Value::kind() const { return document_->nodes_[index_].kind; }

std::string_view Value::text() const { return document_->nodes_[index_].text; }

double Value::float_value() const { return to_double(text()); }

Value::Children Value::children() const { return Children(*document_, index_ + 1, document_->nodes_[index_].end); }

Value::Children Value::elements() const { return children(); }

Value::Children::Iterator& Value::Children::Iterator::operator++() {
  index_ = document_->nodes_[index_].end;
  return *this;
}

std::size_t Value::size() const {
  if (kind() == Kind::Object) return members().size();
  std::size_t count = 0;
  for ([[maybe_unused]] const Value element : children()) ++count;
  return count;
}

std::optional<Value> Value::find(std::string_view key) const {
  std::optional<Value> found;
  const Children entries = children();
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    const bool match = (*entry).text() == key;
    ++entry;
    if (match) found = *entry;
  }
  return found;
}

std::vector<Member> Value::members() const {
  std::vector<Member> entries;
  const Children children = this->children();
  for (auto entry = children.begin(); entry != children.end(); ++entry) {
    const std::string_view key = (*entry).text();
    ++entry;
    entries.push_back({key, *entry});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Member& left, const Member& right) { return left.key < right.key; });
  // Of the entries of one key, the last counts.
  std::vector<Member> members;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
    members.push_back(entries[i]);
  }
  return members;
}

}  // namespace notebook::json
