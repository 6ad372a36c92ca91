// Subtraction of types, widening to top types, and the selection of properties by name through
// references, unions, intersections and type-parameter bounds. Results are new types in the
// helper's arena, or the inputs themselves; inputs are never marked.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ts/MemberCoverIndex.h"
#include "ts/TypeHelper.h"

namespace corvane::ts {

const CorvType* TypeHelper::subtractType(const CorvType& from, const CorvType& what,
                                         const CorvTypeResolutionContext* context) const {
  // A pair met again cannot be told apart: it keeps `from` (a lazy answer could be asked before
  // the pair's result exists, by the unions and equality tests on the way out).
  DoubleRecursionDetector<const CorvType*> guard(
      [](CorvTypePair pair, std::function<const CorvType*()>) { return pair.left; });
  return subtractType(from, what, context, guard);
}

const CorvType* TypeHelper::subtractType(const CorvType& from, const CorvType& what,
                                         const CorvTypeResolutionContext* context,
                                         DoubleRecursionDetector<const CorvType*>& guard) const {
  auto s = [&](const CorvType& f, const CorvType& w) { return subtractType(f, w, context, guard); };
  if (from.isReference()) return guard.resolve(from, what, s);
  if (const auto* members = from.as<UnionType>()) {
    const Types& of = members->of();
    Types results;
    results.reserve(of.size());
    std::vector<std::uint32_t> offered;
    const auto* object = what.as<ObjectType>();
    if ((!object || object->properties().size() > 1) && membersMeeting(*members, what, true, offered)) {
      // A member the object or literals meet in Nothing does not fit them, and an object of more
      // than one property removes no property's values: the member stays as the subtraction
      // reaches it, behind its references (Nothing when empty); one behind which stands a union is
      // subtracted as that union.
      const auto stays = [&](const CorvType& member) -> const CorvType* {
        const CorvType* reached = member.isReference() ? dereference(&member) : &member;
        if (!reached || reached->is<UnionType>()) return s(member, what);
        return isEmptyType(*reached) ? arena_.make<NothingType>() : reached;
      };
      std::size_t next = 0;
      for (std::uint32_t at = 0; at < of.size(); ++at) {
        if (next < offered.size() && offered[next] == at) {
          ++next;
          results.push_back(s(*of[at], what));
        } else {
          results.push_back(stays(*of[at]));
        }
      }
    } else {
      for (const auto* member : of) results.push_back(s(*member, what));
    }
    return unifyLeft(*members, std::move(results));
  }
  if (const auto* members = from.as<IntersectionType>()) {
    Types results;
    for (const auto* member : members->of()) results.push_back(s(*member, what));
    return resolveIntersection(results);
  }
  if (what.isReference()) return guard.resolve(from, what, s);
  if (const auto* members = what.as<UnionType>()) {
    const CorvType* running = &from;
    std::string key;
    std::vector<std::uint32_t> meet;
    if (literalKey(from, key) && membersMeeting(*members, from, false, meet)) {
      // A literal is left as it is by the members of literals alone without its own, and what is
      // left of it once it is Nothing stays Nothing: only the others are subtracted.
      for (std::uint32_t at : meet) {
        running = s(*running, *members->of()[at]);
        if (running->is<NothingType>()) break;
      }
      return running;
    }
    for (const auto* member : members->of()) running = s(*running, *member);
    return running;
  }
  if (const auto* members = what.as<IntersectionType>()) {
    Types results;
    for (const auto* member : members->of()) results.push_back(s(from, *member));
    return unify(results);
  }
  if (const auto* boolean = what.as<BooleanType>(); boolean && boolean->value()) {
    const auto* f = from.as<BooleanType>();
    if (!f) return &from;
    if (!f->value()) return arena_.make<BooleanType>(!*boolean->value(), f->constraints());
    if (*f->value() == *boolean->value()) return arena_.make<NothingType>();
    return &from;
  }
  if (const auto* object = what.as<ObjectType>()) {
    const auto* f = from.as<ObjectType>();
    return f ? ObjectTypeHelper::subtractObjects(*f, *object, context, *this, &guard) : &from;
  }
  parser::MessageCollector scratch;
  if (canBeAssignedTo(from, what, &scratch, context, false)) return arena_.make<NothingType>();
  return &from;
}

const CorvType* TypeHelper::unifyLeft(const UnionType& union_, Types&& results) const {
  if (!union_.unified()) return unify(std::move(results));
  // The members of a deduplicated union, each left as it is or Nothing: deduplicating the ones left
  // keeps them whole (no member of the union covers another), so they are the union's members.
  Types kept;
  kept.reserve(results.size());
  for (std::size_t at = 0; at < results.size(); ++at) {
    if (results[at] == union_.of()[at]) {
      kept.push_back(results[at]);
    } else if (!results[at]->is<NothingType>()) {
      return unify(std::move(results));
    }
  }
  if (kept.empty()) return results.front();
  return joinDeduplicated(std::move(kept));
}

const CorvType* TypeHelper::toTopType(const CorvType& type) const {
  auto all = [&](const Types& members) {
    Types widened;
    for (const auto* member : members) widened.push_back(toTopType(*member));
    return widened;
  };
  switch (type.kind()) {
    case TypeKind::Object: {
      const auto& object = *type.as<ObjectType>();
      return arena_.make<ObjectType>(object.properties(), false, object.ordered());
    }
    case TypeKind::Array: return arena_.make<ArrayType>(toTopType(*type.as<ArrayType>()->of()));
    case TypeKind::Union: return arena_.make<UnionType>(all(type.as<UnionType>()->of()));
    case TypeKind::Intersection: return arena_.make<IntersectionType>(all(type.as<IntersectionType>()->of()));
    default: return type.baseType(arena_);
  }
}

Properties TypeHelper::selectPropertyPairs(const CorvType& type, const parser::QName& name) const {
  std::vector<const CorvType*> path;
  std::function<Properties(const CorvType&)> select = [&](const CorvType& t) -> Properties {
    if (const auto* object = t.as<ObjectType>()) {
      Properties found;
      for (const auto* property : object->properties()) {
        const parser::QName* q = ObjectTypeHelper::nameOf(*property);
        if (q && q->matchesPattern(name)) found.push_back(property);
      }
      return found;
    }
    if (const auto* intersection = t.as<IntersectionType>()) {
      const CorvType* resolved = resolveIntersection(intersection->of());
      const auto* still = resolved->as<IntersectionType>();
      if (!still) return select(*resolved);
      if (still->of().empty()) return {};
      Properties reduced = select(*still->of().front());
      for (std::size_t i = 1; i < still->of().size(); ++i) {
        reduced = intersectProperties(reduced, select(*still->of()[i]));
      }
      return reduced;
    }
    if (const auto* members = t.as<UnionType>()) {
      Properties found;
      for (const auto* member : members->of()) {
        Properties more = select(*member);
        found.insert(found.end(), more.begin(), more.end());
      }
      return found;
    }
    if (t.isReference()) {
      // A reference met again on its own path (a cycle without an object on the way) adds nothing.
      if (std::find(path.begin(), path.end(), &t) != path.end()) return {};
      path.push_back(&t);
      struct Pop {
        std::vector<const CorvType*>& path;
        ~Pop() { path.pop_back(); }
      } pop{path};
      return select(*static_cast<const ReferenceType&>(t).resolveType());
    }
    if (const auto* parameter = t.as<TypeParameter>()) {
      if (parameter->top()) return select(*parameter->top());
      if (parameter->bottom()) return select(*parameter->bottom());
      return {};
    }
    return {};
  };
  return select(type);
}

const CorvType* TypeHelper::selectProperty(const CorvType& type, const std::string& localName) const {
  parser::QName name{localName, std::nullopt, true};
  Properties found = selectPropertyPairs(type, name);
  return found.empty() ? nullptr : found.front()->value();
}

std::optional<parser::QName> TypeHelper::propQName(const KeyValuePairType& property) {
  const parser::QName* q = ObjectTypeHelper::nameOf(property);
  if (!q) return std::nullopt;
  return parser::QName{q->name, q->ns, false};
}

std::optional<std::string> TypeHelper::propName(const KeyValuePairType& property) {
  auto q = propQName(property);
  if (!q) return std::nullopt;
  return q->name;
}

}  // namespace corvane::ts
