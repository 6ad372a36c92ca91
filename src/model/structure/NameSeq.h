#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "model/structure/Iterator.h"
#include "model/structure/Seq.h"
#include "model/values/Value.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

// One attribute: its name (a value evaluating to a QualifiedName) and its value, with the marks
// of a pair made by materialization. An immutable record.
class NameValuePair {
 public:
  NameValuePair(ValueRef name, ValueRef value, bool materialized = false, bool eagerMaterialized = false)
      : name_(std::move(name)), value_(std::move(value)), materialized_(materialized), eagerMaterialized_(eagerMaterialized) {}

  const ValueRef& _1() const noexcept { return name_; }
  const ValueRef& _2() const noexcept { return value_; }
  const ValueRef& name() const noexcept { return name_; }
  const ValueRef& value() const noexcept { return value_; }
  bool materialized() const noexcept { return materialized_; }
  bool eagerMaterialized() const noexcept { return eagerMaterialized_; }

  friend bool operator==(const NameValuePair& a, const NameValuePair& b) noexcept {
    return a.name_ == b.name_ && a.value_ == b.value_ && a.materialized_ == b.materialized_ &&
           a.eagerMaterialized_ == b.eagerMaterialized_;
  }
  std::size_t recordHash() const noexcept;

  // Names equal, then values equal.
  bool equals(const NameValuePair& other, EvaluationContext& ctx) const;
  bool isSimilarTo(const NameValuePair& other, EvaluationContext& ctx) const;
  NameValuePair materialize(EvaluationContext& ctx) const;
  NameValuePair eagerMaterialize(EvaluationContext& ctx) const;

  // "NameValuePair(name,value)".
  std::string toString() const;

 private:
  ValueRef name_;
  ValueRef value_;
  bool materialized_;
  bool eagerMaterialized_;
};

using NameValueArray = std::shared_ptr<const std::vector<NameValuePair>>;

// The attributes of one key, in written order, duplicates allowed.
class NameSeq : public RefCounted {
 public:
  // A fresh cursor over the pairs on every call.
  virtual IteratorRef<NameValuePair> toIterator() const = 0;
  // The pairs as a lazily built sequence.
  virtual SeqRef<NameValuePair> toStream() const = 0;
  virtual bool isEmpty() const = 0;
  // The pairs when they are held in memory side by side, else none.
  virtual std::optional<std::span<const NameValuePair>> heldPairs() const noexcept { return std::nullopt; }
  // The first attribute whose name the key (evaluated once) matches.
  virtual std::optional<NameValuePair> keyValueOf(const Value& key, EvaluationContext& ctx) const;
};

// The attributes over an in-memory list, never changed.
class SeqNameSeq final : public NameSeq {
 public:
  explicit SeqNameSeq(std::vector<NameValuePair> pairs)
      : pairs_(std::make_shared<const std::vector<NameValuePair>>(std::move(pairs))) {}
  explicit SeqNameSeq(NameValueArray pairs) : pairs_(std::move(pairs)) {}
  // Over a lazily built sequence of pairs (walked, and kept, as it is read).
  explicit SeqNameSeq(SeqRef<NameValuePair> lazyPairs) : lazy_(std::move(lazyPairs)) {}

  IteratorRef<NameValuePair> toIterator() const override;
  SeqRef<NameValuePair> toStream() const override;
  bool isEmpty() const override;
  std::optional<std::span<const NameValuePair>> heldPairs() const noexcept override {
    if (!pairs_) return std::nullopt;
    return std::span<const NameValuePair>(*pairs_);
  }

 private:
  NameValueArray pairs_;
  SeqRef<NameValuePair> lazy_;
};

}  // namespace corvane::model
