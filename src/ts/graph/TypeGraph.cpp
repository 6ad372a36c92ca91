#include "ts/graph/TypeGraph.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "ts/CorvTypeTraverse.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {

TypeGraph::TypeGraph(std::vector<TypeNode*> nodes, TypeGraph* parentGraph, std::shared_ptr<core::Arena> arena,
                     std::shared_ptr<CorvTypeReferenceResolver> typeResolver)
    : nodes_(std::move(nodes)), parentGraph_(parentGraph), arena_(std::move(arena)), typeResolver_(std::move(typeResolver)) {
  for (TypeNode* node : nodes_) node->withParent(this);
}

const TypeGraph::Index& TypeGraph::index() const {
  if (const Index* built = index_.load(std::memory_order_acquire)) return *built;
  std::lock_guard<std::mutex> lock(indexMutex_);
  if (const Index* built = index_.load(std::memory_order_relaxed)) return *built;
  auto index = std::make_unique<Index>();
  index->reserve(nodes_.size());
  for (TypeNode* node : nodes_) index->update(node->astNode(), node);  // the last one made wins
  indexStorage_ = std::move(index);
  index_.store(indexStorage_.get(), std::memory_order_release);
  return *indexStorage_;
}

TypeNode* TypeGraph::findLocalNode(const parser::AstNode* node) const {
  for (const TypeGraph* graph = this; graph; graph = graph->parentGraph_) {
    const Index& index = graph->index();
    if (TypeNode* const* found = index.get(node)) {
      graph->settle(**found);
      return *found;
    }
  }
  return nullptr;
}

TypeNode* TypeGraph::findNode(const parser::AstNode* node) const {
  if (TypeNode* found = findLocalNode(node)) return found;
  for (TypeGraph* sub : subGraphs()) {
    if (TypeNode* found = sub->findNode(node)) return found;
  }
  return nullptr;
}

bool TypeGraph::matches(const Types& stored, const Types& requested) const {
  if (stored.size() != requested.size()) return false;
  TypeHelper helper(*arena_);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    auto guard = answeringGuard(true);
    if (!CorvTypeTraverse::equalsWith(*stored[i], *requested[i], guard, helper, CorvTypeTraverse::Parameters::Whole)) {
      return false;
    }
  }
  return true;
}

namespace {

void mix(std::size_t& hash, std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); }

void mixText(std::size_t& hash, const std::optional<std::string>& text) {
  mix(hash, text ? std::hash<std::string>{}(*text) : 1);
}

// Mixes into `hash` what `CorvTypeTraverse::equalsWith` compares of a type made of plain parts
// alone, so two such types it finds equal mix the same. False for a part it compares otherwise
// (a reference or an intersection it resolves, a type parameter, a function) and past `budget`
// parts.
bool mixParts(std::size_t& hash, const CorvType* type, int& budget) {
  if (!type || --budget < 0) return false;
  mix(hash, static_cast<std::size_t>(type->kind()));
  auto each = [&](const auto& parts) {
    mix(hash, parts.size());
    for (const CorvType* part : parts) {
      if (!mixParts(hash, part, budget)) return false;
    }
    return true;
  };
  switch (type->kind()) {
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector:
    case TypeKind::Intersection:
    case TypeKind::TypeParameter:
    case TypeKind::Function: return false;
    case TypeKind::String: mixText(hash, type->as<StringType>()->value()); return true;
    case TypeKind::Number: mixText(hash, type->as<NumberType>()->value()); return true;
    case TypeKind::Boolean: {
      const std::optional<bool>& value = type->as<BooleanType>()->value();
      mix(hash, value ? (*value ? 3 : 2) : 1);
      return true;
    }
    case TypeKind::Name: {
      const auto& value = type->as<NameType>()->value();
      mix(hash, value ? value->hashCode() : 1);
      return true;
    }
    case TypeKind::Array: return mixParts(hash, type->as<ArrayType>()->of(), budget);
    case TypeKind::TypeType: return mixParts(hash, type->as<TypeType>()->denotedType(), budget);
    case TypeKind::Union: return each(type->as<UnionType>()->of());
    case TypeKind::Object: {
      const auto& object = *type->as<ObjectType>();
      mix(hash, (object.close() ? 2 : 0) + (object.ordered() ? 1 : 0));
      return each(object.properties());
    }
    case TypeKind::KeyValuePair: {
      const auto& pair = *type->as<KeyValuePairType>();
      mix(hash, (pair.optional() ? 2 : 0) + (pair.repeated() ? 1 : 0));
      return mixParts(hash, pair.key(), budget) && mixParts(hash, pair.value(), budget);
    }
    case TypeKind::Key: {
      const auto& key = *type->as<KeyType>();
      return mixParts(hash, key.name(), budget) && each(key.attrs());
    }
    case TypeKind::NameValuePair: {
      const auto& pair = *type->as<NameValuePairType>();
      mix(hash, pair.optional() ? 1 : 0);
      return mixParts(hash, pair.name(), budget) && mixParts(hash, pair.value(), budget);
    }
    default: return true;  // compared by kind alone
  }
}

