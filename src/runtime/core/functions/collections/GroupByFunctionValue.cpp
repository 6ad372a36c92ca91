#include "runtime/core/functions/collections/GroupByFunctionValue.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/structure/HeldPositions.h"
#include "model/structure/MapObjectSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/HeldValues.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::runtime {

namespace {

// Groups of elements under texts, in the order of each text's first appearance. A group is a
// list of elements (push_back), a HeldItemList for an array's items (add).
template <class Element, class Group = std::vector<Element>>
class OrderedGroups {
 public:
  // An element under a text, read through its units where it holds them (a text of its own made
  // for the grouping would stay with the item's value).
  void add(const model::TextRef& key, Element element) {
    Group& group = groupOf(key->wholeUnits());
    if constexpr (std::is_same_v<Group, std::vector<Element>>) {
      group.push_back(std::move(element));
    } else {
      group.add(std::move(element));
    }
  }
  // An element under a text of ASCII bytes: the group whose text has those units, compared as
  // bytes while the groups are few.
  void addHeld(std::string_view ascii, const model::HeldValues& holder, std::uint32_t position) {
    if (index_.empty()) {
      for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (ascii_[i] && *ascii_[i] == ascii) return groups_[i].second.addHeld(holder, position);
      }
    }
    groupOf(std::u16string(ascii.begin(), ascii.end())).addHeld(holder, position);
  }
  // The groups as the members of an object of plain keys, each group made a value by wrap.
  template <class Wrap>
  ValueRef toObject(Wrap wrap) {
    std::vector<model::ValueMap::Entry> entries;
    entries.reserve(groups_.size());
    for (auto& [key, elements] : groups_) entries.emplace_back(key, wrap(std::move(elements)));
    auto map = std::make_shared<const model::ValueMap>(std::move(entries));
    return model::ObjectValues::of(makeRef<model::MaterializedCollectionMapObjectSeq>(std::move(map)));
  }

 private:
  // Up to this many groups, a text is compared with each group's (a hash of every item's text cost
  // more); past them, the groups are indexed by their texts.
  static constexpr std::size_t kCompared = 8;

  // The key is copied only for a group it starts.
  Group& groupOf(std::u16string_view key) {
    if (index_.empty()) {
      for (auto& [text, group] : groups_) {
        if (text == key) return group;
      }
      if (groups_.size() < kCompared) {
        ascii_.push_back(asciiOf(key));
        return groups_.emplace_back(std::u16string(key), Group()).second;
      }
      for (std::size_t i = 0; i < groups_.size(); ++i) index_.emplace(groups_[i].first, i);
    }
    if (const auto found = index_.find(key); found != index_.end()) return groups_[found->second].second;
    const auto at = index_.emplace(std::u16string(key), groups_.size()).first;
    groups_.emplace_back(at->first, Group());
    return groups_.back().second;
  }

  // The text's units as bytes when they are all ASCII.
  static std::optional<std::string> asciiOf(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const char16_t unit : text) {
      if (unit >= 0x80) return std::nullopt;
      bytes.push_back(static_cast<char>(unit));
    }
    return bytes;
  }

  // Looked up by a key's units, without a text of their own.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view key) const noexcept { return std::hash<std::u16string_view>()(key); }
  };
  std::unordered_map<std::u16string, std::size_t, KeyHash, std::equal_to<>> index_;
  // While the groups are compared, each group's text as ASCII bytes.
  std::vector<std::optional<std::string>> ascii_;
  std::vector<std::pair<std::u16string, Group>> groups_;
};

// The criteria call: inline in the active frame when the grouping runs in its own frame.
ValueRef callCriteria(const model::FunctionValue& criteria, bool inFrame, const ValueRef& a, const ValueRef& b,
                      const ValueRef& c, EvaluationContext& ctx) {
  return inFrame ? criteria.callInline(a, b, c, ctx) : criteria.call(a, b, c, ctx);
}

model::TextRef groupText(const ValueRef& answer, const parser::LocationCapable& at, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(TypeKind::String).coerce(answer, at, ctx)->evaluate(ctx).asText();
}

}  // namespace

ValueRef ArrayGroupByFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // No frame is made active for the grouping: the criteria is called as any function value.
  return doGroupBy(left, *callbackOf(right, ctx), false, ctx);
}

ValueRef ArrayGroupByFunctionValue::doGroupBy(const ValueRef& items, const model::FunctionValue& criteria, bool inFrame,
                                              EvaluationContext& ctx) const {
  // A group of a held document's records keeps their positions (HeldPositions.h).
  OrderedGroups<ValueRef, model::HeldItemList> groups;
  const model::ArraySeqRef seq = items->evaluate(ctx).as<model::ArraySeqRef>();
  std::vector<std::uint32_t> positions;
  ValueRef anchor;
  const model::HeldValues* holder = criteria.isPure(ctx) ? seq->heldElements(positions, anchor) : nullptr;
  if (holder) {
    // A held document's records by their positions: a text the criteria reads from the words groups
    // the position alone; any other record is made and called as below (a pure criteria: no script
    // can tell which were called).
    for (std::size_t i = 0; i < positions.size(); ++i) {
      holder->prefetchAhead(positions, i);
      std::string_view text;
      if (criteria.heldTextAnswer(*holder, positions[i], text, ctx)) {
        groups.addHeld(text, *holder, positions[i]);
        continue;
      }
      ValueRef item = holder->heldValueAt(positions[i]);
      const ValueRef position = callbackIndex(criteria, 1, static_cast<std::int64_t>(i), here());
      const ValueRef answer = inFrame ? criteria.callInline(item, position, ctx) : criteria.call(item, position, ctx);
      groups.add(groupText(answer, *this, ctx), std::move(item));
    }
    return groups.toObject([](model::HeldItemList group) { return model::ArrayValues::of(group.take()); });
  }
  const model::ValueIteratorRef source = seq->toIterator();
  for (std::int64_t index = 0; source->hasNext(); ++index) {
    ValueRef item = source->next()->materialize(ctx);
    const ValueRef position = callbackIndex(criteria, 1, index, here());
    const ValueRef answer = inFrame ? criteria.callInline(item, position, ctx) : criteria.call(item, position, ctx);
    groups.add(groupText(answer, *this, ctx), std::move(item));
  }
  return groups.toObject([](model::HeldItemList group) { return model::ArrayValues::of(group.take()); });
}

ValueRef ObjectGroupByFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // As for arrays, the criteria is called as any function value.
  return doGroupBy(left, *callbackOf(right, ctx), false, ctx);
}

ValueRef ObjectGroupByFunctionValue::doGroupBy(const ValueRef& object, const model::FunctionValue& criteria,
                                               bool inFrame, EvaluationContext& ctx) const {
  OrderedGroups<model::KeyValuePair> groups;
  const model::PairIteratorRef source = object->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  for (std::int64_t index = 0; source->hasNext(); ++index) {
    model::KeyValuePair pair = source->next().materialize(ctx);
    const ValueRef answer = callCriteria(criteria, inFrame, memberArgument(pair), pair.key(), callbackIndex(criteria, 2, index), ctx);
    groups.add(groupText(answer, *this, ctx), std::move(pair));
  }
  return groups.toObject([](std::vector<model::KeyValuePair> group) {
    return model::ObjectValues::of(makeRef<model::SeqObjectSeq>(
        std::make_shared<const std::vector<model::KeyValuePair>>(std::move(group)), true));
  });
}

}  // namespace corvane::runtime
