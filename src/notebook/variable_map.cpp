/*
 * Keeps entries in first-assignment order in a vector and indexes them with a linear-probing slot
 * array. Lookups and inserts both go through slot_for. An insert grows the index before probing,
 * so the index stays at most half full and a probe always meets an empty slot.
 */
#include "notebook/variable_map.h"

#include <functional>

namespace notebook::evaluator {
namespace {

// These are the high 32 bits, while the low bits pick the starting slot, so the tag compares bits
// the position does not already imply.
std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

VariableMap::VariableMap(std::initializer_list<std::pair<std::string, types::EvaluationValue>> entries) {
  for (const auto& [name, value] : entries) insert_or_assign(name, value);
}

std::size_t VariableMap::slot_for(std::string_view name, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // Probes from hash & mask and wraps around the table.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0) return i;
    if (slot.tag == tag_of(hash) && entries_[slot.entry - 1].name == name) return i;
  }
}

const types::EvaluationValue* VariableMap::find(std::string_view name) const {
  // With no entries the slot array may still be empty, and a mask taken from size zero would wrap.
  if (entries_.empty()) return nullptr;
  const Slot& slot = slots_[slot_for(name, std::hash<std::string_view>{}(name))];
  return slot.entry == 0 ? nullptr : &entries_[slot.entry - 1].value;
}

bool VariableMap::insert_or_assign(std::string_view name, const types::EvaluationValue& value) {
  // Growing first keeps the index at most half full. With 16 slots the 8th name fits (2 × 8 = 16),
  // while the 9th doubles the table to 32.
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  const std::uint64_t hash = std::hash<std::string_view>{}(name);
  Slot& slot = slots_[slot_for(name, hash)];
  if (slot.entry != 0) {
    entries_[slot.entry - 1].value = value;
    return false;
  }
  entries_.push_back({std::string(name), value, hash});
  slot = {static_cast<std::uint32_t>(entries_.size()), tag_of(hash)};
  return true;
}

void VariableMap::grow() {
  // Rebuilds the index from the stored hashes without rehashing names; entries keep their
  // positions and indices.
  slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    std::size_t i = entries_[e].hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = {static_cast<std::uint32_t>(e + 1), tag_of(entries_[e].hash)};
  }
}

}  // namespace notebook::evaluator
