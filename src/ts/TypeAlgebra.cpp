// The constructive half of the algebra: unions (unify, flattening), intersections (intersec and
// the intersection rules, with a pair guard over references), property intersection. Results are
// new types in the helper's arena; inputs are never marked.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ThreadArming.h"
#include "core/Utf.h"
#include "platform/math/BigDecimal.h"
#include "platform/text/CaseMapping.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/MemberCoverIndex.h"
#include "ts/TypeHelper.h"
#include "ts/TypeSteps.h"

namespace corvane::ts {

namespace {

// The walks of a long union that may answer it as it is, a bit each.
constexpr std::uint8_t kSimplified = 1;
constexpr std::uint8_t kWithoutParameters = 2;

const UnionType* longUnion(const CorvType& type) {
  const auto* union_ = type.as<UnionType>();
  return union_ && union_->of().size() > kComparedPairwise ? union_ : nullptr;
}

// Locale-free lower case, compared by UTF-16 units: the sort key of merged names.
std::u16string sortKey(const std::string& text) {
  return platform::toLowerCase(core::toUtf16(text), platform::CaseRules::Root);
}

template <class T, class Key>
void sortByLowerCase(std::vector<T>& items, Key&& keyOf) {
  std::vector<std::pair<std::u16string, T>> keyed;
  keyed.reserve(items.size());
  for (const auto& item : items) keyed.emplace_back(sortKey(keyOf(item)), item);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].second;
}

bool equalNumbers(const std::string& a, const std::string& b) {
  if (a == b) return true;
  try {
    return platform::BigDecimal::parse(a).compareTo(platform::BigDecimal::parse(b)) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// The literal rule of String, Boolean and Number: a plain side gives the other; two literals give
// the left one when equal, else Nothing.
template <class T, class Same>
const CorvType* literalIntersection(const CorvType& left, const CorvType& right, TypeArena& arena, Same&& same) {
  const auto* other = right.as<T>();
  if (!other) return arena.make<NothingType>();
  const auto& l = left.as<T>()->value();
  if (!l) return &right;
  if (!other->value()) return &left;
  return same(*l, *other->value()) ? &right : static_cast<const CorvType*>(arena.make<NothingType>());
}

}  // namespace

const CorvType* TypeHelper::unionWithoutSimplification(const Types& members) const {
  if (members.empty()) return arena_.make<AnyType>();
  if (members.size() == 1) return members.front();
  return arena_.make<UnionType>(members);
}

const CorvType* TypeHelper::unionWithoutSimplification(Types&& members) const {
  if (members.empty()) return arena_.make<AnyType>();
  if (members.size() == 1) return members.front();
  return arena_.make<UnionType>(std::move(members));
}

namespace {

// Whether a type carries nothing but its parts: no label, metadata, constraints, optional flag,
// parent key or location (what a union unify makes carries).
bool unmarked(const CorvType& type) {
  return !type.storedLabel() && !type.storedMetadata() && !type.storedMetadataConstraints() && !type.isOptional() &&
         !type.parentKey() && type.location().get() == &parser::UnknownLocation::instance();
}

// Drops each unified union whose members the list holds again later as another unified union's
// (a copy placed elsewhere, or the union itself): every member of it is a member of the later one,
// which covers it, so dedupTypes keeps what it keeps without it (n items typed by one union are
// not n copies of its members). A unified union holds no Any.
void dropEarlierRepeats(Types& members) {
  std::size_t unions = 0;
  for (const CorvType* member : members) unions += member->is<UnionType>() ? 1 : 0;
  if (unions < 2) return;
  struct SameMembers {
    std::size_t operator()(const UnionType* union_) const noexcept { return MembersHash()(union_->of()); }
    bool operator()(const UnionType* a, const UnionType* b) const noexcept { return a->of() == b->of(); }
  };
  std::unordered_set<const UnionType*, SameMembers, SameMembers> later;
  std::vector<std::uint8_t> drop(members.size(), 0);
  bool dropped = false;
  for (std::size_t i = members.size(); i-- > 0;) {
    const auto* union_ = members[i]->as<UnionType>();
    if (!union_ || !union_->unified() || later.insert(union_).second) continue;
    drop[i] = 1;
    dropped = true;
  }
  if (!dropped) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!drop[i]) members[kept++] = members[i];
  }
  members.resize(kept);
}

}  // namespace

const CorvType* TypeHelper::reunified(const UnionType& unified) const {
  // Unifying the members again gives them as they are: the union itself stands for that union
  // unless something marked it since.
  if (unmarked(unified)) return &unified;
  auto* joined = arena_.make<UnionType>(unified, SameMembersAs{});
  joined->markUnified();
  return joined;
}

const CorvType* TypeHelper::unify(const Types& members) const {
  // One member that is no union is its own union (what the lists below make of it).
  if (members.size() == 1 && !members.front()->as<UnionType>()) return members.front();
  if (const auto* unified = members.size() == 1 ? members.front()->as<UnionType>() : nullptr; unified && unified->unified()) {
    return reunified(*unified);
  }
  // The members are flattened into a list of their own only when one is a union; the deduplicated
  // list becomes the union's.
  const bool nested = std::any_of(members.begin(), members.end(), [](const CorvType* m) { return m->is<UnionType>(); });
  if (!nested) return joinDeduplicated(dedupTypes(Types(members)));
  Types once(members);
  dropEarlierRepeats(once);
  return joinDeduplicated(dedupTypes(inlineUnionTypes(once)));
}

const CorvType* TypeHelper::unify(Types&& members) const {
  if (members.size() == 1 && !members.front()->as<UnionType>()) return members.front();
  if (const auto* unified = members.size() == 1 ? members.front()->as<UnionType>() : nullptr; unified && unified->unified()) {
    return reunified(*unified);
  }
  const bool nested = std::any_of(members.begin(), members.end(), [](const CorvType* m) { return m->is<UnionType>(); });
  if (!nested) return joinDeduplicated(dedupTypes(std::move(members)));
  dropEarlierRepeats(members);
  return joinDeduplicated(dedupTypes(inlineUnionTypes(members)));
}

const CorvType* TypeHelper::joinDeduplicated(Types&& unique) const {
  if (unique.size() < 2) return unionWithoutSimplification(std::move(unique));
  auto* joined = arena_.make<UnionType>(std::move(unique));
  joined->markUnified();
  return joined;
}

