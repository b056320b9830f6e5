/*
 * Builds reproducible benchmark inputs: pseudo-random notebooks, a ledger of distinct money
 * assignments, and the JSON arguments of one evaluation call. Generator owns a splitmix64 Random
 * and a fixed pool of variable names. Each call to its line method appends one line and updates
 * state that later lines read: which variables are assigned, with what kind and currency, whether
 * a previous result exists, and whether a block is open. Lines must therefore come in order from
 * one Generator, and the same seed and arguments give the same text.
 */
#include "notebook_generator.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvell::bench {

namespace {

// splitmix64: tiny and fully specified, so the notebooks do not change with
// the standard library the benchmark is built against.
class Random {
 public:
  // The whole output is a function of this seed alone; no other source of randomness is used.
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Each call advances the state by a fixed increment and then mixes it, so the sequence of draws
  // depends only on the seed and the number of calls.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound); the multiply-shift bias is far below anything a
  // benchmark input cares about.
  std::size_t below(std::size_t bound) {
    // Takes the high 64 bits of draw * bound, which always lie in [0, bound): with bound 100, a
    // draw of 2^63 gives 50, and bound 0 gives 0.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(next()) * bound) >> 64);
  }

  // Both ends are inclusive: between(1, 9999) is 1 + below(9999), so 1 to 9999; it needs high >=
  // low.
  std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }

  // Percent 0 is never true and percent 100 is always true; each call consumes one draw either
  // way.
  bool chance(unsigned percent) { return below(100) < percent; }

  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    // Every pick, like every below, consumes exactly one draw, so the order of calls alone fixes
    // the text.
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// What a variable holds, so that later lines combine it with something that
// evaluates instead of producing a wall of unit mismatches.
enum class Kind { Number, Percent, Money, Weight, Distance };

struct Variable {
  std::string name;
  Kind kind = Kind::Number;
  // Always a view of one of the literals in currencies, either taken directly or copied from
  // another Variable, so it stays valid as long as the program runs.
  std::string_view currency;  // Money only
  bool assigned = false;
};

// Names for the first 40 variables; the constructor adds a numeric suffix for any beyond that.
constexpr std::array<std::string_view, 40> base_names = {
    "price",  "total",    "rent",     "tax",     "tip",       "fee",       "cost",    "budget",  "salary", "discount",
    "income", "savings",  "deposit",  "fuel",    "groceries", "utilities", "loan",    "rate",    "bonus",  "hours",
    "wage",   "parcel",   "luggage",  "flour",   "sugar",     "route",     "trip",    "commute", "run",    "margin",
    "refund", "shipping", "subtotal", "balance", "interest",  "insurance", "payment", "coffee",  "rental", "net"};

constexpr std::array<std::string_view, 4> currencies = {"$", "€", "£", "¥"};
// A weight or distance unit and the largest integer part an amount in it gets.
struct MeasureUnit {
  std::string_view symbol;
  // Passed to number() as its cap, so a "g" amount has an integer part from 1 to 2000.
  std::size_t max_integer;
};

constexpr std::array<MeasureUnit, 3> weight_units = {{{"kg", 120}, {"g", 2000}, {"lb", 120}}};
constexpr std::array<MeasureUnit, 3> distance_units = {{{"km", 300}, {"m", 5000}, {"mi", 300}}};
// Fixed units used by error_line to build a weight plus distance mismatch.
constexpr const MeasureUnit& kilograms = weight_units[0];
constexpr const MeasureUnit& kilometers = distance_units[0];
// The shapes of a weight or distance expression.
enum class MeasureForm {
  InOther,
  PlusOther,
  PlusOtherInOther,
  PercentOfInOther,
  TimesFactor,
  DividedByFactor,
  AbsDifference,
  AsPercentOf,
  Plain,
};
// Each form in an array is equally likely. Weights never get PlusOtherInOther, DividedByFactor or
// AsPercentOf; distances never get PlusOther, PercentOfInOther, TimesFactor or AbsDifference.
constexpr std::array<MeasureForm, 6> weight_forms = {MeasureForm::InOther,          MeasureForm::PlusOther,
                                                     MeasureForm::PercentOfInOther, MeasureForm::TimesFactor,
                                                     MeasureForm::AbsDifference,    MeasureForm::Plain};
constexpr std::array<MeasureForm, 5> distance_forms = {MeasureForm::PlusOtherInOther, MeasureForm::InOther,
                                                       MeasureForm::DividedByFactor, MeasureForm::AsPercentOf,
                                                       MeasureForm::Plain};
constexpr std::array<std::string_view, 5> functions = {"round", "floor", "ceil", "sqrt", "abs"};

// Several texts hold quotes, a backslash path, a tab or non-ASCII characters, so comments in the
// output carry them too.
constexpr std::array<std::string_view, 16> comment_texts = {
    "Groceries for March",
    "rent split three ways",
    "TODO: check the deposit",
    "monthly",
    "approx.",
    "see the \"big\" trip notes",
    "path C:\\temp\\receipts",
    "café au lait, 2×",
    "ok",
    "before tax",
    "net of fees",
    "from the bank statement",
    "holiday — Zürich",
    "per person\tand per night",
    "round up to be safe",
    "¥ and £ too",
};

class Generator {
 public:
  Generator(std::size_t distinct_variables, std::uint64_t seed) : random_(seed) {
    // Zero distinct variables is treated as one, so the pool is never empty and assignment_target
    // always has a name to return.
    const std::size_t count = std::max<std::size_t>(distinct_variables, 1);
    variables_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Names past the first 40 reuse a base name with a suffix: i = 85 gives "fee_2", since 85 %
      // 40 = 5 and 85 / 40 = 2, so every name is distinct.
      std::string name(base_names[i % base_names.size()]);
      if (i >= base_names.size()) {
        name += '_';
        name += std::to_string(i / base_names.size());
      }
      // variables_ is never grown after this loop, so the references, pointers and indices handed
      // out later stay valid.
      variables_.push_back(Variable{.name = std::move(name), .kind = Kind::Number, .currency = {}, .assigned = false});
    }
  }

