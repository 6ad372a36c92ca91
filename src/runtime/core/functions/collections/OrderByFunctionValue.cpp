#include "runtime/core/functions/collections/OrderByFunctionValue.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/MessageLoggingService.h"
#include "model/service/SettingsService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/HeldPositions.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/ReleasedOnThreads.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/ValuePrefetch.h"
#include "parser/Message.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/functions/collections/StableMergeSort.h"

namespace corvane::runtime {

std::string ValueTypeChecker::mixedTypesMessage(const TypeRef& first, const TypeRef& second) {
  return "Sorting using values of different types may produce unexpected results (type1: " + first->name() +
         ", type2: " + second->name() + ").";
}

void ValueTypeChecker::checkTypes(const TypeRef& first, const TypeRef& second, const parser::LocationCapable& location,
                                  EvaluationContext& ctx) {
  if (first == second) return;
  model::ServiceManager& services = ctx.serviceManager();
  if (services.settingsService()->executionSettings().stableOrderBy()) {
    throw InvalidComparisonException(first, second, location.location());
  }
  const auto warning = parser::DefaultMessage::make("MixedTypesComparison", mixedTypesMessage(first, second),
                                                    parser::TypePhaseCategory::instance());
  services.messageLoggingService()->logWarnDebounce(*warning, ctx);
}

int compareCriteriaValues(const ValueRef& first, const ValueRef& second, const parser::LocationCapable& location,
                          EvaluationContext& ctx) {
  const TypeRef firstType = first->valueType(ctx)->baseType(ctx);
  const TypeRef secondType = second->valueType(ctx)->baseType(ctx);
  ValueTypeChecker::checkTypes(firstType, secondType, location, ctx);
  return first->compareTo(*second, ctx).toInt();
}

namespace {

// A criteria value worked out before the sort, with its base type.
struct SortKey {
  ValueRef value;
  TypeRef type;
};

// What the sort moves: the item's position, and the number of a key that is a plain number held as
// a 64-bit integer. Two such keys have one type and compare as their integers, as their compareTo
// would. (Sixteen bytes: a sort of millions of items holds one for each, and a half as many more.)
struct SortEntry {
  std::int64_t number;
  std::uint32_t index;
  bool whole;
};

// The criteria values of the items, in item order, fully read, and the entries the sort moves. The
// keys are kept only once one of them is not a whole number read without its value: until then,
// and when all are, the entries are all the sort needs.
struct SortKeys {
  std::vector<SortKey> keys;
  std::vector<SortEntry> order;
  const SortKey& of(const SortEntry& entry) const { return keys[entry.index]; }
};

// How far ahead of its criteria call an item is fetched.
constexpr std::size_t kKeyAhead = 8;

// How the sort reaches the value of an item: the item itself (a value or a member), or the value
// its holder remakes from the item's position.
struct ItemsAsThey {
  template <class Item>
  const Item& valueOf(const Item& item) const noexcept {
    return item;
  }
};
struct ItemsAt {
  const model::HeldValues& holder;
  ValueRef valueOf(std::uint32_t position) const { return holder.heldValueAt(position); }
};

// Sorts the items by whole keys that lie in a narrow range (fewer values than items, or than 2^16)
// by counting, in linear time: equal keys keep their items' order, the order a stable sort gives.
// False, with nothing moved, for a wider range.
template <class Item>
bool sortedByCounting(std::vector<Item>& items, const std::vector<SortEntry>& order) {
  const auto [lowest, highest] = std::minmax_element(
      order.begin(), order.end(), [](const SortEntry& a, const SortEntry& b) { return a.number < b.number; });
  const std::int64_t low = lowest->number;
  // The difference of two 64-bit integers, exact in unsigned arithmetic.
  const std::uint64_t span = static_cast<std::uint64_t>(highest->number) - static_cast<std::uint64_t>(low);
  if (span >= std::max<std::uint64_t>(order.size(), std::uint64_t{1} << 16)) return false;
  const auto slot = [low](const SortEntry& entry) {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(entry.number) - static_cast<std::uint64_t>(low));
  };
  std::vector<std::uint32_t> next(static_cast<std::size_t>(span) + 2, 0);
  for (const SortEntry& entry : order) ++next[slot(entry) + 1];
  for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
  std::vector<std::uint32_t> places(order.size());
  for (const SortEntry& entry : order) places[next[slot(entry)]++] = entry.index;
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (const std::uint32_t place : places) sorted.push_back(std::move(items[place]));
  items = std::move(sorted);
  return true;
}

// Sorts held items by the texts a pure criteria reads from their holder without a call
// (FunctionValue::heldTextAnswer: strings of ASCII bytes), no key value kept: strings all, whose
// compareTo orders them code unit by code unit, as bytes order ASCII, and whose types never mix.
// An item that does not answer so (the first does not: the selection learns its key from a call)
// is called, as the kept keys' path would call it, and its answer taken when it is such a string;
// false, nothing moved, at the first that is not, at a call that fails, or past kMostCalled calls.
template <class CriteriaOf>
bool sortedByHeldTexts(std::vector<std::uint32_t>& items, const ItemsAt& access, const model::FunctionValue& criteria,
                       CriteriaOf criteriaOf, EvaluationContext& ctx) {
  constexpr std::size_t kMostCalled = 64;
  std::vector<std::string_view> texts(items.size());
  std::vector<std::string> called;
  called.reserve(kMostCalled);
  for (std::size_t i = 0; i < items.size(); ++i) {
    access.holder.prefetchAhead(items, i);
    if (criteria.heldTextAnswer(access.holder, items[i], texts[i], ctx)) continue;
    if (called.size() == kMostCalled) return false;
    ValueRef key;
    try {
      key = criteriaOf(access.valueOf(items[i]), i)->materialize(ctx);
    } catch (...) {
      // Left to the kept keys' path, which meets it again and reports what the observable sort does.
      return false;
    }
    const model::ValueKind kind = key->valueKind();
    if (kind != model::ValueKind::StringValue && kind != model::ValueKind::CsvFieldValue) return false;
    if (key->valueType(ctx)->baseType(ctx) != model::RuntimeTypes::ref(TypeKind::String)) return false;
    // Read through the units where the text holds them: a text of its own made for the sort would stay with the item.
    const model::TextRef keyText = key->evaluate(ctx).asText();
    const std::u16string_view units = keyText->wholeUnits();
    std::string& text = called.emplace_back(units.size(), '\0');
    for (std::size_t u = 0; u < units.size(); ++u) {
      if (units[u] >= 0x80) return false;
      text[u] = static_cast<char>(units[u]);
    }
    texts[i] = text;
  }
  // Each text's first eight bytes as a big-endian number (zeros after a shorter text) and its
  // length: two texts of at most eight bytes compare as these, without reaching the input.
  struct TextEntry {
    std::uint64_t prefix;
    std::uint32_t index;
    std::uint32_t length;
  };
  std::vector<TextEntry> order(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view text = texts[i];
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b) {
      prefix = (prefix << 8) | (b < text.size() ? static_cast<std::uint8_t>(text[b]) : 0U);
    }
    order[i] = TextEntry{prefix, static_cast<std::uint32_t>(i),
                         static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX))};
  }
  std::stable_sort(order.begin(), order.end(), [&](const TextEntry& a, const TextEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (a.length <= 8 && b.length <= 8) return a.length < b.length;
    return texts[a.index] < texts[b.index];
  });
  texts = {};
  std::vector<std::uint32_t> sorted;
  sorted.reserve(items.size());
  for (const TextEntry& entry : order) sorted.push_back(items[entry.index]);
  items = std::move(sorted);
  return true;
}