const CorvType* TypeHelper::simplify(const CorvType& type) const {
  return unlessUnchanged(type, kSimplified, [&] {
    return CorvTypeTraverse::treeMap(
        &type,
        [&](const CorvType& part) -> const CorvType* {
          if (part.isReference()) return &part;
          if (const auto* members = part.as<UnionType>()) {
            Types inlined = inlineUnionTypes(members->of());
            if (inlined == members->of()) return nullptr;
            return arena_.make<UnionType>(std::move(inlined));
          }
          return nullptr;
        },
        arena_);
  });
}

const CorvType* TypeHelper::intersec(const CorvType& left, const CorvType& right) const {
  return joinIntersection(left, right);
}

const CorvType* TypeHelper::unresolvedIntersection(const CorvType& left, const CorvType& right) const {
  IntersectionType* joined = joinIntersection(left, right);
  joined->markUnresolvable();
  return joined;
}

IntersectionType* TypeHelper::joinIntersection(const CorvType& left, const CorvType& right) const {
  Types members;
  const auto* l = left.as<IntersectionType>();
  const auto* r = right.as<IntersectionType>();
  if (l) {
    members = l->of();
  } else {
    members.push_back(&left);
  }
  if (r) {
    members.insert(members.end(), r->of().begin(), r->of().end());
  } else {
    members.push_back(&right);
  }
  Types unique;
  for (const auto* member : members) {
    if (std::none_of(unique.begin(), unique.end(), [&](const CorvType* u) { return *u == *member; })) {
      unique.push_back(member);
    }
  }
  return arena_.make<IntersectionType>(std::move(unique));
}

namespace {

thread_local std::unique_ptr<WalkPaths> threadWalkPaths;
[[maybe_unused]] const bool threadWalkPathsArmed = core::addThreadArm([]() noexcept { (void)&threadWalkPaths; });

}  // namespace

WalkPaths& walkPaths() {
  if (!threadWalkPaths) threadWalkPaths = std::make_unique<WalkPaths>();
  return *threadWalkPaths;
}

DoubleRecursionDetector<const CorvType*> TypeHelper::createDoubleRecursionIntersectionDetector() const {
  // The pairs are those of every intersection on the thread: the unresolved pair a recursion
  // answers, resolved again under a fresh guard by an operation nested in this one (structural
  // equality normalising it inside unify, the parameters of two functions), meets the pair
  // instead of starting it over without end.
  return DoubleRecursionDetector<const CorvType*>(
      [this](CorvTypePair pair, std::function<const CorvType*()>) {
        return unresolvedIntersection(*pair.left, *pair.right);
      },
      walkPaths().intersections);
}

Properties TypeHelper::intersectProperties(const Properties& left, const Properties& right) const {
  const Properties* lists[] = {&left, &right};
  return intersectProperties(lists);
}

Properties TypeHelper::intersectProperties(std::span<const Properties* const> lists) const {
  Properties inOrder;
  if (lists.size() == 2 && mergedInOrder(*lists[0], *lists[1], inOrder)) return inOrder;
  // Groups by the key's name type (or the key itself), in order of first appearance, found by
  // the record hash: an intersection of n one-property objects groups n properties.
  std::vector<Properties> groups;
  struct GroupKeyHash {
    std::size_t operator()(const CorvType* type) const { return type->hashCode(); }
  };
  struct GroupKeyEqual {
    bool operator()(const CorvType* a, const CorvType* b) const { return *a == *b; }
  };
  std::unordered_map<const CorvType*, std::size_t, GroupKeyHash, GroupKeyEqual> groupOf;
  auto groupKey = [](const KeyValuePairType* p) -> const CorvType* {
    const auto* key = p->key()->as<KeyType>();
    return key ? key->name() : p->key();
  };
  for (const Properties* list : lists) {
    for (const auto* property : *list) {
      auto [found, added] = groupOf.emplace(groupKey(property), groups.size());
      if (added) {
        groups.push_back({property});
      } else {
        groups[found->second].push_back(property);
      }
    }
  }
  Properties merged;
  for (const auto& group : groups) {
    if (group.size() == 1) {
      merged.push_back(group.front());
      continue;
    }
    Types values;
    bool optional = true;
    const KeyType* firstKey = nullptr;
    std::vector<std::vector<const NameValuePairType*>> attributeGroups;
    for (const auto* property : group) {
      values.push_back(property->value());
      optional = optional && property->optional();
      if (const auto* key = property->key()->as<KeyType>()) {
        if (!firstKey) firstKey = key;
        for (const auto* attribute : key->attrs()) {
          auto found = std::find_if(attributeGroups.begin(), attributeGroups.end(), [&](const auto& g) {
            return *g.front()->name() == *attribute->name();
          });
          if (found != attributeGroups.end()) {
            found->push_back(attribute);
          } else {
            attributeGroups.push_back({attribute});
          }
        }
      }
    }
    const CorvType* key = group.front()->key();
    if (firstKey) {
      std::vector<const NameValuePairType*> attributes;
      for (const auto& attributeGroup : attributeGroups) {
        Types attributeValues;
        for (const auto* attribute : attributeGroup) attributeValues.push_back(attribute->value());
        attributes.push_back(
            arena_.make<NameValuePairType>(attributeGroup.front()->name(), unify(attributeValues), false));
      }
      sortByLowerCase(attributes, [](const NameValuePairType* a) { return a->name()->toString(); });
      key = arena_.make<KeyType>(firstKey->name(), std::move(attributes));
    }
    auto* property = KeyValuePairType::make(arena_, key, unify(values), optional, true);
    for (const auto* member : group) {
      member->copyMetadataConstraintsTo(*property);
      member->copyMetadataTo(*property);
    }
    merged.push_back(property);
  }
  sortByLowerCase(merged, [](const KeyValuePairType* p) { return p->getKeyName(); });
  return merged;
}

const CorvType* TypeHelper::intersectObjectRun(const CorvType& first, const Types& members, std::size_t& from) const {
  const auto* object = first.as<ObjectType>();
  if (!object || from >= members.size() || !members[from]->is<ObjectType>()) return nullptr;
  // Only the first pair can be on the path: each later step pairs a new object.
  const std::vector<CorvTypePair>& objects = walkPaths().objects;
  const CorvTypePair pair{&first, members[from]};
  if (std::find(objects.begin(), objects.end(), pair) != objects.end()) return nullptr;
  std::vector<const Properties*> lists{&object->properties()};
  bool close = object->close();
  bool ordered = object->ordered();
  for (; from < members.size(); ++from) {
    const auto* next = members[from]->as<ObjectType>();
    if (!next) break;
    progress();
    lists.push_back(&next->properties());
    close = close && next->close();
    ordered = ordered && next->ordered();
  }
  return arena_.make<ObjectType>(intersectProperties(lists), close, ordered);
}