  void line(std::string& out) {
    // Out of 100: 45 expression, 25 assignment, 10 comment, 10 blank, 4 error and 6 aggregate
    // lines.
    const std::size_t roll = random_.below(100);
    if (roll < 45) {
      expression_line(out);
    } else if (roll < 70) {
      assignment_line(out);
    } else if (roll < 80) {
      comment_line(out);
    } else if (roll < 90) {
      // A blank line closes the block; now and then it holds stray spaces.
      if (random_.chance(10)) out += "  ";
      // A blank line writes nothing, or two spaces, because the newline between lines comes from
      // generate_notebook.
      block_open_ = false;
    } else if (roll < 94) {
      // Error and comment lines never call succeeded, so they leave has_prev_ and block_open_ as
      // they were.
      error_line(out);
    } else {
      aggregate_line(out);
      trailing_comment(out);
    }
  }

 private:
  // ---- literals -----------------------------------------------------------

  void number(std::string& out, std::size_t max_integer = 9999) {
    // The integer part is 1 to max_integer, never 0.
    out += std::to_string(random_.between(1, max_integer));
    // Zero to four fraction digits: an integer part of 42 with 2 digits gives something like
    // "42.07", or "42,07" on 5% of numbers.
    const std::size_t digits = random_.below(5);
    if (digits > 0) {
      // Mostly a point; a comma now and then, as European users type it.
      out += random_.chance(5) ? ',' : '.';
      // Each digit is drawn on its own, so a fraction may end in 0.
      for (std::size_t i = 0; i < digits; ++i) out += static_cast<char>('0' + random_.below(10));
    }
  }

  void small_factor(std::string& out) {
    static constexpr std::array<std::string_view, 10> factors = {"2",   "3",   "4",    "12", "1.5",
                                                                 "0.8", "1.2", "0.25", "7",  "52"};
    out += random_.pick(factors);
  }

  void percentage(std::string& out) {
    // From 1% to 40%, with one nonzero tenth on 30% of them, as in "17.3%".
    out += std::to_string(random_.between(1, 40));
    if (random_.chance(30)) {
      out += '.';
      out += static_cast<char>('0' + random_.between(1, 9));
    }
    out += '%';
  }

