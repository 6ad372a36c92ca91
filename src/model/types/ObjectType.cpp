#include "model/types/ObjectType.h"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/Casting.h"
#include "core/Immortal.h"
#include "grammar/literals/TypeLiteral.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"

namespace corvane::model {

namespace {

std::vector<KeyValuePair> pairsOf(const PairIteratorRef& iterator) {
  std::vector<KeyValuePair> pairs;
  while (iterator->hasNext()) pairs.push_back(iterator->next());
  return pairs;
}

// The key type of a field that names its key (a local name), or null.
const NameType* namedKey(const KeyType* key) {
  return key && key->nameType() && key->nameType()->localName() ? key->nameType().get() : nullptr;
}

// The pairs the fields of a closed type claim, each counted once: a pair (its key and value
// objects) counts as often as the one field that claims it most often.
class Claims {
 public:
  void add(const std::vector<KeyValuePair>& pairs) {
    std::unordered_map<Id, std::int64_t, IdHash> mine;
    for (const KeyValuePair& pair : pairs) ++mine[{pair.key().get(), pair.value().get()}];
    for (const auto& [id, count] : mine) {
      std::int64_t& kept = counts_[id];
      if (count > kept) {
        total_ += count - kept;
        kept = count;
      }
    }
  }
  std::int64_t total() const noexcept { return total_; }

 private:
  using Id = std::pair<const Value*, const Value*>;
  struct IdHash {
    std::size_t operator()(const Id& id) const noexcept {
      return std::hash<const void*>()(id.first) * 31 + std::hash<const void*>()(id.second);
    }
  };
  std::unordered_map<Id, std::int64_t, IdHash> counts_;
  std::int64_t total_ = 0;
};

// The pairs of an object that holds them in order and answers a key lookup with a scan of them
// (an array of pairs, pairs in place, pairs without a key), filed by local name once a type of
// many fields looks them up: each field finds its pairs among those of its name, in order, as the
// scan finds them, so a wide type tests a wide object in their sizes, not in their product. Not
// filed (every lookup goes to the sequence) for the other kinds and for a few lookups.
class HeldPairsByName {
 public:
  HeldPairsByName(ObjectSeq& seq, std::size_t lookups, EvaluationContext& ctx) {
    if (lookups < kFiledFrom) return;
    std::span<const KeyValuePair> first;
    std::span<const KeyValuePair> second;
    if (core::isa<ArrayObjectSeq>(&seq)) {
      held_ = seq.toArray(ctx);
      first = *held_;
    } else if (!((core::isa<InlineArrayObjectSeq>(&seq) || core::isa<WithoutKeyObjectSeq>(&seq)) &&
                 heldPairRuns(seq, first, second))) {
      return;
    }
    if (first.size() + second.size() < kFiledFrom) return;
    filed_ = true;
    for (const std::span<const KeyValuePair> run : {first, second}) {
      for (const KeyValuePair& pair : run) {
        const KeyValue* key = asModelKey(*pair.key());
        byName_[key ? key->name().name() : ObjectSeq::nameOf(*pair.key(), ctx).name()].push_back(&pair);
      }
    }
  }

  bool filed() const noexcept { return filed_; }

  // The pairs the name selects, in order (filed only).
  std::vector<KeyValuePair> select(const QualifiedName& wanted, EvaluationContext& ctx) const {
    std::vector<KeyValuePair> found;
    auto named = byName_.find(wanted.name());
    if (named == byName_.end()) return found;
    for (const KeyValuePair* pair : named->second) {
      if (ObjectSeq::selects(wanted, *pair, ctx)) found.push_back(*pair);
    }
    return found;
  }

 private:
  static constexpr std::size_t kFiledFrom = 16;
  KeyValueArray held_;  // keeps an array's list while it is read
  bool filed_ = false;
  std::unordered_map<std::u16string, std::vector<const KeyValuePair*>> byName_;
};

}  // namespace

ObjectType::ObjectType(FieldTypes fields, bool open)
    : BasicType(grammar::TypeLiteral::OBJECT, TypeWeights::kComposite, CoercerKind::Object),
      fields_(std::move(fields)),
      open_(open) {}

ObjectType::ObjectType(Plain) : ObjectType({}, true) { plain_ = true; }

const ObjectType& ObjectType::instance() {
  static const Ref<const ObjectType> type = core::immortal(new const ObjectType(Plain{}));
  return *type;
}

std::string ObjectType::toString() const {
  if (open_ && fields_.empty()) return name();
  std::string text = open_ ? "{" : "{|";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) text += ", ";
    text += fields_[i]->toString();
  }
  return text + (open_ ? "}" : "|}");
}