namespace {

// An object type whose properties the algebraic rules pair by name alone: each keyed by a plain
// name (no attributes, not matching every namespace), none repeated, no two of one name.
bool pairsByNameAlone(const ObjectType& object) {
  std::unordered_set<parser::QName> names;
  for (const auto* property : object.properties()) {
    const auto* key = property->key()->as<KeyType>();
    if (!key || !key->attrs().empty() || property->repeated()) return false;
    const parser::QName* name = ObjectTypeHelper::nameOf(*property);
    if (!name || name->matchesAllNs || !names.insert(*name).second) return false;
  }
  return true;
}

}  // namespace

const CorvType* TypeHelper::intersectObjectRunAlgebraically(const CorvType& first, const Types& members,
                                                            std::size_t& from, IntersectionGuard& guard) const {
  const auto* object = first.as<ObjectType>();
  if (!object || !pairsByNameAlone(*object)) return nullptr;
  std::size_t end = from;
  while (end < members.size()) {
    const auto* next = members[end]->as<ObjectType>();
    if (!next || !pairsByNameAlone(*next)) break;
    ++end;
  }
  if (end - from < 2) return nullptr;
  std::vector<CorvTypePair>& objects = walkPaths().objects;
  const CorvTypePair firstPair{&first, members[from]};
  if (std::find(objects.begin(), objects.end(), firstPair) != objects.end()) return nullptr;

  // The defaults a side without a property of a name stands with.
  const CorvType* anyDefault = ObjectTypeHelper::implicitDefaultProperty(arena_, false);
  const CorvType* nothingDefault = ObjectTypeHelper::implicitDefaultProperty(arena_, true);
  auto pair = [&](const CorvType& l, const CorvType& r) {
    return resolveIntersection(*simplify(l), *simplify(r), guard, true);
  };
  // The entries by name, in the order of first occurrence, and the last step that paired each (0:
  // a property of the first object, not paired yet).
  Types entries;
  std::vector<std::size_t> met;
  std::unordered_map<parser::QName, std::size_t> at;
  for (const auto* property : object->properties()) {
    at.emplace(*ObjectTypeHelper::nameOf(*property), entries.size());
    entries.push_back(property);
    met.push_back(0);
  }
  bool closed = object->close();
  // Whether an entry makes the object empty: no property, or a required one that holds no value.
  auto emptied = [&](const CorvType* entry) {
    const auto* property = entry->as<KeyValuePairType>();
    return !property || (!property->optional() && isEmptyType(*property->value()));
  };
  std::vector<std::pair<std::size_t, const KeyValuePairType*>> known;
  const std::size_t steps = end - from;
  for (std::size_t step = 1; step <= steps; ++step, ++from) {
    progress();
    const auto& member = *members[from]->as<ObjectType>();
    // The first pair is on the path while its step runs; the later steps pair a new object.
    struct Pop {
      std::vector<CorvTypePair>* objects;
      ~Pop() {
        if (objects) objects->pop_back();
      }
    } pop{step == 1 ? &objects : nullptr};
    if (step == 1) objects.push_back(firstPair);
    known.clear();
    Properties added;
    for (const auto* property : member.properties()) {
      auto found = at.find(*ObjectTypeHelper::nameOf(*property));
      if (found == at.end()) {
        added.push_back(property);
      } else {
        known.emplace_back(found->second, property);
      }
    }
    std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool empty = false;
    auto meet = [&](std::size_t index, const CorvType& with) {
      entries[index] = pair(*entries[index], with);
      met[index] = step;
      empty = empty || emptied(entries[index]);
    };
    if (step == 1 || member.close()) {
      // Every name so far, in order, with the member's property or its default.
      const CorvType& fallback = *(member.close() ? nothingDefault : anyDefault);
      std::size_t next = 0;
      for (std::size_t index = 0; index < met.size(); ++index) {
        if (next < known.size() && known[next].first == index) {
          meet(index, *known[next++].second);
        } else {
          meet(index, fallback);
        }
      }
    } else {
      for (const auto& [index, property] : known) meet(index, *property);
    }
    for (const auto* property : added) {
      at.emplace(*ObjectTypeHelper::nameOf(*property), entries.size());
      entries.push_back(pair(*(closed ? nothingDefault : anyDefault), *property));
      met.push_back(step);
      empty = empty || emptied(entries.back());
    }
    closed = closed || member.close();
    if (empty) {
      from = end;
      return arena_.make<NothingType>();
    }
  }
  // An entry a later open member lacked met that member's default, which makes of it what it
  // makes at once.
  Properties properties;
  properties.reserve(entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (met[index] < steps) entries[index] = pair(*entries[index], *anyDefault);
    const auto* property = entries[index]->as<KeyValuePairType>();
    if (!property) return arena_.make<NothingType>();
    properties.push_back(property);
  }
  const auto* result = arena_.make<ObjectType>(std::move(properties), closed, false);
  return isEmptyType(*result) ? static_cast<const CorvType*>(arena_.make<NothingType>()) : result;
}

// The long unions the helper met, each with the index of its members by their literals
// (`LiteralRefusals`) and the walks that answered it as it is, kept by the union and its list of
// members. The algebra makes the index when an object with a required literal property first meets
// the union, or a type of literals alone the second time (meeting literal members costs less than
// filing them once), a check the second time a value meets it there; it serves every later one:
// the cases of a match, the tests of a chain of `is`, the values a check meets the union with, the
// literals subtracted it.
class TypeHelper::LongUnions {
 public:
  LiteralRefusals& literals(const UnionType& union_) {
    Met& met = metOf(union_);
    if (!met.literals) met.literals = std::make_unique<LiteralRefusals>(union_.of());
    return *met.literals;
  }
  // The index, or none the first time a union is asked this way.
  LiteralRefusals* literalsMetBefore(const UnionType& union_) {
    Met& met = metOf(union_);
    if (!met.literals && !met.askedBefore) {
      met.askedBefore = true;
      return nullptr;
    }
    return &literals(union_);
  }

  // Whether the walk (`simplify`, `removeTypeParameters`: a bit each) answered the union itself.
  bool unchanged(const UnionType& union_, std::uint8_t walk) { return (metOf(union_).unchanged & walk) != 0; }
  void answeredItself(const UnionType& union_, std::uint8_t walk) { metOf(union_).unchanged |= walk; }

