/*
 * Holds name-value pairs and searches or streams a sequence of them. A pair delegates comparison
 * and materialization to its two values, and its marks stop work already done from being repeated.
 * SeqNameSeq reads from lazy_ when it is set and otherwise from the pairs_ vector, which must then
 * be non-null.
 */
#include "model/structure/NameSeq.h"

#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::model {

std::size_t NameValuePair::recordHash() const noexcept {
  // Built on identity: pairs with equal contents in different objects normally hash differently.
  std::size_t h = std::hash<const void*>()(name_.get());
  h = h * 31 + std::hash<const void*>()(value_.get());
  h = h * 31 + (materialized_ ? 1231 : 1237);
  return h * 31 + (eagerMaterialized_ ? 1231 : 1237);
}

bool NameValuePair::equals(const NameValuePair& other, EvaluationContext& ctx) const {
  return name_->equals(*other.name_, ctx) && value_->equals(*other.value_, ctx);
}

bool NameValuePair::isSimilarTo(const NameValuePair& other, EvaluationContext& ctx) const {
  return name_->isSimilarTo(*other.name_, ctx) && value_->isSimilarTo(*other.value_, ctx);
}

NameValuePair NameValuePair::materialize(EvaluationContext& ctx) const {
  // Either mark is enough here, since an eagerly materialized pair needs no further
  // materialization.
  if (materialized_ || eagerMaterialized_) return *this;
  ValueRef name = name_->materialize(ctx);
  ValueRef value = value_->materialize(ctx);
  return NameValuePair(std::move(name), std::move(value), true, false);
}

NameValuePair NameValuePair::eagerMaterialize(EvaluationContext& ctx) const {
  if (eagerMaterialized_) return *this;
  ValueRef name = name_->eagerMaterialize(ctx);
  ValueRef value = value_->eagerMaterialize(ctx);
  // Sets both marks, so later calls of either method return a copy at once.
  return NameValuePair(std::move(name), std::move(value), true, true);
}

std::string NameValuePair::toString() const { return "NameValuePair(" + name_->toString() + "," + value_->toString() + ")"; }

std::optional<NameValuePair> NameSeq::keyValueOf(const Value& key, EvaluationContext& ctx) const {
  // Evaluated once, ahead of the loop, rather than for each pair.
  const QualifiedName wanted = key.evaluate(ctx).as<QualifiedName>();
  IteratorRef<NameValuePair> it = toIterator();
  while (it->hasNext()) {
    NameValuePair pair = it->next();
    // The first match in sequence order wins; later pairs are neither read nor have their names
    // evaluated.
    if (wanted.matches(pair.name()->evaluate(ctx).as<QualifiedName>())) return pair;
  }
  return std::nullopt;
}

IteratorRef<NameValuePair> SeqNameSeq::toIterator() const {
  if (lazy_) return lazy_->iterator();
  return makeVectorIterator<NameValuePair>(pairs_);
}

SeqRef<NameValuePair> SeqNameSeq::toStream() const {
  if (lazy_) return lazy_;
  return makeRef<VectorSeq<NameValuePair>>(pairs_);
}

bool SeqNameSeq::isEmpty() const {
  // Asks for the first element only, so the rest of a lazy sequence is not requested.
  if (lazy_) return !lazy_->at(0).has_value();
  return pairs_->empty();
}

}  // namespace corvane::model
