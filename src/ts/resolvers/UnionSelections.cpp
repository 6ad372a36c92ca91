/*
 * Files the members of a long union under the local names that select their properties, then
 * answers a name with the positions worth checking. Filing walks the members once, in order, so
 * each position list comes out ascending, and the lookup merges two lists relying on that order.
 */
#include "ts/resolvers/UnionSelections.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "ts/Types.h"
#include "ts/resolvers/SelectorRules.h"

namespace corvane::ts {

// Doubling leaves the lowest bit to the selector kind, so a Name and a String key that otherwise
// agree hash differently.
std::size_t UnionSelections::AnswerHash::operator()(const AnswerKey& key) const noexcept {
  std::size_t hash = std::hash<const void*>()(key.function);
  hash = hash * 31 + std::hash<const void*>()(key.version);
  return (hash * 31 + key.selected.hashCode()) * 2 + (key.name ? 1 : 0);
}

// One unsuitable member refuses the whole union; `of` stores that null, so filing is not tried
// again.
std::unique_ptr<UnionSelections::Members> UnionSelections::file(Types flattened, const Types& unionMembers,
                                                                TypeArena& arena) {
  if (flattened.size() < kMinMembers) return nullptr;
  auto entry = std::make_unique<Members>();
  for (std::uint32_t position = 0; position < flattened.size(); ++position) {
    const auto* object = flattened[position]->as<ObjectType>();
    if (!object || object->close() || object->isOptional() || !object->surelyWithoutMetadata()) return nullptr;
    bool anyName = false;
    for (const KeyValuePairType* property : object->properties()) {
      if (const parser::QName* name = ValueSelectorCustomTypeResolver::selectedName(*property, arena)) {
        // The URI is left out, so a hit is a candidate only. Comparing with the last position
        // keeps a member with two such properties from being listed twice.
        std::vector<std::uint32_t>& positions = entry->byName[name->name];
        if (positions.empty() || positions.back() != position) positions.push_back(position);
      }
      anyName = anyName || ValueSelectorCustomTypeResolver::takesAnyName(*property, arena);
    }
    if (anyName) entry->anyName.push_back(position);
  }
  entry->data = unionMembers.data();
  entry->size = unionMembers.size();
  entry->members = std::move(flattened);
  return entry;
}

std::vector<std::uint32_t> UnionSelections::mayMatch(const Members& members, const std::string& local) {
  const auto named = members.byName.find(local);
  if (named == members.byName.end()) return members.anyName;
  std::vector<std::uint32_t> positions;
  positions.reserve(named->second.size() + members.anyName.size());
  // Positions 1, 4 by name and 2, 4 by any name give 1, 2, 4.
  std::set_union(named->second.begin(), named->second.end(), members.anyName.begin(), members.anyName.end(),
                 std::back_inserter(positions));
  return positions;
}

}  // namespace corvane::ts