 private:
  struct Met {
    const CorvType* const* data = nullptr;  // the members the entry was made of
    std::size_t size = 0;
    std::unique_ptr<LiteralRefusals> literals;
    std::uint8_t unchanged = 0;  // the walks that answered the union itself
    bool askedBefore = false;
  };

  Met& metOf(const UnionType& union_) {
    Met& met = unions_[&union_];
    if (met.data != union_.of().data() || met.size != union_.of().size()) {
      met = Met{};
      met.data = union_.of().data();
      met.size = union_.of().size();
    }
    return met;
  }

  std::unordered_map<const UnionType*, Met> unions_;

 public:
  // The sort key of a property's name (a long object intersected at every link of a chain of
  // `++` reads each of its properties' keys again).
  const std::u16string& sortKeyOf(const KeyValuePairType& property) {
    auto [found, added] = sortKeys_.try_emplace(&property);
    if (added) found->second = sortKey(property.getKeyName());
    return found->second;
  }

  // The resolved forms of intersections of plain objects, by their members and mode (a chain of
  // `++` of objects holds the intersection of all earlier links in the next).
  const CorvType* resolved(const Types& members, bool algebraic) const {
    const auto& kept = resolved_[algebraic];
    auto found = kept.find(members);
    return found == kept.end() ? nullptr : found->second;
  }
  void keepResolved(const Types& members, bool algebraic, const CorvType* result) {
    resolved_[algebraic].emplace(members, result);
  }

 private:
  std::unordered_map<const KeyValuePairType*, std::u16string> sortKeys_;
  std::unordered_map<Types, const CorvType*, MembersHash> resolved_[2];  // by the mode: plain, algebraic
};

TypeHelper::TypeHelper(TypeArena& arena, Progress progress) : arena_(arena), progress_(std::move(progress)) {}

TypeHelper::~TypeHelper() = default;

TypeHelper::LongUnions& TypeHelper::longUnions() const {
  if (!longUnions_) longUnions_ = std::make_unique<LongUnions>();
  return *longUnions_;
}

LiteralRefusals& TypeHelper::literalsOf(const UnionType& union_) const { return longUnions().literals(union_); }

namespace {

// An object of properties keyed by plain names whose values are leaves: intersected with such
// another, nothing of a walk's paths or guards is met.
bool plainObject(const CorvType& type) {
  const auto* object = type.as<ObjectType>();
  if (!object) return false;
  return std::all_of(object->properties().begin(), object->properties().end(), [](const KeyValuePairType* property) {
    const auto* key = property->key()->as<KeyType>();
    const CorvType& value = *property->value();
    return key && key->attrs().empty() && key->name()->is<NameType>() && !value.isReference() &&
           !value.is<TypeType>() && TypeHelper::isSimpleKind(value.kind());
  });
}

}  // namespace

template <class Make>
const CorvType* TypeHelper::resolvedOnce(const Types& members, bool algebraic, const Make& made) const {
  // Members of plain objects, or of intersections of them resolved before, resolve the same
  // wherever the walk stands when no pair is on its paths.
  const WalkPaths& paths = walkPaths();
  const bool plain = paths.objects.empty() && paths.intersections.empty() &&
                     std::all_of(members.begin(), members.end(), [&](const CorvType* member) {
                       const auto* meet = member->as<IntersectionType>();
                       return meet ? longUnions().resolved(meet->of(), algebraic) != nullptr : plainObject(*member);
                     });
  if (!plain) return made();
  if (const CorvType* known = longUnions().resolved(members, algebraic)) return known;
  const CorvType* result = made();
  longUnions().keepResolved(members, algebraic, result);
  return result;
}

bool TypeHelper::mergedInOrder(const Properties& sorted, const Properties& added, Properties& merged) const {
  if (sorted.size() <= kComparedPairwise || added.size() > kComparedPairwise) return false;
  LongUnions& kept = longUnions();
  // Names in strictly ascending order share no key, so each property is a group of its own.
  std::vector<const std::u16string*> keys;
  keys.reserve(sorted.size());
  for (const auto* property : sorted) {
    const std::u16string* key = &kept.sortKeyOf(*property);
    if (!keys.empty() && !(*keys.back() < *key)) return false;
    keys.push_back(key);
  }
  // The added ones, in their sorted order (stable), each of a name of its own.
  std::vector<std::pair<const std::u16string*, const KeyValuePairType*>> more;
  for (const auto* property : added) more.emplace_back(&kept.sortKeyOf(*property), property);
  std::stable_sort(more.begin(), more.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
  for (std::size_t i = 0; i < more.size(); ++i) {
    if (i > 0 && *more[i - 1].first == *more[i].first) return false;
    auto at = std::lower_bound(keys.begin(), keys.end(), more[i].first,
                               [](const std::u16string* a, const std::u16string* b) { return *a < *b; });
    if (at != keys.end() && **at == *more[i].first) return false;
  }
  // The stable sort of both lists: no two names equal, so the merge of the two ordered lists.
  merged.reserve(sorted.size() + more.size());
  std::size_t j = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (; j < more.size() && *more[j].first < *keys[i]; ++j) merged.push_back(more[j].second);
    merged.push_back(sorted[i]);
  }
  for (; j < more.size(); ++j) merged.push_back(more[j].second);
  return true;
}

namespace {

// Whether a type may tell members of a union apart as it meets them: a type of text, number or
// boolean literals alone, or (with `objects`) an object with a required literal property.
bool meetsByLiterals(const CorvType& type, bool objects) {
  std::string key;
  if (const auto* object = type.as<ObjectType>()) {
    return objects && std::any_of(object->properties().begin(), object->properties().end(),
                                  [&](const KeyValuePairType* property) {
                                    return !property->optional() && literalKey(*property->value(), key);
                                  });
  }
  if (literalKey(type, key)) return true;
  const CorvType* target = type.isReference() ? dereference(&type) : &type;
  if (!target || !target->is<UnionType>()) return false;
  const UnionLeaves leaves = unionLeaves(Types{target});
  return std::all_of(leaves.leaves.begin(), leaves.leaves.end(), [&](const CorvType* leaf) { return literalKey(*leaf, key); });
}

}  // namespace