// The key of a function's argument types, shared by the lists `matches` finds equal: the function
// and what `mixParts` mixes of each argument; none when an argument holds a part compared otherwise.
std::optional<std::size_t> argumentsKey(const parser::AstNode* function, const Types& arguments) {
  constexpr int kParts = 256;
  std::size_t hash = std::hash<const void*>{}(function);
  int budget = kParts;
  mix(hash, arguments.size());
  for (const CorvType* argument : arguments) {
    if (!mixParts(hash, argument, budget)) return std::nullopt;
  }
  return hash;
}

}  // namespace

// The bodies typed per call, in one list for all functions in registration order (a list per
// function took a heap block for each); a removed one keeps its place without a graph. Each entry
// is linked to the next one of its function. Once a function has a few entries, each is linked
// as well to the next one of its function whose argument types have the same key (`argumentsKey`)
// or, without a key, to the function's next entry without one: a look-up then compares the
// arguments of those alone, not of every entry (a function called with N literals types N bodies).
class TypeGraph::FunctionBodies {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The first entry of the function in registration order whose arguments match (kNone: none).
  std::uint32_t find(const TypeGraph& graph, const parser::AstNode* function, const Types& arguments) const {
    const std::uint32_t group = groupOf(function);
    if (group == kNone) return kNone;
    const Group& entries = groups_[group];
    const std::optional<std::size_t> key = entries.keyed ? argumentsKey(function, arguments) : std::nullopt;
    if (!key) {
      // Any entry of the function may match.
      for (std::uint32_t at = entries.all.first; at != kNone; at = links_[at].nextOfFunction) {
        if (matches(graph, at, arguments)) return at;
      }
      return kNone;
    }
    // A keyed list matches only entries of its key (the chain of a key may hold other functions'
    // entries whose key is the same) and entries without one: the first of either.
    std::uint32_t keyed = kNone;
    if (auto alike = alike_.find(*key); alike != alike_.end()) {
      for (std::uint32_t at = alike->second.first; at != kNone; at = links_[at].nextAlike) {
        if (entries_[at].function == function && matches(graph, at, arguments)) {
          keyed = at;
          break;
        }
      }
    }
    for (std::uint32_t at = entries.unkeyed.first; at != kNone && at < keyed; at = links_[at].nextAlike) {
      if (matches(graph, at, arguments)) return at;
    }
    return keyed;
  }

  void add(TypeGraph::FunctionSubGraphEntry entry) {
    if (entries_.empty()) {
      entries_.reserve(kFew);
      links_.reserve(kFew);
      groups_.reserve(kFew);
    }
    const auto at = static_cast<std::uint32_t>(entries_.size());
    std::uint32_t group = groupOf(entry.function);
    if (group == kNone) {
      group = static_cast<std::uint32_t>(groups_.size());
      groups_.push_back(Group{entry.function, {}, {}, 0, false});
      if (groups_.size() > kFew) {
        if (groupOf_.size() == 0) {
          for (std::uint32_t each = 0; each < group; ++each) groupOf_.update(groups_[each].function, each);
        }
        groupOf_.update(entry.function, group);
      }
    }
    Group& entries = groups_[group];
    entries_.push_back(std::move(entry));
    links_.emplace_back();
    append(entries.all, at, &Links::nextOfFunction);
    if (entries.keyed) {
      link(entries, at);
    } else if (++entries.count == kFew) {
      entries.keyed = true;
      for (std::uint32_t each = entries.all.first; each != kNone; each = links_[each].nextOfFunction) link(entries, each);
    }
  }

  TypeGraph::FunctionSubGraphEntry& at(std::uint32_t position) { return entries_[position]; }

  // Every entry with a graph, grouped by function in the order the functions were first registered.
  template <class Visit>
  void forEach(const Visit& visit) const {
    for (const Group& entries : groups_) {
      for (std::uint32_t at = entries.all.first; at != kNone; at = links_[at].nextOfFunction) {
        if (entries_[at].graph) visit(entries_[at]);
      }
    }
  }

