/*
 * Compares keys with other values and keeps the process-wide table of shared keys. Equality and
 * similarity settle the name first and only then look at attributes, which they fetch through an
 * optional interface so that keys of different classes can meet. Ordering looks at local names
 * alone, so two keys may compare as level and still be unequal. The table only grows, up to its
 * limit, and is read and changed under one lock.
 */
#include "model/values/KeyValue.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "model/structure/TextHash.h"
#include "model/types/Type.h"

namespace corvane::model {

namespace {

ValueRef attributesOf(const Value& key, EvaluationContext& ctx) {
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  if (auto* capable = dynamic_cast<const AttributesCapable*>(&key)) return capable->attributes(ctx);
  return nullptr;
}

}  // namespace

ValueRef MaterializedKeyValue::shared(const std::u16string& name) {
  const auto counted = [&] { return makeRef<const MaterializedKeyValue>(QualifiedName(name)); };
  if (name.size() > kSharedUnits) return counted();
  static std::mutex lock;
  // Never destroyed: a key may be held by what outlives the statics.
  static auto* const keys = new std::unordered_map<std::u16string, ValueRef>();
  // Held from the search to the insertion, so two threads asking for the same new name get one key
  // and not two.
  std::lock_guard guard(lock);
  if (auto found = keys->find(name); found != keys->end()) return found->second;
  // The search comes first, so a full table still answers the names it has; only new names get
  // counted keys.
  if (keys->size() >= kSharedKeys) return counted();
  ValueRef key = counted();
  // Made immortal before the table and the caller share it, while this thread alone holds it.
  key->makeImmortal();
  keys->emplace(name, key);
  return key;
}

Number KeyValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  const ValueRef key = RuntimeTypes::get(TypeKind::Key).coerce(other.self(), ctx);
  return Number(compareText(name_.name(), key->evaluate(ctx).as<QualifiedName>().name()));
}

bool KeyValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (!RuntimeTypes::get(TypeKind::Key).accepts(other, ctx)) return false;
  // The receiver's name decides: one without namespace equals the name in any namespace.
  if (!name_.matches(other.evaluate(ctx).as<QualifiedName>())) return false;
  // Null both for a key without attributes and for a value that cannot carry them.
  const ValueRef theirs = attributesOf(other, ctx);
  const ValueRef& ours = attributes();
  if (ours && theirs) return ours->equals(*theirs, ctx);
  // Reached when at least one side has none: equal if both lack them, unequal if only one does.
  return !ours && !theirs;
}

bool KeyValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  const std::optional<ValueRef> key = RuntimeTypes::get(TypeKind::Key).tryCoerce(other.self(), ctx);
  if (!key || !name_.matches((*key)->evaluate(ctx).as<QualifiedName>())) return false;
  // Read from the coerced key, not from the other value as it was given.
  const ValueRef theirs = attributesOf(**key, ctx);
  const ValueRef& ours = attributes();
  if (ours && theirs) return ours->isSimilarTo(*theirs, ctx);
  return !ours && !theirs;
}

const KeyValue* asModelKey(const Value& value) noexcept {
  if (const auto* key = core::dynCast<MaterializedKeyValue>(&value)) return key;
  return core::dynCast<DefaultKeyValue>(&value);
}

}  // namespace corvane::model
