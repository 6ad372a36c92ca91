#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/structure/ObjectSeq.h"

namespace corvane::model {

// An immutable map from local name to value that keeps the order of first insertion; a repeated
// name replaces the value and keeps its first position.
class ValueMap {
 public:
  using Entry = std::pair<std::u16string, ValueRef>;
  explicit ValueMap(std::vector<Entry> entries);

  std::int64_t size() const noexcept { return static_cast<std::int64_t>(entries_.size()); }
  const Entry& at(std::int64_t index) const { return entries_[static_cast<std::size_t>(index)]; }
  // The value of a name, or null.
  ValueRef find(const std::u16string& name) const;
  // The same entries without the name's.
  std::shared_ptr<const ValueMap> without(const std::u16string& name) const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::u16string, std::size_t> index_;
};

using ValueMapRef = std::shared_ptr<const ValueMap>;

// An object over a map of plain names: lookups are map lookups, no key repeats, and every pair
// is made anew on each access (a key without namespace or attributes at the unknown location).
// A wanted name in a namespace finds nothing, since no entry has one. The entries keep the map's
// order.
class MaterializedCollectionMapObjectSeq : public EagerObjectSeq {
 public:
  explicit MaterializedCollectionMapObjectSeq(ValueMapRef map) : map_(std::move(map)) {}

  // None, or an array-backed sequence of the one pair.
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext&) override { return map_->size() == 0; }
  bool materialized() const override { return true; }
  bool onlySimpleKeys() const override { return true; }
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  ValueRef selectValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return map_->size(); }

  const ValueMapRef& map() const noexcept { return map_; }

 protected:
  // The entry's value for a wanted name, or null.
  ValueRef lookup(const QualifiedName& wanted) const;

  ValueMapRef map_;
};

// The map-backed object of an immutable map: removing a key makes a new map instead of copying
// the pairs.
class MapObjectSeq final : public MaterializedCollectionMapObjectSeq {
 public:
  using MaterializedCollectionMapObjectSeq::MaterializedCollectionMapObjectSeq;
  // A new map-backed sequence without the entry the name selects (a name in a namespace selects
  // none).
  ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) override;
};

}  // namespace corvane::model
