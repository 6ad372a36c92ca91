/*
 * Compares, tests and materializes single key-value pairs by handing the work to the two values
 * they hold. Materializing leaves the source pair untouched and gives a new one whose marks let
 * later calls return early.
 */
#include "model/structure/KeyValuePair.h"

#include "model/capabilities/AttributesCapable.h"
#include "model/values/KeyValue.h"
#include "model/values/Value.h"

namespace corvane::model {

std::size_t KeyValuePair::recordHash() const noexcept {
  // Hashes object addresses, not contents, so it agrees with operator==: equal records hash alike.
  std::size_t h = std::hash<const void*>()(key_.get());
  h = h * 31 + std::hash<const void*>()(value_.get());
  h = h * 31 + (materialized_ ? 1231 : 1237);
  return h * 31 + (eagerMaterialized_ ? 1231 : 1237);
}

bool KeyValuePair::equals(const KeyValuePair& other, EvaluationContext& ctx) const {
  // Both sides are dereferenced, so neither pair may hold a null value.
  return key_->equals(*other.key_, ctx) && value_->equals(*other.value_, ctx);
}

bool KeyValuePair::isSimilarTo(const KeyValuePair& other, EvaluationContext& ctx) const {
  return key_->isSimilarTo(*other.key_, ctx) && value_->isSimilarTo(*other.value_, ctx);
}

bool KeyValuePair::isSimpleKey(EvaluationContext& ctx) const {
  // A model key is decided from its own fields, without evaluation.
  if (const KeyValue* key = asModelKey(*key_)) return !key->attributes() && key->name().emptyNamespace();
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  if (auto* capable = dynamic_cast<const AttributesCapable*>(key_.get())) {
    if (capable->attributes(ctx)) return false;
  }
  return key_->evaluate(ctx).as<QualifiedName>().emptyNamespace();
}

KeyValuePair KeyValuePair::materialize(EvaluationContext& ctx) const {
  if (materialized_ || eagerMaterialized_) return *this;
  // Separate statements fix the order, key before value; constructor arguments could be evaluated
  // in either order.
  ValueRef key = key_->materialize(ctx);
  ValueRef value = value_->materialize(ctx);
  return KeyValuePair(std::move(key), std::move(value), true, false);
}

KeyValuePair KeyValuePair::eagerMaterialize(EvaluationContext& ctx) const {
  // Tests the eager mark alone, so a pair marked only materialized is still processed.
  if (eagerMaterialized_) return *this;
  ValueRef key = key_->eagerMaterialize(ctx);
  ValueRef value = value_->eagerMaterialize(ctx);
  return KeyValuePair(std::move(key), std::move(value), true, true);
}

std::string KeyValuePair::toString() const { return "KeyValuePair(" + key_->toString() + "," + value_->toString() + ")"; }

}  // namespace corvane::model