bool TypeHelper::membersMeeting(const UnionType& union_, const CorvType& with, bool objects,
                                std::vector<std::uint32_t>& offered) const {
  if (union_.of().size() <= kComparedPairwise || !meetsByLiterals(with, objects)) return false;
  LiteralRefusals* literals = with.is<ObjectType>() ? &literalsOf(union_) : longUnions().literalsMetBefore(union_);
  const std::vector<std::uint32_t>* met = literals ? literals->mayMeet(with, objects) : nullptr;
  if (!met) return false;
  offered = *met;
  return true;
}

template <class Make>
const CorvType* TypeHelper::unlessUnchanged(const CorvType& type, std::uint8_t walk, const Make& made) const {
  // A long union the walk answered as it is answers so again (the cases of a match simplify their
  // one value, a union written in place, at each case).
  const UnionType* union_ = longUnion(type);
  if (union_ && longUnions().unchanged(*union_, walk)) return &type;
  const CorvType* result = made();
  if (union_ && result == &type) longUnions().answeredItself(*union_, walk);
  return result;
}

const CorvType* TypeHelper::resolveIntersection(const Types& members) const {
  if (members.empty()) return arena_.make<AnyType>();
  return resolvedOnce(members, false, [&] {
    const CorvType* result = members.front();
    for (std::size_t i = 1; i < members.size();) {
      if (const CorvType* run = intersectObjectRun(*result, members, i)) {
        result = run;
        continue;
      }
      auto guard = createDoubleRecursionIntersectionDetector();
      result = resolveIntersection(*result, *members[i++], guard, false);
    }
    return result;
  });
}

const CorvType* TypeHelper::resolveAlgebraicIntersection(const Types& members) const {
  if (members.empty()) return arena_.make<AnyType>();
  const CorvType* result = members.front();
  for (std::size_t i = 1; i < members.size(); ++i) result = resolveAlgebraicIntersection(*result, *members[i]);
  return result;
}

const CorvType* TypeHelper::resolveIntersection(const Types& members, IntersectionGuard& guard, bool algebraic) const {
  if (members.empty()) return arena_.make<NothingType>();
  return resolvedOnce(members, algebraic, [&] {
    const CorvType* result = members.front();
    for (std::size_t i = 1; i < members.size();) {
      if (const CorvType* run = algebraic ? intersectObjectRunAlgebraically(*result, members, i, guard)
                                          : intersectObjectRun(*result, members, i)) {
        result = run;
        continue;
      }
      result = resolveIntersection(*result, *members[i++], guard, algebraic);
    }
    return result;
  });
}

const CorvType* TypeHelper::resolveIntersection(const CorvType& left, const CorvType& right) const {
  auto guard = createDoubleRecursionIntersectionDetector();
  return resolveIntersection(*simplify(left), *simplify(right), guard, false);
}

const CorvType* TypeHelper::resolveAlgebraicIntersection(const CorvType& left, const CorvType& right) const {
  auto guard = createDoubleRecursionIntersectionDetector();
  return resolveIntersection(*simplify(left), *simplify(right), guard, true);
}

Types TypeHelper::intersectPropertiesAlgebraically(const Properties& left, const Properties& right, bool leftClosed,
                                                   bool rightClosed, IntersectionGuard* guard) const {
  Types results;
  for (const auto& [l, r] : ObjectTypeHelper::matchAllProperties(*this, left, right, leftClosed, rightClosed)) {
    if (guard) {
      results.push_back(resolveIntersection(*simplify(*l), *simplify(*r), *guard, true));
    } else {
      results.push_back(resolveAlgebraicIntersection(*l, *r));
    }
  }
  return results;
}

