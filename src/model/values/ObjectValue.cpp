/*
 * Implements object values over ObjectSeq content: comparison, hashing, materialization,
 * factories, a small builder and prefetch hints. The shared operations read their pairs through
 * evaluate, so they serve a held sequence and a one-shot cursor alike; a cursor can be read
 * through only once, which is why its materialize caches the copy it makes. The factories put a
 * value into the same allocation as its sequence where room was reserved for it. The sequence's
 * block then owns the memory of both, and ObjectSeqObjectValue's operator delete has to tell this
 * case from a value allocated alone.
 */
#include "model/values/ObjectValue.h"

#include <type_traits>

#include "core/Immortal.h"
#include "core/ObjectBlocks.h"
#include "core/exception/StackOverflowExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/TextHash.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/MaterializedValues.h"
#include "model/values/NumberValue.h"
#include "model/values/ReadOnceIterator.h"
#include "model/values/StringValue.h"
#include "model/values/ValuePrefetch.h"

namespace corvane::model {

namespace {

// The result refers into the Content passed in, mostly a temporary of evaluate. Callers copy the
// handle, or finish with it in the same statement.
const ObjectSeqRef& objectSeqOf(const Content& content) { return content.as<ObjectSeqRef>(); }

// Walks both cursors in step and stops at the first pair that fails the test, leaving the rest
// unread. The final check catches different lengths: with 2 pairs against 3 the loop ends after
// two matches, y still has one, and the answer is false. Two empty objects are the same.
template <class Test>
bool samePairs(PairIteratorRef x, PairIteratorRef y, Test test) {
  while (x->hasNext() && y->hasNext()) {
    const KeyValuePair p = x->next();
    const KeyValuePair q = y->next();
    if (!test(p, q)) return false;
  }
  return !x->hasNext() && !y->hasNext();
}

}  // namespace

Number ObjectValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Object); }

bool ObjectValue::equals(const Value& other, EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // Acceptance is tested before either side is evaluated, so a value of another type answers false
  // without touching a one-shot cursor.
  if (!RuntimeTypes::get(TypeKind::Object).accepts(other, ctx)) return false;
  const ObjectSeqRef theirs = objectSeqOf(other.evaluate(ctx));
  const ObjectSeqRef mine = objectSeqOf(evaluate(ctx));
  return samePairs(mine->toIterator(ctx), theirs->toIterator(ctx),
                   [&ctx](const KeyValuePair& p, const KeyValuePair& q) { return p.equals(q, ctx); });
}

bool ObjectValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // This side is evaluated before the other is coerced, so an iterator object whose members were
  // taken throws here even where the coercion would have failed and answered false.
  const ObjectSeqRef mine = objectSeqOf(evaluate(ctx));
  const std::optional<ValueRef> coerced = RuntimeTypes::get(TypeKind::Object).tryCoerce(other.self(), ctx);
  if (!coerced) return false;
  // The coerced value may be a new one; the optional holds it until the pairs are compared.
  const ObjectSeqRef theirs = objectSeqOf((*coerced)->evaluate(ctx));
  return samePairs(mine->toIterator(ctx), theirs->toIterator(ctx),
                   [&ctx](const KeyValuePair& p, const KeyValuePair& q) { return p.isSimilarTo(q, ctx); });
}

std::int32_t ObjectValue::hashCode(EvaluationContext& ctx) const {
  // A member that is itself an object comes back into this method, so the stack is checked before
  // going a level deeper.
  core::ensureNativeStack(*this, ctx);
  std::int32_t h = -1;
  PairIteratorRef it = objectSeqOf(evaluate(ctx))->toIterator(ctx);
  while (it->hasNext()) {
    const KeyValuePair pair = it->next();
    // Key and value are folded one after the other, so order counts as it does in equals. Key hash
    // 5 and value hash 7 give -1 * 37 + 5 = -32, then -32 * 37 + 7 = -1177; swapped, they give
    // -1105.
    h = foldHash(h, pair.key()->hashCode(ctx));
    h = foldHash(h, pair.value()->hashCode(ctx));
  }
  return h;
}

