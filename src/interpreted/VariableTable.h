#pragma once

// The slot numbering of one compiled unit (a script or a module): every name the unit declares
// or references has one slot for the whole unit, and frames of the unit hold as many values as
// the table has slots. The script compiler fills the tables while it translates the unit; after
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
    const auto [place, added] = slots_.try_emplace(std::string(name), size());
    if (added) variables_.push_back(NameSlot{place->first, place->second, std::nullopt});
    return NameSlot{place->first, place->second, std::nullopt};
  }
  // The slot of the variable of that name (exact comparison), or -1.
  std::int32_t indexOf(std::string_view name) const {
    const auto found = slots_.find(name);
    return found == slots_.end() ? -1 : found->second;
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
  // Transparent hashing, so a lookup by view makes no string.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };
  std::vector<NameSlot> variables_;
  std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>> slots_;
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