const CorvType* TypeHelper::resolveIntersection(const CorvType& left, const CorvType& right, IntersectionGuard& guard,
                                                bool algebraic) const {
  const CorvType* current = &left;
  while (true) {
    enterTypeStep();
    progress();
    const CorvType& l = *current;
    auto ri = [&](const CorvType& a, const CorvType& b) { return resolveIntersection(a, b, guard, algebraic); };
    auto fold = [&](const Types& list) -> const CorvType* { return resolveIntersection(list, guard, algebraic); };
    auto nothing = [&]() -> const CorvType* { return arena_.make<NothingType>(); };
    if (const auto* r = right.as<IntersectionType>()) {
      Types list{&l};
      list.insert(list.end(), r->of().begin(), r->of().end());
      return fold(list);
    }
    if (const auto* r = right.as<UnionType>()) {
      const Types ls = l.is<UnionType>() ? l.as<UnionType>()->of() : Types{&l};
      Types results;
      bool leftOut = false;
      std::vector<std::uint32_t> offered;
      for (const auto* a : ls) {
        // The pairs of literals alone that differ, and with `algebraic` those of an object and a
        // member told apart by a literal property, meet in Nothing.
        if (membersMeeting(*r, *a, algebraic, offered)) {
          for (std::uint32_t at : offered) results.push_back(ri(*a, *r->of()[at]));
          leftOut = true;
          continue;
        }
        for (const auto* b : r->of()) results.push_back(ri(*a, *b));
      }
      // One Nothing stands for the members left out, which the union drops.
      if (leftOut) results.push_back(nothing());
      return unify(results);
    }
    if (right.isReference()) return guard.resolve(l, right, ri);
    if (right.is<NothingType>()) return nothing();
    if (right.is<AnyType>()) return &l;
    if (l.isReference()) return guard.resolve(l, right, ri);
    switch (l.kind()) {
      case TypeKind::Object: {
        const auto* r = right.as<ObjectType>();
        if (!r) return nothing();
        // The properties may lead back to the same two objects with new types between (the Any of
        // a default property paired with a reference), which no reference pair meets again: met
        // again on the thread, the two stay unresolved.
        std::vector<CorvTypePair>& objects = walkPaths().objects;
        const CorvTypePair pair{&l, &right};
        if (std::find(objects.begin(), objects.end(), pair) != objects.end()) return unresolvedIntersection(l, right);
        objects.push_back(pair);
        struct Pop {
          std::vector<CorvTypePair>& objects;
          ~Pop() { objects.pop_back(); }
        } pop{objects};
        const auto& o = *l.as<ObjectType>();
        if (!algebraic) {
          return arena_.make<ObjectType>(intersectProperties(o.properties(), r->properties()),
                                         o.close() && r->close(), o.ordered() && r->ordered());
        }
        Properties properties;
        const Types entries =
            intersectPropertiesAlgebraically(o.properties(), r->properties(), o.close(), r->close(), &guard);
        for (const auto* entry : entries) {
          const auto* property = entry->as<KeyValuePairType>();
          if (!property) return nothing();
          properties.push_back(property);
        }
        const auto* object = arena_.make<ObjectType>(std::move(properties), o.close() || r->close(), false);
        return isEmptyType(*object) ? nothing() : object;
      }
      case TypeKind::Key: {
        const auto* r = right.as<KeyType>();
        const auto& k = *l.as<KeyType>();
        if (!r || !compatibleNames(*k.name(), *r->name())) return nothing();
        std::vector<std::vector<const NameValuePairType*>> groups;
        auto sameGroup = [](const NameValuePairType* a, const NameValuePairType* b) {
          const auto* an = a->name()->as<NameType>();
          const auto* bn = b->name()->as<NameType>();
          if (an && bn) return an->value() == bn->value();
          return !an && !bn && *a->name() == *b->name();
        };
        std::vector<const NameValuePairType*> all(r->attrs().begin(), r->attrs().end());
        all.insert(all.end(), k.attrs().begin(), k.attrs().end());
        for (const auto* attribute : all) {
          auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const auto& g) { return sameGroup(g.front(), attribute); });
          if (found != groups.end()) {
            found->push_back(attribute);
          } else {
            groups.push_back({attribute});
          }
        }
        std::vector<const NameValuePairType*> attributes;
        for (const auto& group : groups) {
          const CorvType* joined = fold(Types(group.begin(), group.end()));
          const auto* attribute = joined->as<NameValuePairType>();
          if (!attribute) return nothing();
          attributes.push_back(attribute);
        }
        const CorvType* name = k.name();
        const auto* ln = k.name()->as<NameType>();
        const auto* rn = r->name()->as<NameType>();
        if (ln && rn) name = arena_.make<NameType>(ln->value() ? ln->value() : rn->value());
        sortByLowerCase(attributes, [](const NameValuePairType* a) { return a->name()->toString(); });
        return arena_.make<KeyType>(name, std::move(attributes));
      }
      case TypeKind::NameValuePair: {
        const auto* r = right.as<NameValuePairType>();
        if (!r) return nothing();
        const auto& a = *l.as<NameValuePairType>();
        return arena_.make<NameValuePairType>(a.name(), ri(*a.value(), *r->value()), a.optional() && r->optional());
      }
      case TypeKind::KeyValuePair: {
        const auto* r = right.as<KeyValuePairType>();
        if (!r) return nothing();
        const auto& p = *l.as<KeyValuePairType>();
        const CorvType* key = ri(*p.key(), *r->key());
        const CorvType* value = ri(*p.value(), *r->value());
        const bool optional = p.optional() && r->optional();
        if (value->is<NothingType>() && !optional) return nothing();
        return KeyValuePairType::make(arena_, key, value, optional, p.repeated() && r->repeated());
      }
      case TypeKind::Array: {
        const auto* r = right.as<ArrayType>();
        if (!r) return nothing();
        return arena_.make<ArrayType>(ri(*l.as<ArrayType>()->of(), *r->of()));
      }
      case TypeKind::Union: {
        const auto& members = l.as<UnionType>()->of();
        Types results;
        std::vector<std::uint32_t> offered;
        if (membersMeeting(*l.as<UnionType>(), right, algebraic, offered)) {
          for (std::uint32_t at : offered) results.push_back(ri(*members[at], right));
          // One Nothing stands for the members left out, which the union drops.
          results.push_back(nothing());
          return unify(results);
        }
        for (const auto* a : members) results.push_back(ri(*a, right));
        return unify(results);
      }
      case TypeKind::Intersection: {
        // What the rules left unresolved is not folded again: the pair a recursion met again
        // comes back to the same answer, and folding the members of such intersections anew at
        // every step grows the work with each member they gather.
        const auto& intersection = *l.as<IntersectionType>();
        if (intersection.unresolvable()) return unresolvedIntersection(l, right);
        const CorvType* folded = fold(intersection.of());
        if (folded->is<IntersectionType>()) return unresolvedIntersection(*folded, right);
        current = folded;
        continue;
      }
      case TypeKind::Namespace: return right.is<NamespaceType>() ? &right : nothing();
      case TypeKind::Any: return &right;
      case TypeKind::String:
        return literalIntersection<StringType>(l, right, arena_, [](const auto& a, const auto& b) { return a == b; });
      case TypeKind::Boolean:
        return literalIntersection<BooleanType>(l, right, arena_, [](bool a, bool b) { return a == b; });
      case TypeKind::Number:
        return literalIntersection<NumberType>(l, right, arena_, equalNumbers);
      case TypeKind::Nothing:
      case TypeKind::DynamicReturn: return nothing();
      case TypeKind::TypeParameter: {
        const auto& p = *l.as<TypeParameter>();
        auto pair = [&]() -> const CorvType* {
          auto* both = arena_.make<IntersectionType>(Types{&l, &right});
          both->markUnresolvable();
          return both;
        };
        if (const auto* r = right.as<TypeParameter>()) {
          if (!r->top()) return pair();
          const CorvType* x = ri(p.top() ? *p.top() : *arena_.make<AnyType>(), *r->top());
          return x->is<NothingType>() ? x : pair();
        }
        if (!p.top()) return pair();
        const CorvType* x = ri(*p.top(), right);
        return x->is<NothingType>() ? x : pair();
      }
      case TypeKind::Function: {
        const auto* r = right.as<FunctionType>();
        if (!r) return nothing();
        const auto& f = *l.as<FunctionType>();
        const CorvType* returned = unify({f.returnType(), r->returnType()});
        if (f.params().size() != r->params().size()) return nothing();
        std::vector<FunctionTypeParameter> params;
        for (std::size_t i = 0; i < f.params().size(); ++i) {
          const auto& a = f.params()[i];
          const auto& b = r->params()[i];
          const CorvType* type = resolveIntersection(*a.wtype, *b.wtype);
          if (type->is<NothingType>()) return nothing();
          params.push_back(FunctionTypeParameter{a.name, type, a.optional && b.optional, nullptr});
        }
        std::vector<const FunctionType*> overloads = f.overloads();
        overloads.insert(overloads.end(), r->overloads().begin(), r->overloads().end());
        return arena_.make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(params), returned,
                                         std::move(overloads));
      }
      default:
        // The other simple kinds meet only themselves; a name on the left has no rule.
        if (isSimpleKind(l.kind())) return right.kind() == l.kind() ? &right : nothing();
        throw std::logic_error("No intersection rule for " + std::string(l.productPrefix()));
    }
  }
}

