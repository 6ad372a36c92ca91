#include "model/values/AttributesValue.h"

#include <cstdint>
#include <new>

#include "model/CapturedContext.h"
#include "model/structure/TextHash.h"
#include "model/types/Type.h"

namespace corvane::model {

Number AttributesValue::compareTo(const Value&, EvaluationContext&) const {
  throwUnableToCompare(*this, TypeKind::Attributes);
}

namespace {
template <class Test>
bool samePairs(const NameSeq& a, const NameSeq& b, Test test) {
  IteratorRef<NameValuePair> x = a.toIterator();
  IteratorRef<NameValuePair> y = b.toIterator();
  while (true) {
    if (!x->hasNext()) return !y->hasNext();
    if (!y->hasNext()) return false;
    const NameValuePair p = x->next();
    const NameValuePair q = y->next();
    if (!test(p, q)) return false;
  }
}
}  // namespace

bool AttributesValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (!RuntimeTypes::get(TypeKind::Attributes).accepts(other, ctx)) return false;
  const NameSeqRef theirs = other.evaluate(ctx).as<NameSeqRef>();
  return samePairs(*attributes_, *theirs, [&ctx](const NameValuePair& p, const NameValuePair& q) { return p.equals(q, ctx); });
}

bool AttributesValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  const std::optional<ValueRef> coerced = RuntimeTypes::get(TypeKind::Attributes).tryCoerce(other.self(), ctx);
  if (!coerced) return false;
  const NameSeqRef theirs = (*coerced)->evaluate(ctx).as<NameSeqRef>();
  return samePairs(*attributes_, *theirs,
                   [&ctx](const NameValuePair& p, const NameValuePair& q) { return p.isSimilarTo(q, ctx); });
}

std::int32_t AttributesValue::hashCode(EvaluationContext& ctx) const {
  std::int32_t h = -1;
  IteratorRef<NameValuePair> it = attributes_->toIterator();
  while (it->hasNext()) {
    const NameValuePair pair = it->next();
    h = foldHash(foldHash(h, pair.name()->hashCode(ctx)), pair.value()->hashCode(ctx));
  }
  return h;
}

ValueRef NameSeqAttributesValue::materialize(EvaluationContext& ctx) const {
  IteratorRef<NameValuePair> source = attributes_->toIterator();
  auto lazy = makeRef<MemoizingSeq<NameValuePair>>(makeFunctionIterator<NameValuePair>(
      [source, context = CapturedContext(ctx)]() mutable -> std::optional<NameValuePair> {
        if (!source->hasNext()) return std::nullopt;
        return source->next().materialize(context.get());
      }));
  lazy->at(0);
  return makeRef<const MaterializedAttributesValue>(makeRef<const SeqNameSeq>(SeqRef<NameValuePair>(lazy)),
                                                    LocationProvider::owning(self()), heldSchema());
}

ValueRef NameSeqAttributesValue::doEagerMaterialization(EvaluationContext& ctx) const {
  std::vector<NameValuePair> pairs;
  IteratorRef<NameValuePair> it = attributes_->toIterator();
  while (it->hasNext()) pairs.push_back(it->next());
  for (NameValuePair& pair : pairs) pair = pair.eagerMaterialize(ctx);
  return makeRef<const EagerMaterializedAttributesValue>(makeRef<const SeqNameSeq>(std::move(pairs)),
                                                         LocationProvider::owning(self()), heldSchema());
}

