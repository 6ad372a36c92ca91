#pragma once

// The slot numbering of one compiled unit (a script or a module): every name the unit declares
// or references has one slot for the whole unit, and frames of the unit hold as many values as
// the table has slots (the call frames of a function that no other encloses hold those of its
// FrameLayout alone). The script compiler fills the tables while it translates the unit; after
// that they are shared read-only by every run, on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "utils/StringHelper.h"

namespace corvane::interpreted {

class DirectiveOption;

// A compiled name: its text, its slot and, for a variable of an imported module, the module's own
// slot in the importing unit's module table. Equal when the names are.
struct NameSlot {
  std::string name;
  std::int32_t slot = -1;
  std::optional<std::int32_t> moduleSlot;

  // The same name and slot, read from the module at that module slot.
  NameSlot fqn(std::int32_t module) const { return NameSlot{name, slot, module}; }
  friend bool operator==(const NameSlot& a, const NameSlot& b) noexcept { return a.name == b.name; }
};

class VariableTable {
 public:
  // The existing slot of the name, else a new one appended.
  NameSlot createVariable(std::string_view name) {
    const std::uint32_t hash = hashOf(name);
    std::size_t at = placeOf(name, hash);
    if (index_.empty() || index_[at].slot < 0) {
      if ((variables_.size() + 1) * 2 > index_.size()) {
        grow();
        at = placeOf(name, hash);
      }
      index_[at] = Entry{hash, size()};
      variables_.push_back(NameSlot{std::string(name), size(), std::nullopt});
      return variables_.back();
    }
    return NameSlot{variables_[static_cast<std::size_t>(index_[at].slot)].name, index_[at].slot, std::nullopt};
  }
  // The slot of the variable of that name (exact comparison), or -1.
  std::int32_t indexOf(std::string_view name) const {
    if (index_.empty()) return -1;
    return index_[placeOf(name, hashOf(name))].slot;
  }
  std::int32_t size() const noexcept { return static_cast<std::int32_t>(variables_.size()); }
  // In slot order.
  const std::vector<NameSlot>& variables() const noexcept { return variables_; }
  // The names in slot order (for the debugger).
  std::vector<std::string> variableNames() const {
    std::vector<std::string> names;
    names.reserve(variables_.size());
    for (const NameSlot& variable : variables_) names.push_back(variable.name);
    return names;
  }

  // The table without slots, shared.
  static const VariableTable& empty() {
    static const VariableTable table;
    return table;
  }

 private:
  // An open-addressed index of the slots by their names' hashes (empty entries hold slot -1), at
  // most half full: no heap block and no string per name beyond its slot's own.
  struct Entry {
    std::uint32_t hash = 0;
    std::int32_t slot = -1;
  };
  static std::uint32_t hashOf(std::string_view name) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
  }
  static std::size_t startOf(std::uint32_t hash) noexcept { return hash ^ (hash >> 16); }
  // The entry of the name, else the empty entry where it would go (0 while the index is empty).
  std::size_t placeOf(std::string_view name, std::uint32_t hash) const noexcept {
    if (index_.empty()) return 0;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t at = startOf(hash) & mask;; at = (at + 1) & mask) {
      const Entry& entry = index_[at];
      if (entry.slot < 0) return at;
      if (entry.hash == hash && utils::StringHelper::sameName(variables_[static_cast<std::size_t>(entry.slot)].name, name)) return at;
    }
  }
  void grow() {
    std::vector<Entry> old;
    old.swap(index_);
    index_.assign(old.empty() ? 32 : old.size() * 2, Entry{});
    // The slots up to the index's next growth, in one block.
    variables_.reserve(index_.size() / 2);
    const std::size_t mask = index_.size() - 1;
    for (const Entry& entry : old) {
      if (entry.slot < 0) continue;
      std::size_t at = startOf(entry.hash) & mask;
      while (index_[at].slot >= 0) at = (at + 1) & mask;
      index_[at] = entry;
    }
  }
  std::vector<NameSlot> variables_;
  std::vector<Entry> index_;
};

// One declared input: the slot that receives its value, whether the value is materialised first,
// the reader options written in its declaration (in the unit's arena) and the format it names
// ("application/json" as a MIME type, or a format id; empty when none is written).
struct ExternalBinding {
  ExternalBinding(NameSlot nameSlot, bool needsMaterialize = false, bool streamCapable = false,
                  std::vector<const DirectiveOption*> options = {}, std::optional<std::string> mimeType = std::nullopt,
                  std::optional<std::string> dataFormatId = std::nullopt)
      : nameSlot(std::move(nameSlot)),
        needsMaterialize(needsMaterialize),
        streamCapable(streamCapable),
        options(std::move(options)),
        mimeType(std::move(mimeType)),
        dataFormatId(std::move(dataFormatId)) {}

  NameSlot nameSlot;
  bool needsMaterialize = false;
  bool streamCapable = false;
  std::vector<const DirectiveOption*> options;
  std::optional<std::string> mimeType;
  std::optional<std::string> dataFormatId;
};

class ExternalBindings {
 public:
  // Appends the binding unless one of the same name is there (the first declaration wins).
  void addVariable(ExternalBinding binding) {
    if (!names_.insert(binding.nameSlot.name).second) return;
    bindings_.push_back(std::move(binding));
  }
  // In declaration order.
  const std::vector<ExternalBinding>& externalVars() const noexcept { return bindings_; }

  static const ExternalBindings& empty() {
    static const ExternalBindings bindings;
    return bindings;
  }

 private:
  std::vector<ExternalBinding> bindings_;
  std::unordered_set<std::string> names_;
};

}  // namespace corvane::interpreted