const CorvType* TypeHelper::simplifyUnions(const CorvType& type) const {
  return CorvTypeTraverse::treeMap(
      &type,
      [&](const CorvType& part) -> const CorvType* {
        if (part.isReference()) return &part;
        if (const auto* members = part.as<UnionType>()) {
          return members->unified() ? reunified(*members) : unify(members->of());
        }
        return nullptr;
      },
      arena_, false, kindBit(TypeKind::Union));
}

const CorvType* TypeHelper::simplifyIntersections(const CorvType& type) const {
  return CorvTypeTraverse::treeMap(
      &type,
      [&](const CorvType& part) -> const CorvType* {
        if (part.isReference()) return &part;
        if (const auto* members = part.as<IntersectionType>()) return resolveIntersection(members->of());
        return nullptr;
      },
      arena_);
}

const CorvType* TypeHelper::removeTypeParameters(const CorvType& type) const {
  return unlessUnchanged(type, kWithoutParameters, [&] {
    return CorvTypeTraverse::treeMap(
        &type,
        [&](const CorvType& part) -> const CorvType* {
          const auto* parameter = part.as<TypeParameter>();
          if (!parameter) return nullptr;
          return removeTypeParameters(parameter->top() ? *parameter->top() : *arena_.make<AnyType>());
        },
        arena_, false, kindBit(TypeKind::TypeParameter));
  });
}

RecursionDetector<const CorvType*> TypeHelper::createRecursionDetector() const {
  return RecursionDetector<const CorvType*>(
      [this](const parser::NameIdentifier* name, std::function<const CorvType*()> deferred) -> const CorvType* {
        if (!name) name = arena_.make<parser::NameIdentifier>("LazyRecursive");
        const auto* holder = arena_.make<LazyTypeReference>(std::move(deferred));
        return arena_.make<SimpleReferenceType>(name, std::nullopt, holder);
      });
}

DoubleRecursionDetector<const CorvType*> TypeHelper::createDoubleRecursionDetector() const {
  return DoubleRecursionDetector<const CorvType*>(
      [this](CorvTypePair, std::function<const CorvType*()> deferred) -> const CorvType* {
        const auto* name = arena_.make<parser::NameIdentifier>("LazyRecursive");
        const auto* holder = arena_.make<LazyTypeReference>(std::move(deferred));
        return arena_.make<SimpleReferenceType>(name, std::nullopt, holder);
      });
}

// The merge of a union's object members unifies each with the merge of those before it, so the
// values of a property most members hold gather in a union that grows by one member a step, nested
// in the next: each such union keeps the index of its members here, so a step asks whether the new
// value is covered (and the union stays as it is) of the members that may cover it, not of all of
// them through a flattened copy of the union.
class TypeHelper::ValueUnions {
 public:
  // What `dedupTypes` and `resolveUnion` make of the two values, `value` of the new member and
  // `merged` of the merge so far, when `merged` is a union and `value` plain and no union (the
  // union is kept when one of its members covers the value, else a new union holds both); null
  // for any other pair.
  const CorvType* join(const CorvType& value, const CorvType& merged, RecursionDetector<const CorvType*>& guard,
                       const TypeHelper& helper) {
    const auto* union_ = merged.as<UnionType>();
    if (!union_ || value.is<AnyType>() || value.is<NothingType>() || value.is<UnionType>() ||
        value.is<IntersectionType>() || value.isReference()) {
      return nullptr;
    }
    // The merged object holds a copy of the union a step made (marked with its key): found by its
    // two members.
    auto found = indexes_.find(keyOf(*union_));
    if (found == indexes_.end()) {
      // A short union is left to the pairwise dedup.
      if (!longerThan(*union_, kComparedPairwise)) return nullptr;
      auto made = std::make_unique<Indexed>();
      if (!made->index.plain(value)) return nullptr;
      made->members = inlineUnionTypes(union_->of());
      for (const CorvType* member : made->members) made->index.add(*member);
      found = indexes_.emplace(keyOf(*union_), std::move(made)).first;
    } else if (!found->second->index.plain(value)) {
      return nullptr;
    }
    Indexed& indexed = *found->second;
    // The value against the flattened union: covered by one of its members (each compared with a
    // guard of its own, as the value holds no reference to meet again).
    if (indexed.index.mayCover(value, [&](std::size_t at) {
          return helper.areEqualStructurally(value, *indexed.members[at], true);
        })) {
      return &merged;
    }
    const CorvType* joined = helper.resolveUnion(*helper.unionWithoutSimplification(Types{&value, &merged}), guard);
    if (const auto* grown = joined->as<UnionType>()) {
      std::unique_ptr<Indexed> moved = std::move(found->second);
      indexes_.erase(found);
      moved->members.push_back(&value);
      moved->index.add(value);
      indexes_.emplace(keyOf(*grown), std::move(moved));
      made(*grown);
    }
    return joined;
  }

  // A union of values a step made otherwise (a short one stays as it is made).
  void made(const UnionType& union_) {
    if (longerThan(union_, kComparedPairwise)) made_.insert(union_.of());
  }

  // The merge with each union of values the steps made (one nested in the next, a level a step)
  // as one union of the same members in the same order.
  const CorvType* flattened(const ObjectType& merged, TypeArena& arena) const {
    if (made_.empty()) return &merged;
    return CorvTypeTraverse::treeMap(
        &merged,
        [&](const CorvType& part) -> const CorvType* {
          const auto* union_ = part.as<UnionType>();
          if (!union_ || !made_.contains(union_->of())) return nullptr;
          auto* flat = arena.make<UnionType>(inlineUnionTypes(union_->of()));
          flat->label(union_->storedLabel());
          flat->withLocation(union_->location());
          flat->withOptional(union_->isOptional());
          flat->parentKey(union_->parentKey());
          flat->storedMetadata(union_->storedMetadata());
          flat->storedMetadataConstraints(union_->storedMetadataConstraints());
          return flat;
        },
        arena);
  }