ValueRef ObjectValue::materialize(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // The plain class answers its sequence without a content copy.
  if (plainObjectMaterializesToItself(*this)) return self();
  if (objectSeqOf(evaluate(ctx))->materialized()) return self();
  ObjectSeqRef copy = objectSeqOf(evaluate(ctx))->materialize(ctx);
  // The copy's location provider owns this value, which therefore lives as long as the copy does.
  return makeRef<const MaterializedObjectValue>(std::move(copy), LocationProvider::owning(self()), schema(ctx));
}

ValueRef ObjectValue::legacyEagerMaterialization(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // Asks for materialized, not eagerMaterialized: a sequence already materialized is kept as it
  // is, and only one that is not gets the eager copy.
  if (objectSeqOf(evaluate(ctx))->materialized()) return self();
  ObjectSeqRef copy = objectSeqOf(evaluate(ctx))->eagerMaterialize(ctx);
  return makeRef<const MaterializedObjectValue>(std::move(copy), LocationProvider::owning(self()), schema(ctx));
}

ValueRef ObjectValue::doEagerMaterialization(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // Unlike the legacy form, this asks for the eager flag, so a sequence that is merely
  // materialized is still copied. The result's class answers the next request with itself.
  if (objectSeqOf(evaluate(ctx))->eagerMaterialized()) return self();
  ObjectSeqRef copy = objectSeqOf(evaluate(ctx))->eagerMaterialize(ctx);
  return makeRef<const EagerMaterializedObjectValue>(std::move(copy), LocationProvider::owning(self()), schema(ctx));
}

// The cursor is wrapped here and iterator_ is set nowhere else; the static_cast in evaluate relies
// on both.
IteratorObjectValue::IteratorObjectValue(PairIteratorRef iterator, LocationProvider delegate)
    : ObjectValue(std::move(delegate), nullptr),
      iterator_(makeRef<ReadOnceIterator<KeyValuePair>>(std::move(iterator))) {}

// Evaluating is allowed as long as nothing was consumed. Sequences handed out by several calls
// share the one cursor, so a pair taken through one of them is gone for the others.
Content IteratorObjectValue::evaluate(EvaluationContext&) const {
  if (static_cast<ReadOnceIterator<KeyValuePair>&>(*iterator_).consumed()) {
    throw core::ConsumedValueException::reread(location(), "object");
  }
  return ObjectSeqRef(makeRef<IteratorObjectSeq>(iterator_, false));
}

ValueRef IteratorObjectValue::materialize(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // The cached copy takes this value's location provider, not this value: it must not keep its
  // own holder alive.
  return materialized_.get([&]() -> ValueRef {
    // Kept in the member, not in a local, for the case that materialize throws halfway. If 3 of 5
    // pairs were taken, a new evaluate would find the cursor consumed and throw; the next attempt
    // finds this sequence instead and goes on with it.
    if (!materializing_) materializing_ = objectSeqOf(evaluate(ctx));
    ObjectSeqRef copy = materializing_->materialize(ctx);
    // Reached only on success: the cached copy answers from now on, so the sequence is let go.
    materializing_ = nullptr;
    return makeRef<const MaterializedObjectValue>(std::move(copy), delegate(), nullptr);
  });
}

// Goes through the cached copy, so the cursor is read once whichever form of materialization is
// asked for first, and later requests start from the same pairs.
ValueRef IteratorObjectValue::legacyEagerMaterialization(EvaluationContext& ctx) const {
  return materialize(ctx)->legacyEagerMaterialization(ctx);
}

ValueRef IteratorObjectValue::doEagerMaterialization(EvaluationContext& ctx) const {
  return materialize(ctx)->doEagerMaterialization(ctx);
}