// The keys of all items; none when one of them fails.
template <class Item, class Items, class CriteriaOf>
std::optional<SortKeys> precomputedKeys(const std::vector<Item>& items, const Items& access,
                                        const model::FunctionValue& criteria, CriteriaOf criteriaOf,
                                        EvaluationContext& ctx) {
  constexpr bool kValues = !std::is_same_v<Item, model::KeyValuePair>;
  SortKeys sorted;
  sorted.order.reserve(items.size());
  // Whether the criteria may still read an item's key as a whole number without a call: until
  // the first item it cannot, which the call then serves (as it does every later one).
  bool direct = kValues;
  bool allWhole = true;
  try {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto index = static_cast<std::uint32_t>(i);
      // The criteria reads into each item, which has most likely left the cache.
      if constexpr (std::is_same_v<Item, ValueRef>) {
        if (i + kKeyAhead < items.size()) model::prefetchValue(items[i + kKeyAhead].get());
        if (i + kKeyAhead / 2 < items.size()) model::prefetchMemberValues(items[i + kKeyAhead / 2].get());
        if (i + kKeyAhead / 4 < items.size()) model::prefetchMemberData(items[i + kKeyAhead / 4].get());
      } else if constexpr (kValues) {
        if (i + kKeyAhead < items.size()) access.holder.prefetchHeld(items[i + kKeyAhead]);
        if (i + kKeyAhead / 2 < items.size()) access.holder.prefetchHeldData(items[i + kKeyAhead / 2]);
      }
      decltype(auto) item = access.valueOf(items[i]);
      if constexpr (kValues) {
        std::int64_t number = 0;
        if (direct && criteria.wholeNumberAnswer(item, number, ctx)) {
          // The value is made only if another key needs comparing with it.
          sorted.order.push_back(SortEntry{number, index, true});
          continue;
        }
        direct = false;
      }
      ValueRef key = criteriaOf(item, i)->materialize(ctx);
      TypeRef type = key->valueType(ctx)->baseType(ctx);
      SortEntry entry{0, index, false};
      const auto wholeNumber = [&entry](const model::Number& number) {
        if (!number.isLong()) return false;
        entry.number = number.toLong();
        entry.whole = true;
        return true;
      };
      if (const auto* held = core::dynCast<model::NumberValue>(key.get())) {
        wholeNumber(held->number());
      } else if (type == model::RuntimeTypes::ref(TypeKind::Number)) {
        // A number of another form (one read from a streamed input) is read once here, not again
        // at every comparison: a whole one is compared as its integer, any other as a number value.
        const model::Content content = key->evaluate(ctx);
        if (content.is<model::Number>() && !wholeNumber(content.as<model::Number>())) {
          key = model::NumberValue::apply(content.as<model::Number>());
        }
      }
      allWhole = allWhole && entry.whole;
      if (!allWhole && sorted.keys.empty()) sorted.keys.resize(items.size());
      if (!sorted.keys.empty()) sorted.keys[i] = SortKey{std::move(key), std::move(type)};
      sorted.order.push_back(entry);
    }
    if (!allWhole) {
      // Compared with other keys: each whole number kept without its value gets one.
      for (std::size_t i = 0; i < sorted.keys.size(); ++i) {
        SortKey& key = sorted.keys[i];
        if (key.value) continue;
        key.value = model::NumberValue::apply(model::Number(sorted.order[i].number));
        key.type = key.value->valueType(ctx)->baseType(ctx);
      }
    }
  } catch (...) {
    return std::nullopt;
  }
  return sorted;
}