  void money(std::string& out, std::string_view currency) {
    // Prefix and suffix forms both occur; the page shows € after the amount.
    const bool suffix = currency == "€" ? random_.chance(50) : random_.chance(10);
    if (!suffix) out += currency;
    number(out, 4999);
    if (suffix) out += currency;
  }

  void measure(std::string& out, const MeasureUnit& unit) {
    number(out, unit.max_integer);
    out += unit.symbol;
  }

  // ---- variables ----------------------------------------------------------

  const Variable* assigned_variable(Kind kind) {
    if (assigned_.empty()) return nullptr;
    // A few tries at the wanted kind, else anything already assigned.
    for (int attempt = 0; attempt < 4; ++attempt) {
      // Draws from assigned_ with replacement. After four draws that miss the kind it returns
      // nullptr, and each caller then writes a literal instead.
      const Variable& v = variables_[assigned_[random_.below(assigned_.size())]];
      if (v.kind == kind) return &v;
    }
    return nullptr;
  }

  const Variable* any_assigned_variable() {
    if (assigned_.empty()) return nullptr;
    // One draw over every assigned variable, whatever its kind.
    return &variables_[assigned_[random_.below(assigned_.size())]];
  }

  // The variable's name where there is one, else what `literal` writes.
  template <typename Literal>
  static void variable_or(std::string& out, const Variable* variable, Literal literal) {
    if (variable != nullptr) {
      out += variable->name;
    } else {
      literal();
    }
  }

  // ---- expressions of one kind; each returns the kind it produced ----------

  Kind money_expression(std::string& out) {
    // The currency drawn here is replaced by the variable's own, so literals combined with the
    // variable share its currency: if rent holds euros, case 1 writes "rent + 12.5€" or "rent +
    // €12.5".
    std::string_view currency = random_.pick(currencies);
    const Variable* v = random_.chance(55) ? assigned_variable(Kind::Money) : nullptr;
    if (v != nullptr) currency = v->currency;
    const auto amount = [&] { money(out, currency); };
    // Cases 4 and 6 never read v; the other cases put the variable in place of the first amount.
    switch (random_.below(7)) {
      case 0:
        variable_or(out, v, amount);
        out += " * ";
        small_factor(out);
        break;
      case 1:
        variable_or(out, v, amount);
        out += " + ";
        amount();
        break;
      case 2:
        variable_or(out, v, amount);
        out += random_.chance(50) ? " - " : " + ";
        percentage(out);
        break;
      case 3:
        percentage(out);
        out += " of ";
        variable_or(out, v, amount);
        break;
      case 4:
        out += '(';
        amount();
        out += " - ";
        amount();
        out += ") / ";
        small_factor(out);
        break;
      case 5:
        out += random_.chance(50) ? "round(" : "ceil(";
        variable_or(out, v, amount);
        out += " / ";
        small_factor(out);
        out += ')';
        break;
      default:
        amount();
        break;
    }
    // Kept so that assignment_line can give its target the currency of the expression it just
    // wrote.
    last_currency_ = currency;
    return Kind::Money;
  }