ValueRef MaterializedObjectValue::doEagerMaterialization(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  if (seq_->eagerMaterialized()) return self();
  // Passes on the location provider and schema held here, not an owning provider, so the eager
  // copy does not keep this value alive.
  return makeRef<const EagerMaterializedObjectValue>(seq_->eagerMaterialize(ctx), delegate_, heldSchema());
}

const ValueRef& ObjectValues::empty() {
  // Built on the first call; the language makes this initialization of a local static happen once
  // even with several threads.
  static const ValueRef value =
      core::immortal(new MaterializedObjectValue(makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>()), {}, nullptr));
  return value;
}

ValueRef ObjectValues::of(ObjectSeqRef seq, LocationProvider delegate, SchemaRef schema) {
  return makeRef<const ObjectSeqObjectValue>(std::move(seq), std::move(delegate), std::move(schema));
}

ValueRef ObjectValues::of(std::vector<KeyValuePair> pairs, LocationProvider delegate, SchemaRef schema) {
  return of(ObjectSeqs::of(std::move(pairs)), std::move(delegate), std::move(schema));
}

// The room reserved must have the size that ofMembers asks for, so both use
// sizeof(ObjectSeqObjectValue).
Ref<InlineArrayObjectSeq> ObjectValues::members(std::size_t capacity, bool materialized) {
  return InlineArrayObjectSeq::withRoom(capacity, materialized, sizeof(ObjectSeqObjectValue));
}

ValueRef ObjectValues::ofMembers(Ref<InlineArrayObjectSeq> members, LocationProvider delegate) {
  static_assert(alignof(ObjectSeqObjectValue) <= alignof(InlineArrayObjectSeq));
  // The room is claimed while the handle is still held here; afterwards the handle moves into the
  // value built there. From then on the value holds the sequence and the sequence's block holds
  // the value, a pairing that operator delete takes apart.
  void* room = members->takeValueRoom(sizeof(ObjectSeqObjectValue));
  if (!room) return makeRef<const ObjectSeqObjectValue>(std::move(members), std::move(delegate));
  // The constructor takes no step that can fail once the handle moved in.
  return ValueRef(::new (room) ObjectSeqObjectValue(ObjectSeqObjectValue::WithoutSchema{}, std::move(members), std::move(delegate)));
}

ValueRef ObjectValues::withoutKey(const Value& source, ObjectSeq& seq, const QualifiedName& name, LocationProvider delegate,
                                  EvaluationContext& ctx) {
  return without(source, seq, name, std::move(delegate), ctx);
}

ValueRef ObjectValues::withoutKey(const Value& source, ObjectSeq& seq, std::u16string_view localName,
                                  LocationProvider delegate, EvaluationContext& ctx) {
  return without(source, seq, localName, std::move(delegate), ctx);
}

namespace {
// ObjectSeq::removes, a plain model key's local name compared in line.
template <class Name>
[[gnu::always_inline]] inline bool removesPair(const Name& name, const KeyValuePair& pair, EvaluationContext& ctx) {
  if constexpr (std::is_same_v<Name, std::u16string_view>) {
    const ValueKind kind = pair.key()->valueKind();
    if (kind == ValueKind::MaterializedKeyValue || kind == ValueKind::DefaultKeyValue) {
      // (Most keys differ in their length or their first unit.)
      const std::u16string& own = static_cast<const KeyValue&>(*pair.key()).name().name();
      // Asking name.empty() first matters: the sizes are equal at this point, and reading name[0]
      // of an empty view is undefined. An empty name then matches just an empty key.
      return own.size() == name.size() && (name.empty() || own[0] == name[0]) && std::u16string_view(own) == name;
    }
  }
  return ObjectSeq::removes(name, pair, ctx);
}
}  // namespace

