#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/ast/QName.h"
#include "ts/CorvType.h"

namespace corvane::ts {

class FunctionType;
class UnionType;

// The value selections of a name over long unions of open objects (`x.k`, `x: {k: "v0"} | ...`),
// one entry per union of one type check: its members as the call splits them, filed by the local
// names their properties are selected by, and the answers of whole selections that reported
// nothing, per function, selector kind, name and language version. A selection then visits the
// members that may hold its name instead of checking and copying every member, and a selection
// made before answers at once. One check, one thread; the unions are the check's (their arena
// outlives it).
class UnionSelections {
 public:
  // Fewer members than this: the call checks each as it is.
  static constexpr std::size_t kMinMembers = 17;

  struct AnswerKey {
    const FunctionType* function = nullptr;
    const void* version = nullptr;
    bool name = false;  // a Name selector, else a String
    parser::QName selected;
    bool operator==(const AnswerKey& other) const {
      return function == other.function && version == other.version && name == other.name &&
             selected == other.selected;
    }
  };
  struct AnswerHash {
    std::size_t operator()(const AnswerKey& key) const noexcept;
  };

  struct Members {
    const CorvType* const* data = nullptr;  // the union's member list when filed
    std::size_t size = 0;
    Types members;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byName;
    std::vector<std::uint32_t> anyName;
    std::unordered_map<AnswerKey, const CorvType*, AnswerHash> answers;
  };

  // The union's entry; null when a member is no open object without metadata or optional mark,
  // or the union is short. `flattened` gives its members as the call splits them, asked once.
  template <typename Flatten>
  Members* of(const UnionType& union_, const Types& unionMembers, TypeArena& arena, Flatten&& flattened) {
    auto [at, fresh] = unions_.try_emplace(&union_);
    if (!fresh) return at->second && at->second->data == unionMembers.data() ? at->second.get() : nullptr;
    at->second = file(flattened(), unionMembers, arena);
    return at->second.get();
  }

  // The positions of the members a selection of `local` may match, ascending: those with a property
  // of that local name or one that takes any name.
  static std::vector<std::uint32_t> mayMatch(const Members& members, const std::string& local);

 private:
  static std::unique_ptr<Members> file(Types flattened, const Types& unionMembers, TypeArena& arena);
  std::unordered_map<const UnionType*, std::unique_ptr<Members>> unions_;
};

}  // namespace corvane::ts