  // Weights and distances are written in the same few shapes; each kind has
  // its own choice of them (measure_forms below).
  Kind measure_expression(std::string& out, Kind kind, const std::array<MeasureUnit, 3>& units,
                          std::span<const MeasureForm> forms) {
    const Variable* v = random_.chance(45) ? assigned_variable(kind) : nullptr;
    // unit and other are drawn independently and may be the same unit, as in "3kg + 200kg".
    const MeasureUnit& unit = random_.pick(units);
    const MeasureUnit& other = random_.pick(units);
    const auto in_unit = [&] { measure(out, unit); };
    const auto in_other = [&] {
      out += " in ";
      out += other.symbol;
    };
    switch (forms[random_.below(forms.size())]) {
      case MeasureForm::InOther:  // price in lb
        variable_or(out, v, in_unit);
        in_other();
        break;
      case MeasureForm::PlusOther:  // 3kg + 200g
        in_unit();
        out += " + ";
        // When a variable is present, it replaces the second amount, the one in other.
        variable_or(out, v, [&] { measure(out, other); });
        break;
      case MeasureForm::PlusOtherInOther:  // 3km + 200m in m
        in_unit();
        out += " + ";
        variable_or(out, v, [&] { measure(out, other); });
        in_other();
        break;
      case MeasureForm::PercentOfInOther:  // 20% of 3kg in g
        percentage(out);
        out += " of ";
        in_unit();
        in_other();
        break;
      case MeasureForm::TimesFactor:
        variable_or(out, v, in_unit);
        out += " * ";
        small_factor(out);
        break;
      case MeasureForm::DividedByFactor:
        variable_or(out, v, in_unit);
        out += " / ";
        small_factor(out);
        break;
      case MeasureForm::AbsDifference:  // abs(3kg - 5lb)
        out += "abs(";
        in_unit();
        out += " - ";
        measure(out, other);
        out += ')';
        break;
      case MeasureForm::AsPercentOf:  // 3km as % of 5mi
        in_unit();
        out += " as % of ";
        measure(out, other);
        // A distance taken as a share of another distance is a percentage, so the caller gets
        // Kind::Percent rather than the measure's kind.
        return Kind::Percent;
      case MeasureForm::Plain:
        in_unit();
        break;
    }
    return kind;
  }

  Kind number_expression(std::string& out) {
    // v is read only by case 5; without it that case adds two literal numbers.
    const Variable* v = random_.chance(40) ? assigned_variable(Kind::Number) : nullptr;
    switch (random_.below(9)) {
      case 0:
        number(out);
        out += " * ";
        number(out, 99);
        break;
      case 1:
        out += '(';
        number(out);
        out += " - ";
        number(out, 999);
        out += ") / ";
        small_factor(out);
        break;
      case 2:
        out += random_.pick(functions);
        out += '(';
        number(out);
        out += ')';
        break;
      case 3:
        number(out);
        out += " mod ";
        out += std::to_string(random_.between(2, 60));
        break;
      case 4:
        out += "2 * pi * ";
        number(out, 50);
        break;
      case 5:
        if (v != nullptr) {
          out += v->name;
          out += random_.chance(50) ? " + " : " - ";
          number(out, 99);
        } else {
          number(out);
          out += " + ";
          number(out);
        }
        break;
      case 6:
        // A deeper expression with nested parentheses.
        out += "((";
        number(out, 999);
        out += " + ";
        number(out, 999);
        out += ") * ";
        small_factor(out);
        out += " - ";
        number(out, 99);
        out += ") / (";
        // number() never gives an integer part below 1, so this divisor is at least 2 and the
        // nested expression never divides by zero.
        number(out, 9);
        out += " + 1)";
        break;
      case 7:
        out += "sqrt(";
        number(out);
        out += ") * e";
        break;
      default:
        number(out);
        break;
    }
    return Kind::Number;
  }

  Kind percent_expression(std::string& out) {
    switch (random_.below(3)) {
      case 0:
        number(out, 500);
        out += " as % of ";
        number(out, 5000);
        break;
      case 1:
        number(out, 500);
        out += " as a % of ";
        number(out, 5000);
        break;
      default:
        percentage(out);
        if (random_.chance(40)) {
          out += " + ";
          percentage(out);
        }
        break;
    }
    return Kind::Percent;
  }

  Kind value_expression(std::string& out) {
    const std::size_t roll = random_.below(100);
    // Out of 100: 30 number, 25 money, 15 weight, 12 distance and 18 percent expressions.
    if (roll < 30) return number_expression(out);
    if (roll < 55) return money_expression(out);
    if (roll < 70) return measure_expression(out, Kind::Weight, weight_units, weight_forms);
    if (roll < 82) return measure_expression(out, Kind::Distance, distance_units, distance_forms);
    return percent_expression(out);
  }