// Has three outcomes: null with nothing made, for sequences the caller must handle through
// removeKey; a view over the kept pairs; or a copy of them. The delegate is moved only on the two
// paths that make a value, so after null the source and sequence are as they were.
template <class Name>
ValueRef ObjectValues::without(const Value& source, ObjectSeq& seq, const Name& name, LocationProvider delegate,
                               EvaluationContext& ctx) {
  // The kinds whose removeKey copies the pairs kept into a list with the sequence's flags (an
  // in-place one's sequence is materialized): the same members, held in place.
  if (seq.eagerMaterialized()) return nullptr;
  std::span<const KeyValuePair> first;
  std::span<const KeyValuePair> second;
  // Declared outside the branches because `first` points into it until the copy at the end is
  // done.
  KeyValueArray list;
  if (heldPairRuns(seq, first, second)) {
    // Every pair is asked in order, as the copy below asks them. The removed ones in one run of
    // a single part (none, or all in a row) leave a view over the rest.
    std::size_t removed = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    const auto scan = [&](std::span<const KeyValuePair> part, std::size_t index) __attribute__((always_inline)) {
      for (const KeyValuePair& pair : part) {
        if (removesPair(name, pair, ctx)) {
          if (removed++ == 0) from = index;
          to = index + 1;
        }
        ++index;
      }
    };
    // (Mostly one run: an in-place sequence's.)
    scan(first, 0);
    // Positions go on from the first part, so from and to count over both parts together.
    if (!second.empty()) scan(second, first.size());
    // The span from first to last removed pair equals their number only if no kept pair lies
    // between. For a, x, x, b without x: removed 2, from 1, to 3, one run. For x, a, x: removed 2,
    // from 0, to 3, so a copy is made.
    const bool oneRun = removed == to - from;
    // A view has just two spans, head and tail. With nothing removed they carry both parts; a
    // removal splits the first part in two, which leaves no span for a second part.
    if (removed == 0 || (oneRun && second.empty())) {
      // A plain object value over the sequence keeps it (its last release then is the source's
      // own), else the sequence keeps itself.
      ValueRef keptValue;
      ObjectSeqRef keptSeq;
      // The source may stand in for the sequence only if it holds this very one; otherwise keeping
      // it would not keep alive the pairs that the spans point to.
      if (source.valueKind() == ValueKind::ObjectSeqObjectValue &&
          static_cast<const ObjectSeqObjectValue&>(source).seq().get() == &seq) {
        keptValue = source.self();
      } else {
        keptSeq = ObjectSeqRef(&seq);
      }
      const std::span<const KeyValuePair> head = removed == 0 ? first : first.first(from);
      const std::span<const KeyValuePair> tail = removed == 0 ? second : first.subspan(to);
      // The value and the view in one allocation, the value in front.
      static_assert(sizeof(ObjectSeqObjectValue) % alignof(WithoutKeyObjectSeq) == 0 && sizeof(ObjectSeqObjectValue) <= UINT8_MAX);
      // (A small room: taken from the thread's list, not the heap.)
      static_assert(sizeof(ObjectSeqObjectValue) + sizeof(WithoutKeyObjectSeq) <= kSmallRoom);
      Ref<WithoutKeyObjectSeq> view = WithoutKeyObjectSeq::withValueRoom(sizeof(ObjectSeqObjectValue), std::move(keptValue),
                                                                         std::move(keptSeq), head, tail, seq.materialized());
      // Fetched before the view's handle is moved into the value built there.
      void* room = view->valueRoom();
      // The constructor takes no step that can fail once the handle moved in.
      return ValueRef(::new (room) ObjectSeqObjectValue(ObjectSeqObjectValue::WithoutSchema{}, std::move(view), std::move(delegate)));
    }
  } else if (const ObjectSeqKind kind = seq.seqKind(); kind == ObjectSeqKind::ArrayObjectSeq || kind == ObjectSeqKind::SeqObjectSeq) {
    list = seq.toArray(ctx);
    first = *list;
  } else {
    return nullptr;
  }
  // The capacity is an upper bound: pairs removed leave their slots unused.
  Ref<InlineArrayObjectSeq> members = ObjectValues::members(first.size() + second.size(), seq.materialized());
  for (const std::span<const KeyValuePair> part : {first, second}) {
    for (const KeyValuePair& pair : part) {
      // The scan above kept only a count and two positions, so each pair is asked again here.
      if (!removesPair(name, pair, ctx)) members->add(pair);
    }
  }
  return ofMembers(std::move(members), std::move(delegate));
}

