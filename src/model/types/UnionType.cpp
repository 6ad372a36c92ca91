/*
 * Decides which values a union or an intersection of types accepts, and when two unions are equal.
 * Members are held as type values and turned back into types through typeAt on each question, so
 * answers follow the context passed in. Most questions go through someMember, which asks members
 * in order and stops at the first yes. An intersection has a second path, chosen by an execution
 * setting, that tests the value against the alternatives of its normal form.
 */
#include "model/types/UnionType.h"

#include <algorithm>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/types/ReferenceType.h"
#include "model/types/Types.h"
#include "model/values/Value.h"

namespace corvane::model {

// Fills both lists in one pass, which keeps index i of members and of memberNames on the same
// type.
TypeMembers TypeMembers::of(const std::vector<TypeRef>& types) {
  TypeMembers result;
  for (const TypeRef& type : types) {
    result.members.push_back(Types::typeValue(type));
    result.memberNames.push_back(type->name());
  }
  return result;
}

TypeRef TypeMembers::typeAt(std::size_t index, EvaluationContext& ctx) const {
  return Types::typeIn(*members[index], ctx);
}

std::string TypeMembers::joinedNames(const char* separator) const {
  std::string text;
  for (std::size_t i = 0; i < memberNames.size(); ++i) {
    if (i > 0) text += separator;
    text += memberNames[i];
  }
  return text;
}

namespace {

bool alternativeAccepts(const Alternative& alternative, const Value& value, EvaluationContext& ctx) {
  std::vector<const ObjectType*> objects;
  for (const TypeRef& type : alternative) {
    if (const auto* object = dynamic_cast<const ObjectType*>(type.get())) objects.push_back(object);
  }
  // When the alternative holds nothing but object types, they are merged and the value is tested
  // once against the result. If even one type is not an object type, each type judges the value
  // separately. An empty alternative skips the merge, and all_of over nothing answers true.
  if (!alternative.empty() && objects.size() == alternative.size()) {
    return Types::mergeObjectTypes(objects, ctx)->accepts(value, ctx);
  }
  return std::all_of(alternative.begin(), alternative.end(),
                     [&](const TypeRef& type) { return type->accepts(value, ctx); });
}

}  // namespace

CompoundType::CompoundType(TypeMembers members, const char* separator, CoercerKind coercerKind)
    : BasicType("", TypeWeights::kWide, coercerKind), members_(std::move(members)), separator_(separator) {}

bool CompoundType::isStructuralType(EvaluationContext& ctx) const {
  return someMember(ctx, [&](const Type& member) { return member.isStructuralType(ctx); });
}

// Mixes in the addresses of the member values, not their contents, so separately built type values
// for the same types generally hash apart. Multiplying by 31 at each step makes member order
// count.
std::size_t CompoundType::recordHash() const noexcept {
  std::size_t h = 0;
  for (const ValueRef& member : members_.members) h = h * 31 + std::hash<const void*>()(member.get());
  for (const std::string& name : members_.memberNames) h = h * 31 + std::hash<std::string>()(name);
  return h;
}

UnionType::UnionType(TypeMembers members) : CompoundType(std::move(members), " | ", CoercerKind::Union) {}

bool UnionType::accepts(const Value& value, EvaluationContext& ctx) const {
  return someMember(ctx, [&](const Type& member) { return member.accepts(value, ctx); });
}

bool UnionType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  if (const auto* theirs = dynamic_cast<const UnionType*>(&other)) {
    // Must come before the loop, which indexes both member lists by the same i.
    if (theirs->members().size() != members().size()) return false;
    for (std::size_t i = 0; i < members().size(); ++i) {
      if (!members()[i]->equals(*theirs->members()[i], ctx)) return false;
    }
    return compareSchema(other, ctx);
  }
  // The reference is resolved and compared first, then its own schema is checked too, so both the
  // referenced type and the reference have to match.
  if (const auto* reference = dynamic_cast<const ReferenceType*>(&other)) {
    return equalsTo(*reference->referencedType(ctx), ctx) && compareSchema(other, ctx);
  }
  return false;
}

bool UnionType::isNullable(EvaluationContext& ctx) const {
  return someMember(ctx, [&](const Type& member) { return member.isNullable(ctx); });
}

IntersectionType::IntersectionType(TypeMembers members)
    : CompoundType(std::move(members), " & ", CoercerKind::Intersection) {}

bool IntersectionType::accepts(const Value& value, EvaluationContext& ctx) const {
  if (!ctx.serviceManager().settingsService()->executionSettings().objectIntersectionAppends()) {
    // Asks for a member that refuses the value and negates the answer. With members A, B and C
    // where B refuses, C is not asked.
    return !someMember(ctx, [&](const Type& member) { return !member.accepts(value, ctx); });
  }
  // For (A | B) & C the alternatives are {A, C} and {B, C}; once the first accepts the value, the
  // second is not built.
  return Types::normalizeType(*this, ctx).anyOf([&](const Alternative& alternative) {
    return alternativeAccepts(alternative, value, ctx);
  });
}

}  // namespace corvane::model