  // Lines that lean on the running state: prev, sum, average, or a mix of
  // two earlier variables of the same kind.
  bool context_expression(std::string& out) {
    // Rolls 0 to 2 need a previous result or an open block; without one they return false without
    // writing, and expression_line falls back to value_expression. Rolls 3 to 5 need an assigned
    // variable.
    const std::size_t roll = random_.below(6);
    if (roll == 0 && has_prev_) {
      static constexpr std::array<std::string_view, 4> forms = {"prev * 2", "prev / 4", "round(prev)", "prev + 10%"};
      out += random_.pick(forms);
      return true;
    }
    if (roll == 1 && block_open_) {
      out += random_.chance(50) ? "sum" : "sum / 2";
      return true;
    }
    if (roll == 2 && block_open_) {
      out += random_.chance(50) ? "average" : "round(average)";
      return true;
    }
    if (roll >= 3) {
      const Variable* a = any_assigned_variable();
      if (a == nullptr) return false;
      // b is drawn among variables of a's kind and may be a itself, giving a line like "rent -
      // rent".
      const Variable* b = assigned_variable(a->kind);
      // With no partner of the same kind, or money in two currencies, a is scaled or converted on
      // its own instead of being combined.
      if (b == nullptr || (a->kind == Kind::Money && a->currency != b->currency)) {
        out += a->name;
        if (a->kind == Kind::Weight && random_.chance(50)) {
          out += " in ";
          out += random_.pick(weight_units).symbol;
        } else {
          out += " * ";
          small_factor(out);
        }
        return true;
      }
      out += a->name;
      out += random_.chance(70) ? " + " : " - ";
      out += b->name;
      return true;
    }
    return false;
  }

  // ---- line kinds ---------------------------------------------------------

  void expression_line(std::string& out) {
    // The chance is drawn first, so on about 65% of lines context_expression consumes no draws;
    // the kind returned here is not used.
    if (!(random_.chance(35) && context_expression(out))) value_expression(out);
    succeeded();
    trailing_comment(out);
  }

  void aggregate_line(std::string& out) {
    // sum and average are written only while a block is open; otherwise prev, or a plain number
    // when no line has succeeded yet.
    if (block_open_ && random_.chance(60)) {
      out += random_.chance(50) ? "sum" : "average";
    } else if (has_prev_) {
      out += "prev * 3";
    } else {
      number(out);
    }
    succeeded();
  }

  void assignment_line(std::string& out) {
    // The target is chosen before the right-hand side, so a reassigned target may read itself, as
    // in "rent = rent * 2"; a new target cannot, because it joins assigned_ only below.
    Variable& target = assignment_target();
    std::string rhs;
    Kind kind = Kind::Number;
    std::string_view currency;
    // Only a third of the right-hand sides read another variable, so chains
    // of dependent values stay short and the numbers stay in range.
    if (random_.chance(33)) {
      const Variable* source = any_assigned_variable();
      if (source != nullptr) {
        rhs = source->name;
        kind = source->kind;
        currency = source->currency;
        // Case 3 copies the source unchanged, so the target gets its kind and currency as they
        // are.
        switch (random_.below(4)) {
          case 0:
            rhs += " * ";
            small_factor(rhs);
            break;
          case 1:
            rhs += random_.chance(50) ? " + " : " - ";
            percentage(rhs);
            break;
          case 2:
            rhs += " / ";
            small_factor(rhs);
            break;
          default:
            break;
        }
      }
    }
    // A fresh expression is written when the coin said no or when no variable is assigned yet.
    if (rhs.empty()) {
      kind = value_expression(rhs);
      // last_currency_ matches this expression, because money_expression is the only path that
      // returns Kind::Money.
      currency = kind == Kind::Money ? last_currency_ : std::string_view();
    }
    out += target.name;
    // One assignment in ten has no spaces around "=".
    out += random_.chance(90) ? " = " : "=";
    out += rhs;
    if (!target.assigned) {
      target.assigned = true;
      // The index is the reference's offset into variables_, which stays valid because variables_
      // is never resized.
      assigned_.push_back(static_cast<std::size_t>(&target - variables_.data()));
    }
    // Kind and currency are overwritten on each reassignment, so later lines combine the variable
    // with what it holds now.
    target.kind = kind;
    target.currency = currency;
    succeeded();
    trailing_comment(out);
  }

