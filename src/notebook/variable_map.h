#pragma once

// The names an expression can see, looked up by exact text. A notebook pass
// only ever adds names and changes values, so the table is flat: the entries
// in the order they were first assigned, and an open-addressing index of
// them. Adding a new name touches one slot of the index and the end of the
// entries, where a node-based table would chase pointers all over memory:
// a ledger of 100,000 new names stays as cheap per line as one of 10,000.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "notebook/types/value.h"

namespace notebook::evaluator {

class VariableMap {
 public:
  VariableMap() = default;
  VariableMap(std::initializer_list<std::pair<std::string, types::EvaluationValue>> entries);

  // The value of `name`, or none.
  const types::EvaluationValue* find(std::string_view name) const;
  // Sets `name` to `value`; true when the name is new.
  bool insert_or_assign(std::string_view name, const types::EvaluationValue& value);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    types::EvaluationValue value;
    std::uint64_t hash;
  };
  // An entry's index + 1 (0: empty) and the top bits of its hash, which
  // spare reading the entry for most slots that hold another name.
  struct Slot {
    std::uint32_t entry = 0;
    std::uint32_t tag = 0;
  };

  // The slot that holds `name`, or the empty slot where it would go.
  std::size_t slot_for(std::string_view name, std::uint64_t hash) const;
  void grow();

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two long, at most half full
};

}  // namespace notebook::evaluator
