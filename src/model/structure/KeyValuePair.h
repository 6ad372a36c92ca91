#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "model/values/Value.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

// One object member: its key (a value evaluating to a QualifiedName, normally a key value that
// may carry attributes) and its value, with the marks of a pair made by materialization. An
// immutable record, shared freely.
class KeyValuePair {
 public:
  KeyValuePair(ValueRef key, ValueRef value, bool materialized = false, bool eagerMaterialized = false)
      : key_(std::move(key)), value_(std::move(value)), materialized_(materialized), eagerMaterialized_(eagerMaterialized) {}

  const ValueRef& _1() const noexcept { return key_; }
  const ValueRef& _2() const noexcept { return value_; }
  const ValueRef& key() const noexcept { return key_; }
  const ValueRef& value() const noexcept { return value_; }
  bool materialized() const noexcept { return materialized_; }
  bool eagerMaterialized() const noexcept { return eagerMaterialized_; }

  // Record equality: the same key and value objects and the same marks.
  friend bool operator==(const KeyValuePair& a, const KeyValuePair& b) noexcept {
    return a.key_ == b.key_ && a.value_ == b.value_ && a.materialized_ == b.materialized_ &&
           a.eagerMaterialized_ == b.eagerMaterialized_;
  }
  std::size_t recordHash() const noexcept;

  // Keys equal, then values equal; the marks play no part.
  bool equals(const KeyValuePair& other, EvaluationContext& ctx) const;
  // Keys similar, then values similar.
  bool isSimilarTo(const KeyValuePair& other, EvaluationContext& ctx) const;
  // The key has no attributes value and no namespace (or one with an empty URI).
  bool isSimpleKey(EvaluationContext& ctx) const;
  // Itself when marked; else the key's then the value's materialization.
  KeyValuePair materialize(EvaluationContext& ctx) const;
  KeyValuePair eagerMaterialize(EvaluationContext& ctx) const;

  // "KeyValuePair(key,value)".
  std::string toString() const;

 private:
  ValueRef key_;
  ValueRef value_;
  bool materialized_;
  bool eagerMaterialized_;
};

using KeyValueArray = std::shared_ptr<const std::vector<KeyValuePair>>;

}  // namespace corvane::model