ObjectSeqObjectValue::~ObjectSeqObjectValue() {
  // Only the whole object's room is known here (a derived value's may start elsewhere).
  if (valueKind() != ValueKind::ObjectSeqObjectValue) return;
  // For a value that lived in its sequence's room, operator delete has already moved the handle
  // out of seq_ when this runs.
  core::BlockRelease release(*this, this);
  release.release(seq_);
}

// A destroying delete gets the object still alive and must run the destructor itself. That is what
// lets it read seq_ first and decide who frees the memory.
void ObjectSeqObjectValue::operator delete(ObjectSeqObjectValue* value, std::destroying_delete_t) noexcept {
  const ObjectSeq* seq = value->seq_.get();
  const auto* inline_ = core::dynCast<InlineArrayObjectSeq>(seq);
  const auto* view = inline_ ? nullptr : core::dynCast<WithoutKeyObjectSeq>(seq);
  // A sequence with a value room may also be held by a value that lives elsewhere, so its kind is
  // not enough: the address of this value must be that room.
  if ((inline_ && inline_->inValueRoom(value)) || (view && view->inValueRoom(value))) {
    // The members free the room of both when they go, after the value (which may be their last
    // holder) is destroyed.
    const ObjectSeqRef members = std::move(value->seq_);
    value->~ObjectSeqObjectValue();
    return;
  }
  value->~ObjectSeqObjectValue();
  ::operator delete(value);
}

ObjectValueBuilder& ObjectValueBuilder::addPair(std::string_view name, ValueRef value) {
  pairs_.emplace_back(MaterializedKeyValue::of(name), std::move(value));
  return *this;
}

ObjectValueBuilder& ObjectValueBuilder::addPair(std::string_view name, std::optional<std::string_view> text) {
  return addPair(name, StringValue::fromUtf8(text ? *text : std::string_view()));
}

ObjectValueBuilder& ObjectValueBuilder::addPair(std::string_view name, const std::vector<std::optional<std::string>>& texts) {
  std::vector<ValueRef> items;
  items.reserve(texts.size());
  // A missing text becomes "" and keeps its place, so the array has as many items as the list: "a"
  // and a missing one give ["a", ""].
  for (const auto& text : texts) items.push_back(StringValue::fromUtf8(text ? *text : std::string()));
  return addPair(name, ArrayValues::of(std::move(items)));
}

ObjectValueBuilder& ObjectValueBuilder::addPair(std::string_view name, bool value) {
  return addPair(name, BooleanValue::apply(value));
}

ObjectValueBuilder& ObjectValueBuilder::addPair(std::string_view name, std::int32_t value) {
  return addPair(name, NumberValue::apply(static_cast<std::int64_t>(value)));
}

// The pairs are copied, so the builder can take more and build again without changing objects it
// made before.
ValueRef ObjectValueBuilder::build() const { return ObjectValues::of(std::vector<KeyValuePair>(pairs_)); }

void prefetchMemberValues(const Value* value) noexcept {
  if (value->valueKind() != ValueKind::ObjectSeqObjectValue) {
    // (Views of a held document tell their own.)
    if (value->valueKind() == ValueKind::Other) value->prefetchContent();
    return;
  }
  const auto* members = core::dynCast<InPlaceObjectSeq>(static_cast<const ObjectSeqObjectValue*>(value)->seq().get());
  if (!members) return;
  // Takes only the address out of each handle and does not read the value itself; a prefetch is a
  // hint and does not fault on a bad address.
  for (const KeyValuePair& pair : members->pairs()) __builtin_prefetch(pair.value().get());
}

// Acts only on values of kind Other; an object over a sequence is left alone here.
void prefetchMemberData(const Value* value) noexcept {
  if (value->valueKind() == ValueKind::Other) value->prefetchContentData();
}

}  // namespace corvane::model