// Sorts the items by their criteria values. A pure criteria (FunctionValue::isPure) is called once
// per item, in item order, before the sort, and the sort compares the values kept: the same
// comparisons in the same sequence, so the same order, warnings and comparison failures. When a
// criteria call fails there, or the criteria is not pure, the sort calls it for both operands of
// every comparison, which is the sequence a script can observe (and the failure it reports).
template <class Item, class Items, class CriteriaOf>
void sortByCriteria(std::vector<Item>& items, const Items& access, const model::FunctionValue& criteria,
                    CriteriaOf criteriaOf, const parser::LocationCapable& location, EvaluationContext& ctx) {
  if (items.size() > 1 && items.size() <= std::numeric_limits<std::uint32_t>::max() && criteria.isPure(ctx)) {
    if constexpr (std::is_same_v<Items, ItemsAt>) {
      if (sortedByHeldTexts(items, access, criteria, criteriaOf, ctx)) return;
    }
    if (std::optional<SortKeys> keys = precomputedKeys(items, access, criteria, criteriaOf, ctx)) {
      std::vector<SortEntry>& order = keys->order;
      if (keys->keys.empty()) {
        // Whole keys compare as their integers alone: no call, warning or failure to keep in
        // sequence, and a stable sort's order is the one any other stable sort makes.
        if (sortedByCounting(items, order)) return;
        std::stable_sort(order.begin(), order.end(),
                         [](const SortEntry& a, const SortEntry& b) { return a.number < b.number; });
      } else {
        stableMergeSort(order, [&](const SortEntry& a, const SortEntry& b) {
          if (a.whole && b.whole) return (a.number > b.number) - (a.number < b.number);
          const SortKey& first = keys->of(a);
          const SortKey& second = keys->of(b);
          ValueTypeChecker::checkTypes(first.type, second.type, location, ctx);
          return first.value->compareTo(*second.value, ctx).toInt();
        });
      }
      // Gathered in a list of their own: no more than the sort held (its buffer is gone), and in
      // the entries' order.
      keys->keys = {};
      std::vector<Item> sorted;
      sorted.reserve(items.size());
      for (const SortEntry& entry : order) sorted.push_back(std::move(items[entry.index]));
      items = std::move(sorted);
      return;
    }
  }
  std::vector<std::pair<Item, std::size_t>> records;
  records.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) records.emplace_back(std::move(items[i]), i);
  stableMergeSort(records, [&](const std::pair<Item, std::size_t>& a, const std::pair<Item, std::size_t>& b) {
    const ValueRef first = criteriaOf(access.valueOf(a.first), a.second);
    const ValueRef second = criteriaOf(access.valueOf(b.first), b.second);
    return compareCriteriaValues(first, second, location, ctx);
  });
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::move(records[i].first);
}

}  // namespace