 private:
  struct Chain {
    std::uint32_t first = kNone;
    std::uint32_t last = kNone;
  };
  struct Links {
    std::uint32_t nextOfFunction = kNone;
    std::uint32_t nextAlike = kNone;
  };
  struct Group {
    const parser::AstNode* function;
    Chain all;
    Chain unkeyed;
    std::uint32_t count;  // entries made while not keyed
    bool keyed;           // the entries are linked by their keys
  };
  // A few functions are found by a look through their list, and a few entries of a function by a
  // look through its entries.
  static constexpr std::uint32_t kFew = 8;

  std::uint32_t groupOf(const parser::AstNode* function) const {
    if (groups_.size() > kFew) {
      const std::uint32_t* found = groupOf_.get(function);
      return found ? *found : kNone;
    }
    for (std::uint32_t at = 0; at < groups_.size(); ++at) {
      if (groups_[at].function == function) return at;
    }
    return kNone;
  }

  // Links the entry after the group's last of its key, or of none.
  void link(Group& entries, std::uint32_t at) {
    const FunctionSubGraphEntry& entry = entries_[at];
    const std::optional<std::size_t> key = argumentsKey(entry.function, entry.parameterTypes);
    append(key ? alike_[*key] : entries.unkeyed, at, &Links::nextAlike);
  }

  bool matches(const TypeGraph& graph, std::uint32_t at, const Types& arguments) const {
    const TypeGraph::FunctionSubGraphEntry& entry = entries_[at];
    return entry.graph && graph.matches(entry.parameterTypes, arguments);
  }

  void append(Chain& chain, std::uint32_t at, std::uint32_t Links::*next) {
    if (chain.last != kNone) {
      links_[chain.last].*next = at;
    } else {
      chain.first = at;
    }
    chain.last = at;
  }

  std::vector<TypeGraph::FunctionSubGraphEntry> entries_;
  std::vector<Links> links_;
  std::vector<Group> groups_;  // in the order the functions were first registered
  utils::AddressMap<const parser::AstNode, std::uint32_t> groupOf_;  // past a few functions
  std::unordered_map<std::size_t, Chain> alike_;  // by the function and the arguments' key
};

TypeGraph::~TypeGraph() = default;

std::vector<TypeGraph*> TypeGraph::subGraphs() const {
  std::vector<TypeGraph*> graphs;
  if (bodies_) bodies_->forEach([&](const FunctionSubGraphEntry& entry) { graphs.push_back(entry.graph.get()); });
  return graphs;
}

std::vector<std::pair<TypeGraph*, std::string>> TypeGraph::subGraphsWithLabel() const {
  std::vector<std::pair<TypeGraph*, std::string>> graphs;
  if (!bodies_) return graphs;
  bodies_->forEach([&](const FunctionSubGraphEntry& entry) {
    std::string label;
    for (std::size_t i = 0; i < entry.parameterTypes.size(); ++i) {
      if (i > 0) label += ",";
      label += entry.parameterTypes[i]->toString();
    }
    graphs.emplace_back(entry.graph.get(), std::move(label));
  });
  return graphs;
}

void TypeGraph::addFunctionSubGraph(const parser::AstNode* function, Types parameterTypes,
                                    std::shared_ptr<TypeGraph> graph,
                                    std::shared_ptr<parser::MessageCollector> collector) {
  if (!bodies_) bodies_ = std::make_unique<FunctionBodies>();
  if (graph) graph->typedFunction_ = function;
  bodies_->add(FunctionSubGraphEntry{function, std::move(parameterTypes), std::move(graph), std::move(collector)});
}

TypeGraph::FunctionSubGraphEntry* TypeGraph::getFunctionSubGraph(const parser::AstNode* function,
                                                                 const Types& parameterTypes) {
  if (!bodies_) return nullptr;
  const std::uint32_t at = bodies_->find(*this, function, parameterTypes);
  return at == FunctionBodies::kNone ? nullptr : &bodies_->at(at);
}

void TypeGraph::removeFunctionSubGraph(const parser::AstNode* function, const Types& parameterTypes) {
  if (!bodies_) return;
  const std::uint32_t at = bodies_->find(*this, function, parameterTypes);
  if (at == FunctionBodies::kNone) return;
  // Its place stays in the lists; nothing finds an entry without a graph.
  FunctionSubGraphEntry& entry = bodies_->at(at);
  entry.graph = nullptr;
  entry.messageCollector = nullptr;
  entry.parameterTypes.clear();
}

}  // namespace corvane::ts
