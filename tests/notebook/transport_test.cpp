// The transport form of the reply against the reply itself: decoded as the
// page decodes it, it must give back the reply to the byte, every line's
// availableVariables included. The reply written while evaluating, as the
// command writes it, against the reply of the kept lines too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "notebook/dto.h"

namespace notebook {
namespace {

using nlohmann::ordered_json;

std::string reply(std::string_view document, std::optional<std::uint64_t> active) {
  return dto::evaluation_reply_body(dto::evaluate_to_dto(document, active, std::nullopt));
}

std::string transport(std::string_view document, std::optional<std::uint64_t> active) {
  return dto::evaluation_transport_body(document, active, std::nullopt);
}

// The reply rebuilt from the transport form: a line lists the names whose
// first line is at most its id, in the order given. The JSON writer escapes
// as the reply does, so the rebuilt text compares byte for byte (for
// documents in valid UTF-8).
std::string decoded(const std::string& transport_body) {
  ordered_json wire = ordered_json::parse(transport_body);
  const ordered_json& variables = wire.at("variables");
  for (std::size_t i = 1; i < variables.size(); ++i) {
    EXPECT_LT(variables[i - 1][0].get<std::string>(), variables[i][0].get<std::string>()) << "names sorted, once each";
  }
  ordered_json lines = ordered_json::array();
  for (ordered_json& line : wire.at("lines")) {
    EXPECT_FALSE(line.contains("availableVariables"));
    ordered_json names = ordered_json::array();
    for (const ordered_json& variable : variables) {
      if (variable[1].get<std::uint64_t>() <= line.at("id").get<std::uint64_t>()) names.push_back(variable[0]);
    }
    line["availableVariables"] = std::move(names);
    lines.push_back(std::move(line));
  }
  for (const ordered_json& variable : variables) {
    EXPECT_LT(variable[1].get<std::uint64_t>(), lines.size()) << "a name that some line lists";
  }
  return ordered_json{{"lines", std::move(lines)}}.dump();
}

struct Notebook {
  std::string name;
  std::string document;
  std::optional<std::uint64_t> active;
};

// The shapes that matter, shared with the page's decoder test through
// transport_fixtures.json (QUORVELL_UPDATE_FIXTURES=1 rewrites it).
const std::vector<Notebook>& notebooks() {
  static const std::vector<Notebook> table = {
      {"empty text", "", std::nullopt},
      {"no names", "5 + 3\n# note\n\n10% of 200\n1/0", std::nullopt},
      {"one name repeated", "x = 1\nx = x + 1\nx = x * 2\n\nx", std::nullopt},
      {"every line a new name", "item1 = $5\nitem2 = $7\nitem3 = $9\nitem4 = $11\nitem5 = $13", std::nullopt},
      {"names in blocks", "a = 1\nb = 2\n\nc = a + b\n# c\nd = c\n\n\ne = d\nb = 5\nf = e", std::nullopt},
      {"context words as names", "10\n20\nsum\naverage\nprev = 3\nsum = 100\nsum\n\nsum\naverage = 4\nprev",
       std::nullopt},
      {"sorted by bytes", "b = 1\n_a = 2\na1 = 3\nA = 4\nZ9 = 5\nab = 6\na = 7\nb", std::nullopt},
      {"failed and silent assignments define nothing", "y = z\nw = 1 +\nv = 2\nt = (v\nu = 3", 3},
      {"a name on the last line", "n = 1\nm = n", std::nullopt},
      {"trailing line feed", "n = 1\n", std::nullopt},
      {"escapes and non-ASCII", "price = \u20ac5 # \"quoted\" \\ back\tslash\r\ntotal = price * 2\n\u00e9",
       std::nullopt},
  };
  return table;
}

TEST(Transport, DecodesToTheReplyForEveryShape) {
  for (const Notebook& notebook : notebooks()) {
    SCOPED_TRACE(notebook.name);
    EXPECT_EQ(decoded(transport(notebook.document, notebook.active)), reply(notebook.document, notebook.active));
  }
}

TEST(Transport, SizeIsLinearInTheLines) {
  // Each line naming a new item: the reply lists n(n-1)/2 names, the
  // transport form each name once.
  std::string ledger;
  for (int i = 0; i < 400; ++i) ledger.append("item").append(std::to_string(i)).append(" = 1\n");
  EXPECT_LT(transport(ledger, std::nullopt).size(), 400u * 160u);
}

// Fixtures for the page's decoder: each notebook with its reply and
// transport form, as JSON values.
ordered_json fixtures() {
  ordered_json cases = ordered_json::array();
  for (const Notebook& notebook : notebooks()) {
    cases.push_back({{"name", notebook.name},
                     {"reply", ordered_json::parse(reply(notebook.document, notebook.active))},
                     {"transport", ordered_json::parse(transport(notebook.document, notebook.active))}});
  }
  return cases;
}

TEST(Transport, SharedFixturesAreCurrent) {
  const std::string path = TRANSPORT_FIXTURES;
  if (std::getenv("QUORVELL_UPDATE_FIXTURES") != nullptr) {
    std::ofstream(path) << fixtures().dump(2) << '\n';
  }
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(ordered_json::parse(text.str()), fixtures())
      << path << " is stale: rerun this test with QUORVELL_UPDATE_FIXTURES=1";
}

// Random notebooks over a small vocabulary: names new and reused, context
// words, blocks, comments, failing and unfinished lines, any active line.
std::string random_notebook(std::mt19937_64& random, std::size_t lines) {
  static const std::vector<std::string> fixed_names = {"a", "b", "A", "_a", "a1", "Z9", "sum", "prev", "average", "x"};
  static const std::vector<std::string> expressions = {
      "5", "$3 + 2", "prev", "sum", "average", "a + 1", "x * 2", "unknown", "1/0", "5 +", "(2", "10%", "3kg in g",
  };
  const auto below = [&](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
  const std::size_t fresh_chance = below(101);  // percent of assignments that take a name never used
  std::string out;
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    if (i > 0) out += '\n';
    switch (below(8)) {
      case 0:
        break;  // blank: ends the block
      case 1:
        out += "# note";
        break;
      case 2:
      case 3:
        out += expressions[below(expressions.size())];
        break;
      default: {
        if (below(100) < fresh_chance) {
          out.append("n").append(std::to_string(fresh++));
        } else {
          out += fixed_names[below(fixed_names.size())];
        }
        out.append(" = ").append(expressions[below(expressions.size())]);
      }
    }
  }
  if (below(4) == 0) out += '\n';
  return out;
}

// Calls `check` (document, active) for 300 random notebooks, each traced.
template <typename Check>
void for_random_notebooks(Check check) {
  std::mt19937_64 random(20240613);
  for (int round = 0; round < 300; ++round) {
    const std::string document = random_notebook(random, 1 + static_cast<std::size_t>(random() % 60));
    std::optional<std::uint64_t> active;
    if (random() % 2 == 0) active = random() % 70;
    SCOPED_TRACE(::testing::Message() << "round " << round << ", active " << (active ? std::to_string(*active) : "none")
                                      << ":\n"
                                      << document);
    check(document, active);
  }
}

TEST(Transport, DecodesToTheReplyForRandomNotebooks) {
  for_random_notebooks([](const std::string& document, std::optional<std::uint64_t> active) {
    ASSERT_EQ(decoded(transport(document, active)), reply(document, active));
  });
}

TEST(OnePassReply, EqualsTheReplyOfTheKeptLines) {
  const auto one_pass = [](std::string_view document, std::optional<std::uint64_t> active) {
    return dto::evaluation_reply_body(document, active, std::nullopt);
  };
  for (const Notebook& notebook : notebooks()) {
    SCOPED_TRACE(notebook.name);
    EXPECT_EQ(one_pass(notebook.document, notebook.active), reply(notebook.document, notebook.active));
  }
  for_random_notebooks([&](const std::string& document, std::optional<std::uint64_t> active) {
    ASSERT_EQ(one_pass(document, active), reply(document, active));
  });
}

}  // namespace
}  // namespace notebook
