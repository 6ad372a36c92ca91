#pragma once

#include "model/structure/ObjectSeq.h"

namespace corvane::model {

// The attributes of a value shown as object members: an attribute named n becomes a member whose
// key is "@" followed by n, without namespace or attributes (so attributes of one local name in
// different namespaces give members of the same key), with the attribute's value itself. Sizes
// and lookups answer from the attributes themselves, under their own names.
class AttributeSeq final : public LazyObjectSeq {
 public:
  explicit AttributeSeq(ObjectSeqRef attributes) : attributes_(std::move(attributes)) {}

  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override {
    return attributes_->allKeyValuesOf(key, ctx);
  }
  bool isEmpty(EvaluationContext& ctx) override { return attributes_->isEmpty(ctx); }
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override {
    return attributes_->selectKeyValue(key, ctx);
  }
  std::int64_t size(EvaluationContext& ctx) override { return attributes_->size(ctx); }
  // The attributes' pairs, each given its "@" key as the cursor reaches it.
  PairIteratorRef toIterator(EvaluationContext& ctx) override;

 private:
  ObjectSeqRef attributes_;
};

}  // namespace corvane::model