namespace {
// The rooms of delegates let go on this thread and not given back yet, each holding the next.
// Plain data, usable after the thread's destructors have run (nothing is kept from then on).
struct DelegateRooms {
  static constexpr std::uint32_t kKept = 64;
  void* first = nullptr;
  std::uint32_t count = 0;
  bool registered = false;
  bool ended = false;
};
thread_local DelegateRooms delegateRooms;

void dropDelegateRooms() noexcept {
  DelegateRooms& rooms = delegateRooms;
  rooms.ended = true;
  while (void* room = rooms.first) {
    rooms.first = *static_cast<void**>(room);
    ::operator delete(room);
  }
  rooms.count = 0;
}

[[gnu::noinline]] void keepDelegateRoomsUntilThreadEnd(DelegateRooms& rooms) noexcept {
  struct Guard {
    ~Guard() { dropDelegateRooms(); }
  };
  static thread_local Guard guard;
  (void)guard;
  rooms.registered = true;
}

// Under the address sanitizer every delegate has a room of its own, so that a use after its end
// is reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepRooms = false;
#else
constexpr bool kKeepRooms = true;
#endif
}  // namespace

void* AttributeDelegateValue::operator new(std::size_t size) {
  DelegateRooms& rooms = delegateRooms;
  if (kKeepRooms && size == sizeof(AttributeDelegateValue) && rooms.first) {
    void* room = rooms.first;
    rooms.first = *static_cast<void**>(room);
    --rooms.count;
    return room;
  }
  return ::operator new(size);
}

void AttributeDelegateValue::operator delete(void* room, std::size_t size) noexcept {
  DelegateRooms& rooms = delegateRooms;
  if (kKeepRooms && size == sizeof(AttributeDelegateValue) && rooms.count < DelegateRooms::kKept && !rooms.ended) {
    if (!rooms.registered) [[unlikely]] keepDelegateRoomsUntilThreadEnd(rooms);
    *static_cast<void**>(room) = rooms.first;
    rooms.first = room;
    ++rooms.count;
    return;
  }
  ::operator delete(room);
}

ValueRef AttributeDelegateValue::attributes(EvaluationContext& ctx) const {
  if (auto* capable = dynamic_cast<const AttributesCapable*>(attributeSource_.get())) return capable->attributes(ctx);
  return nullptr;
}

ValueRef AttributeDelegateValue::materialize(EvaluationContext& ctx) const {
  ValueRef value = value_->materialize(ctx);
  ValueRef source = attributeSource_->materialize(ctx);
  // Both parts are their own materialized forms: a copy would hold the very same values.
  if (value.get() == value_.get() && source.get() == attributeSource_.get()) return self();
  return makeRef<const MaterializedAttributeDelegateValue>(std::move(value), std::move(source));
}

ValueRef AttributeDelegateValue::legacyEagerMaterialization(EvaluationContext& ctx) const {
  ValueRef value = value_->eagerMaterialize(ctx);
  ValueRef source = attributeSource_->eagerMaterialize(ctx);
  return makeRef<const MaterializedAttributeDelegateValue>(std::move(value), std::move(source));
}

ValueRef AttributeDelegateValue::doEagerMaterialization(EvaluationContext& ctx) const {
  ValueRef value = value_->eagerMaterialize(ctx);
  ValueRef source = attributeSource_->eagerMaterialize(ctx);
  return makeRef<const EagerMaterializedAttributeDelegateValue>(std::move(value), std::move(source));
}

ValueRef AttributeHelper::attributes(const ValueRef& value, EvaluationContext& ctx) {
  const Type& keyType = RuntimeTypes::get(TypeKind::Key);
  if (keyType.accepts(*value, ctx)) {
    const ValueRef key = keyType.coerce(value, ctx);
    if (auto* capable = dynamic_cast<const AttributesCapable*>(key.get())) return capable->attributes(ctx);
    return nullptr;
  }
  if (auto* capable = dynamic_cast<const AttributesCapable*>(value.get())) return capable->attributes(ctx);
  return nullptr;
}

ValueRef AttributeHelper::attributesAsObject(const ValueRef& value, EvaluationContext& ctx) {
  const ValueRef attrs = attributes(value, ctx);
  if (!attrs) return nullptr;
  return RuntimeTypes::get(TypeKind::Object).coerce(attrs, ctx);
}

}  // namespace corvane::model