  Variable& assignment_target() {
    // New names while the pool lasts, mixed with reassigning earlier ones.
    if (next_unused_ < variables_.size() && (assigned_.empty() || random_.chance(60))) {
      return variables_[next_unused_++];
    }
    return variables_[assigned_[random_.below(assigned_.size())]];
  }

  void comment_line(std::string& out) {
    if (random_.chance(15)) out += "  ";
    out += random_.chance(60) ? "# " : "// ";
    out += random_.pick(comment_texts);
  }

  void trailing_comment(std::string& out) {
    // Applies to 12% of the lines that call it.
    if (!random_.chance(12)) return;
    out += random_.chance(50) ? " // " : " # ";
    out += random_.pick(comment_texts);
  }

  void error_line(std::string& out) {
    // Eight shapes, each equally likely: unknown name, kg plus km, division by zero, money plus
    // weight, max with one argument, unclosed parenthesis, stray "?", and weight in a distance
    // unit.
    switch (random_.below(8)) {
      case 0:
        out += "unknown_";
        out += std::to_string(random_.below(50));
        out += " * 2";
        break;
      case 1:
        measure(out, kilograms);
        out += " + ";
        measure(out, kilometers);
        break;
      case 2:
        number(out);
        out += " / 0";
        break;
      case 3:
        out += "$";
        number(out, 99);
        out += " + ";
        measure(out, kilograms);
        break;
      case 4:
        out += "max(";
        number(out, 9);
        out += ')';
        break;
      case 5:
        out += "(";
        number(out);
        out += " + 3";
        break;
      case 6:
        number(out);
        out += " ?";
        break;
      default:
        out += "5kg in km";
        break;
    }
  }

  // Records that prev has a value and that the current block has lines for sum and average.
  void succeeded() {
    has_prev_ = true;
    block_open_ = true;
  }

  Random random_;
  std::vector<Variable> variables_;
  std::vector<std::size_t> assigned_;  // indices into variables_, in first-assignment order
  // Names are handed out in pool order; this is the index of the next one never used.
  std::size_t next_unused_ = 0;
  std::string_view last_currency_ = "$";
  bool has_prev_ = false;
  // Set by succeeded and cleared only by a blank line.
  bool block_open_ = false;
};

}  // namespace

std::string generate_notebook(std::size_t lines, std::size_t distinct_variables, std::uint64_t seed) {
  Generator generator(distinct_variables, seed);
  std::string out;
  // The reservation is an estimate of 24 characters per line; zero lines gives an empty string.
  out.reserve(lines * 24);
  for (std::size_t i = 0; i < lines; ++i) {
    // A newline goes only between lines, so there is none at the end.
    if (i > 0) out += '\n';
    generator.line(out);
  }
  return out;
}

std::string ledger_of_new_items(std::size_t lines) {
  std::string out;
  out.reserve(lines * 16);
  for (std::size_t i = 1; i <= lines; ++i) {
    if (i > 1) out += '\n';
    // Amounts are 3 + 2 * (i % 50): item1 is $5, item50 is $3 and item51 is $5 again, so every
    // amount lies between 3 and 101.
    out.append("item").append(std::to_string(i)).append(" = $").append(std::to_string(3 + 2 * (i % 50)));
  }
  return out;
}

std::string command_arguments(std::string_view document) {
  // The key order the page uses; the reader does not depend on it.
  nlohmann::ordered_json arguments;
  arguments["document"] = std::string(document);
  // The number of line feeds is the zero-based index of the last line: "a\nb" has one feed and its
  // last line is 1, and an empty document gives 0.
  const std::size_t line_feeds = static_cast<std::size_t>(std::count(document.begin(), document.end(), '\n'));
  arguments["activeLineIndex"] = static_cast<std::uint32_t>(line_feeds);
  arguments["resultFormat"] = {
      {"maximumFractionDigits", 2},
      {"roundingMode", "halfEven"},
      {"thousandSeparator", "comma"},
      {"decimalSeparator", "period"},
  };
  // dump() with no indent argument writes compact JSON with keys in insertion order.
  return arguments.dump();
}

}  // namespace quorvell::bench
