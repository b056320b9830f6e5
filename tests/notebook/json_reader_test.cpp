#include "notebook/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notebook::json {
namespace {

// The kind and text of a whole document's value, or "refused".
std::string read(std::string_view text) {
  const std::optional<Document> document = Document::parse(text);
  if (!document) return "refused";
  static constexpr const char* kinds[] = {"null", "boolean", "integer", "float", "string", "array", "object"};
  const Value root = document->root();
  return std::string(kinds[static_cast<int>(root.kind())]) + " " + std::string(root.text());
}

TEST(JsonReader, AcceptedTexts) {
  struct Case {
    std::string text;
    std::string read;
  };
  const Case cases[] = {
      {"null", "null null"},
      {"true", "boolean true"},
      {" \t\r\nfalse\n ", "boolean false"},
      {"[]", "array "},
      {"{}", "object "},
      {R"([1, {"a": [null, {}]}, "x"])", "array "},
      // Numbers keep their text; only a fraction or an exponent makes a float.
      {"0", "integer 0"},
      {"-0", "integer -0"},
      {"4294967296", "integer 4294967296"},
      {"-99999999999999999999", "integer -99999999999999999999"},
      {"1" + std::string(400, '0'), "integer 1" + std::string(400, '0')},
      {"1.0", "float 1.0"},
      {"-0.0", "float -0.0"},
      {"1e2", "float 1e2"},
      {"1E+2", "float 1E+2"},
      {"2.5e-3", "float 2.5e-3"},
      // A float too small for a double is a zero, not an error.
      {"1e-400", "float 1e-400"},
      // A NUL byte after the value ends the text.
      {std::string("[1] \0 x", 7), "array "},
      {std::string("1\0", 2), "integer 1"},
      // A byte-order mark may come first.
      {"\xEF\xBB\xBF"
       "5",
       "integer 5"},
      // Strings, unescaped.
      {R"("")", "string "},
      {R"("a/b")", "string a/b"},
      {R"("\"\\\/\b\f\n\r\t")", "string \"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC\ud83d\ude00")", "string A\u00e9\u20ac\U0001F600"},
      {R"("\u0000")", std::string("string \0", 8)},
      {"\"\u00e9\u20ac\U0001F600\x7f\"", "string \u00e9\u20ac\U0001F600\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), c.read);
  }
}

TEST(JsonReader, RefusedTexts) {
  const std::string cases[] = {
      "",
      " ",
      "nul",
      "True",
      "NaN",
      "Infinity",
      "undefined",
      "'a'",
      // Numbers outside the grammar, and floats beyond the doubles.
      "01",
      "-",
      "+1",
      "1.",
      ".5",
      "1e",
      "1e+",
      "-x",
      "0x10",
      "1e400",
      "-1e400",
      "1" + std::string(400, '0') + ".0",
      // Structure.
      "[",
      "]",
      "{",
      "[1,]",
      "[,1]",
      "[1 2]",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":})",
      "{1:2}",
      "{null:1}",
      R"({"a":1}})",
      "[1]]",
      "[1]x",
      "{} {}",
      "1 2",
      std::string("\0", 1),
      std::string("[1\0]", 4),
      // Strings: unterminated, raw control characters, bad escapes.
      R"("abc)",
      "\"a\nb\"",
      std::string("\"a\0b\"", 5),
      "\"\t\"",
      R"("\x")",
      R"("\U0041")",
      R"("\u12")",
      R"("\u12g4")",
      R"("\)",
      // Surrogates: alone, reversed, or paired with something else.
      R"("\ud800")",
      R"("\udc00")",
      R"("\ude00\ud83d")",
      R"("\ud800\u0041")",
      R"("\ud800x")",
      R"("\ud800\n")",
      // Ill-formed UTF-8: stray continuation, overlong, encoded surrogate,
      // beyond U+10FFFF, truncated.
      "\"\x80\"",
      "\"\xC0\x80\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xE2\x82\"",
      "\"\xE2\x82",
      "\"\xFF\"",
      // A byte-order mark cut short, or anywhere but first.
      "\xEF\xBB"
      "5",
      " \xEF\xBB\xBF"
      "5",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), "refused");
  }
}

// The bulk scan over plain bytes must stop at each kind of byte wherever it
// falls within a block of eight.
TEST(JsonReader, EveryBytePositionInAString) {
  struct Special {
    std::string_view raw;
    std::string unescaped;  // empty: the string is refused
  };
  const Special specials[] = {
      {R"(\n)", "\n"},  {R"(\")", "\""}, {R"(\\)", "\\"}, {"\u00e9", "\u00e9"},
      {"\x7f", "\x7f"}, {"\x1f", ""},    {"\xC3", ""},
  };
  for (const Special& special : specials) {
    for (std::size_t before = 0; before < 20; ++before) {
      const std::string head(before, 'a'), tail(11, 'b');
      SCOPED_TRACE(std::string(special.raw) + " after " + std::to_string(before));
      const std::string text = "\"" + head + std::string(special.raw) + tail + "\"";
      EXPECT_EQ(read(text), special.unescaped.empty() ? "refused" : "string " + head + special.unescaped + tail);
    }
  }
}

TEST(JsonReader, ObjectsKeepTheLastEntryOfAKey) {
  const std::optional<Document> document =
      Document::parse(R"({"b": 1, "a": 2, "\u0062": 3, "": 4, "ab": [5, 6], "a": {"x": 7}})");
  ASSERT_TRUE(document);
  const Value object = document->root();
  EXPECT_EQ(object.size(), 4u);
  ASSERT_TRUE(object.find("b"));
  EXPECT_EQ(object.find("b")->text(), "3");
  EXPECT_EQ(object.find("a")->kind(), Kind::Object);
  EXPECT_EQ(object.find("a")->find("x")->text(), "7");
  EXPECT_FALSE(object.find("x"));
  EXPECT_FALSE(object.find("B"));

  std::vector<std::string> members;
  for (const Member& member : object.members()) {
    members.push_back(std::string(member.key) + "=" +
                      (member.value.kind() == Kind::Integer ? std::string(member.value.text()) : "..."));
  }
  EXPECT_EQ(members, (std::vector<std::string>{"=4", "a=...", "ab=...", "b=3"}));

  std::vector<std::string> elements;
  for (const Value element : object.find("ab")->elements()) elements.push_back(std::string(element.text()));
  EXPECT_EQ(elements, (std::vector<std::string>{"5", "6"}));
  EXPECT_EQ(object.find("ab")->size(), 2u);
}

TEST(JsonReader, DeepNestingNeedsNoRecursion) {
  constexpr std::size_t depth = 1'000'000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  const std::optional<Document> document = Document::parse(nested);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->root().size(), 1u);
  EXPECT_FALSE(Document::parse(std::string(depth, '[') + std::string(depth - 1, ']')));
  EXPECT_FALSE(Document::parse(std::string(depth, '{')));
}

TEST(JsonReader, FloatValues) {
  for (const auto& [text, value] : std::vector<std::pair<std::string_view, double>>{
           {"2.5", 2.5}, {"-1e2", -100.0}, {"1e-400", 0.0}, {"0.1", 0.1}}) {
    SCOPED_TRACE(std::string(text));
    const std::optional<Document> document = Document::parse(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->root().float_value(), value);
  }
  EXPECT_TRUE(std::signbit(Document::parse("-1e-400")->root().float_value()));
}

}  // namespace
}  // namespace notebook::json