ValueRef ArrayOrderByFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const FunctionValueRef criteria = callbackOf(right, ctx);
  model::HeldItemList list;
  const model::ArraySeqRef seq = left->evaluate(ctx).as<model::ArraySeqRef>();
  // The sorted list holds the very values of a list that may let them go on any thread: so may it.
  const auto* held = core::dynCast<model::SeqArraySeq>(seq.get());
  bool sameValues = held && model::releasedOnThreads(held->values());
  // A held document's array of records gives its positions without a view made.
  if (!list.addElements(*seq)) {
    const model::ValueIteratorRef source = seq->toIterator();
    while (source->hasNext()) {
      ValueRef item = source->next();
      ValueRef materialized = item->materialize(ctx);
      sameValues = sameValues && materialized.get() == item.get();
      list.add(std::move(materialized));
    }
  }
  // Positions count from 1.
  const auto criteriaOf = [&](const ValueRef& item, std::size_t index) {
    return criteria->call(item, callbackIndex(*criteria, 1, static_cast<std::int64_t>(index) + 1), ctx);
  };
  if (const model::HeldValues* holder = list.holder()) {
    // The records of a held document sorted as their positions: each view is made for its key
    // and again when the result is visited, none held in between.
    std::vector<std::uint32_t>& positions = list.positions();
    sortByCriteria(positions, ItemsAt{*holder}, *criteria, criteriaOf, *this, ctx);
    return model::ArrayValues::of(model::HeldItemList::seqOf(list.anchor(), *holder, std::move(positions)), here());
  }
  std::vector<ValueRef>& items = list.items();
  sortByCriteria(items, ItemsAsThey{}, *criteria, criteriaOf, *this, ctx);
  model::ValueArray sorted = sameValues && items.size() >= model::kReleasedOnThreadsFrom
                                 ? model::heldReleasedOnThreads(std::move(items))
                                 : model::SeqArraySeq::heldArray(std::move(items));
  return model::ArrayValues::of(makeRef<model::SeqArraySeq>(std::move(sorted)), here());
}

ValueRef ObjectOrderByFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const FunctionValueRef criteria = callbackOf(right, ctx);
  std::vector<model::KeyValuePair> pairs;
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  while (source->hasNext()) pairs.push_back(source->next().materialize(ctx));
  const auto criteriaOf = [&](const model::KeyValuePair& pair, std::size_t) {
    return criteria->call(memberArgument(pair), pair.key(), ctx);
  };
  sortByCriteria(pairs, ItemsAsThey{}, *criteria, criteriaOf, *this, ctx);
  return model::ObjectValues::of(makeRef<model::ArrayObjectSeq>(std::move(pairs)), here());
}

}  // namespace corvane::runtime