 private:
  struct Indexed {
    Types members;  // the union's members flattened (in any order)
    MemberCoverIndex index;
  };
  // Whether the union holds more than `count` members, those of its nested unions counted in
  // their place (told without listing more of them); one nested deeper than `count` counts as long.
  static bool longerThan(const UnionType& union_, std::size_t count) {
    std::size_t left = count;
    return exceeds(union_.of(), left, count);
  }
  static bool exceeds(const Types& members, std::size_t& left, std::size_t depth) {
    for (const CorvType* member : members) {
      if (const auto* nested = member->as<UnionType>()) {
        if (depth == 0 || exceeds(nested->of(), left, depth - 1)) return true;
      } else if (left-- == 0) {
        return true;
      }
    }
    return false;
  }
  using Key = std::pair<const CorvType*, const CorvType*>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
  };
  // A union and its copies share their members; a union of two (what a step makes) is keyed by
  // them, any other by itself.
  static Key keyOf(const UnionType& union_) {
    if (union_.of().size() == 2) return Key{union_.of()[0], union_.of()[1]};
    return Key{&union_, nullptr};
  }
  std::unordered_map<Key, std::unique_ptr<Indexed>, KeyHash> indexes_;
  // The member lists of the unions the steps made, which their copies share.
  std::unordered_set<Types, MembersHash> made_;
};

const CorvType* TypeHelper::resolveUnion(const CorvType& type) const {
  auto guard = createRecursionDetector();
  return resolveUnion(type, guard);
}

const CorvType* TypeHelper::resolveUnion(const CorvType& type, RecursionDetector<const CorvType*>& guard) const {
  enterTypeStep();
  progress();
  return CorvTypeTraverse::treeMap(
      &type,
      [&](const CorvType& part) -> const CorvType* {
        const auto* union_ = part.as<UnionType>();
        if (!union_) return nullptr;
        const Types& members = union_->of();
        std::vector<std::size_t> objects;
        std::vector<const ObjectType*> resolved;
        for (std::size_t i = 0; i < members.size(); ++i) {
          const CorvType* member = members[i];
          if (member->isReference()) {
            member = guard.resolve(static_cast<const ReferenceType&>(*member),
                                   [](const CorvType& target) { return &target; });
          }
          if (const auto* object = member->as<ObjectType>()) {
            objects.push_back(i);
            resolved.push_back(object);
          }
        }
        if (objects.size() < 2) return &part;
        const ObjectType* merged = resolved.front();
        ValueUnions unions;
        for (std::size_t k = 1; k < resolved.size(); ++k) merged = unifyProperties(*resolved[k], *merged, guard, &unions);
        const CorvType* flattened = unions.flattened(*merged, arena_);
        // The members that are no object, in order (`objects` ascends).
        Types rest;
        for (std::size_t i = 0, at = 0; i < members.size(); ++i) {
          if (at < objects.size() && objects[at] == i) {
            ++at;
          } else {
            rest.push_back(members[i]);
          }
        }
        rest.push_back(flattened);
        return unify(rest);
      },
      arena_);
}

const ObjectType* TypeHelper::unifyProperties(const ObjectType& a, const ObjectType& b,
                                              RecursionDetector<const CorvType*>& guard) const {
  return unifyProperties(a, b, guard, nullptr);
}

const ObjectType* TypeHelper::unifyProperties(const ObjectType& a, const ObjectType& b,
                                              RecursionDetector<const CorvType*>& guard, ValueUnions* unions) const {
  Properties all = a.properties();
  all.insert(all.end(), b.properties().begin(), b.properties().end());
  auto groupKey = [](const KeyValuePairType* p) -> const CorvType* {
    const auto* key = p->key()->as<KeyType>();
    return key ? key->name() : p->key();
  };
  std::vector<Properties> groups;
  std::vector<std::size_t> ofA;  // per group, how many of its members (the first ones) are a's
  for (std::size_t i = 0; i < all.size(); ++i) {
    const KeyValuePairType* property = all[i];
    auto found = std::find_if(groups.begin(), groups.end(),
                              [&](const Properties& g) { return *groupKey(g.front()) == *groupKey(property); });
    if (found == groups.end()) {
      groups.push_back({});
      ofA.push_back(0);
      found = groups.end() - 1;
    }
    found->push_back(property);
    if (i < a.properties().size()) ++ofA[static_cast<std::size_t>(found - groups.begin())];
  }
  Properties merged;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Properties& group = groups[g];
    const bool single = group.size() == 1;
    bool repeated = false;
    bool anyOptional = false;
    Types values;
    std::vector<const KeyType*> keys;
    for (const auto* property : group) {
      repeated = repeated || property->repeated();
      anyOptional = anyOptional || property->optional();
      values.push_back(property->value());
      if (const auto* key = property->key()->as<KeyType>()) keys.push_back(key);
    }
    const CorvType* value = group.front()->value();
    // One value of each side: the merge of a run of members may know the union of the merged side.
    const CorvType* joined =
        unions && group.size() == 2 && ofA[g] == 1 ? unions->join(*values[0], *values[1], guard, *this) : nullptr;
    if (joined) {
      value = joined;
    } else if (!single) {
      Types distinct = dedupTypes(std::move(values));
      value = distinct.size() == 1 ? distinct.front() : resolveUnion(*unionWithoutSimplification(distinct), guard);
      if (const auto* made = distinct.size() > 1 && unions ? value->as<UnionType>() : nullptr) unions->made(*made);
    }
    const CorvType* key = group.front()->key();
    if (!keys.empty()) {
      std::vector<std::vector<const NameValuePairType*>> attributeGroups;
      for (const auto* k : keys) {
        for (const auto* attribute : k->attrs()) {
          auto found = std::find_if(attributeGroups.begin(), attributeGroups.end(),
                                    [&](const auto& g) { return *g.front()->name() == *attribute->name(); });
          if (found != attributeGroups.end()) {
            found->push_back(attribute);
          } else {
            attributeGroups.push_back({attribute});
          }
        }
      }
      std::vector<const NameValuePairType*> attributes;
      for (const auto& attributeGroup : attributeGroups) {
        Types attributeValues;
        bool optional = attributeGroup.size() == 1;
        for (const auto* attribute : attributeGroup) {
          attributeValues.push_back(attribute->value());
          optional = optional || attribute->optional();
        }
        attributes.push_back(
            arena_.make<NameValuePairType>(attributeGroup.front()->name(), unify(attributeValues), optional));
      }
      sortByLowerCase(attributes, [](const NameValuePairType* n) { return n->name()->toString(); });
      key = arena_.make<KeyType>(keys.front()->name(), std::move(attributes));
    }
    auto* property = KeyValuePairType::make(arena_, key, value, single || anyOptional, repeated);
    for (const auto* member : group) {
      member->copyMetadataConstraintsTo(*property);
      member->copyMetadataTo(*property);
    }
    merged.push_back(property);
  }
  sortByLowerCase(merged, [](const KeyValuePairType* p) { return p->getKeyName(); });
  return arena_.make<ObjectType>(std::move(merged), a.close() && b.close(), false);
}

}  // namespace corvane::ts
