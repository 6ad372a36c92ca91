/*
 * Presents a map from plain names to values as an object sequence. ValueMap keeps its entries in a
 * vector for order and an index from name to vector position for lookup; the two must always
 * agree. Selections evaluate the wanted key to a name, look it up, and wrap the value found in a
 * fresh pair.
 */
#include "model/structure/MapObjectSeq.h"

#include "model/values/KeyValue.h"

namespace corvane::model {

namespace {
KeyValuePair pairOf(const std::u16string& name, ValueRef value) {
  // The key object is new on each call, so two reads of one entry give pairs that differ under
  // operator==, which compares key identity.
  return KeyValuePair(makeRef<const MaterializedKeyValue>(QualifiedName(name)), std::move(value));
}
}  // namespace

ValueMap::ValueMap(std::vector<Entry> entries) {
  entries_.reserve(entries.size());
  for (Entry& entry : entries) {
    // The name is copied into the index before the entry is moved, and entries_.size() is the slot
    // it will take. For a=1, b=2, a=3 the last emplace adds nothing and slot 0 is overwritten,
    // giving a=3, b=2.
    auto [it, added] = index_.emplace(entry.first, entries_.size());
    if (added) {
      entries_.push_back(std::move(entry));
    } else {
      entries_[it->second].second = std::move(entry.second);
    }
  }
}

ValueRef ValueMap::find(const std::u16string& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : entries_[it->second].second;
}

std::shared_ptr<const ValueMap> ValueMap::without(const std::u16string& name) const {
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    if (entry.first != name) kept.push_back(entry);
  }
  // Rebuilt through the constructor because the entries after a removed one move down a position,
  // which would leave old index values wrong.
  return std::make_shared<const ValueMap>(std::move(kept));
}

ValueRef MaterializedCollectionMapObjectSeq::lookup(const QualifiedName& wanted) const {
  if (wanted.hasNamespace()) return nullptr;
  return map_->find(wanted.name());
}

std::optional<KeyValuePair> MaterializedCollectionMapObjectSeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= map_->size()) return std::nullopt;
  const ValueMap::Entry& entry = map_->at(index);
  return pairOf(entry.first, entry.second);
}

std::optional<KeyValuePair> MaterializedCollectionMapObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key, ctx);
  ValueRef value = lookup(wanted);
  // Null is the sign for no entry.
  if (!value) return std::nullopt;
  return pairOf(wanted.name(), std::move(value));
}

ValueRef MaterializedCollectionMapObjectSeq::selectValue(const Value& key, EvaluationContext& ctx) {
  return lookup(nameOf(key, ctx));
}

std::optional<ObjectSeqRef> MaterializedCollectionMapObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  std::optional<KeyValuePair> pair = keyValueOf(key, ctx);
  if (!pair) return std::nullopt;
  return ObjectSeqRef(makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>{std::move(*pair)}));
}

// The map's keys are plain texts: the local name alone decides.
ObjectSeqRef MapObjectSeq::removeKey(const QualifiedName& name, EvaluationContext&) {
  return makeRef<MapObjectSeq>(map_->without(name.name()));
}

}  // namespace corvane::model