bool ObjectType::accepts(const Value& value, EvaluationContext& ctx) const {
  if (!core::dynCast<ObjectType>(baseTypeOf(value, ctx).get())) return false;
  if (plain_) return true;
  const Content content = value.evaluate(ctx);
  const ObjectSeqRef* seq = content.getIf<ObjectSeqRef>();
  if (!seq) return false;
  if (fields_.empty()) return open_ || (*seq)->isEmpty(ctx);
  return acceptsObjectSeq(**seq, ctx);
}

std::optional<bool> ObjectType::acceptsClass(ValueKind kind) const noexcept {
  const Type* base = baseTypeOfClass(kind);
  if (base == nullptr) return std::nullopt;
  if (!core::isa<ObjectType>(base)) return false;
  // An ObjectSeqObjectValue evaluates to its sequence.
  if (plain_ || (fields_.empty() && open_ && kind == ValueKind::ObjectSeqObjectValue)) return true;
  return std::nullopt;
}

bool ObjectType::acceptsObjectSeq(ObjectSeq& seq, EvaluationContext& ctx) const {
  Claims claims;
  const HeldPairsByName held(seq, fields_.size(), ctx);
  for (const auto& field : fields_) {
    const TypeRef keyType = field->keyType(ctx);
    const auto* key = core::dynCast<KeyType>(keyType.get());
    if (!key) continue;
    std::vector<KeyValuePair> pairs;
    if (const NameType* name = namedKey(key)) {
      const std::u16string* uri = name->requiredUri();
      QualifiedName wantedName(*name->localName(), uri ? std::optional<Namespace>(Namespace(u"ns", *uri)) : std::nullopt);
      if (held.filed()) {
        pairs = held.select(wantedName, ctx);
      } else {
        const ValueRef wanted = makeRef<const NameValue>(std::move(wantedName));
        if (std::optional<ObjectSeqRef> selected = seq.allKeyValuesOf(*wanted, ctx))
          pairs = pairsOf((*selected)->toIterator(ctx));
      }
      if (pairs.empty()) {
        if (field->optional()) continue;
        return false;
      }
      if (!open_) claims.add(pairs);
      if (pairs.size() > 1 && !field->repeated()) return false;
    } else {
      std::vector<const NameType*> claiming;
      for (const auto& other : fields_) {
        const TypeRef otherKey = other->keyType(ctx);
        if (const NameType* otherName = namedKey(core::dynCast<KeyType>(otherKey.get())))
          claiming.push_back(otherName);
      }
      for (const KeyValuePair& pair : pairsOf(seq.toSeq(ctx)->iterator())) {
        const bool claimed = std::any_of(claiming.begin(), claiming.end(), [&](const NameType* claimer) {
          return NameType::acceptsName(*claimer, *pair.key(), ctx);
        });
        if (!claimed) pairs.push_back(pair);
      }
      if (pairs.empty()) {
        if (field->optional()) continue;
        return false;
      }
      if (!open_) claims.add(pairs);
    }
    if (doesntMatchValueOrAttributes(pairs, *key, *field->valueType(ctx), ctx)) return false;
  }
  return open_ || seq.size(ctx) == claims.total();
}

bool ObjectType::doesntMatchValueOrAttributes(const std::vector<KeyValuePair>& pairs, const KeyType& keyType,
                                              const Type& valueType, EvaluationContext& ctx) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const KeyValuePair& pair) {
    return !KeyType::acceptsAttributes(keyType, *pair.key(), ctx) || !valueType.accepts(*pair.value(), ctx);
  });
}

std::size_t ObjectType::recordHash() const noexcept {
  std::size_t h = 0;
  for (const auto& field : fields_) h = h * 31 + std::hash<const void*>()(field.get());
  return h * 31 + (open_ ? 1231 : 1237);
}

}  // namespace corvane::model
