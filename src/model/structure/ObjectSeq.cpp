/*
 * Finds, copies, filters, joins and materializes the ordered key-value pairs of objects, for
 * sequences held in memory, read from a cursor or kept in place. A lookup first evaluates its key
 * to a name and then tests pairs through ObjectSeq::selects, either over spans of held pairs or
 * over a cursor through the objectscan functions. Cursor-backed sequences share one cursor with
 * the results made from them, so the order of calls decides which pairs are still there to read.
 * The in-place kinds build a shared list only when some form needs one, publish it once and then
 * answer it again.
 */
#include "model/structure/ObjectSeq.h"

#include <span>

#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/structure/CompositeSeq.h"
#include "model/structure/Descendants.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

// The pairs at positions 0, 1, ... of an eager sequence, asking its size at every step.
class PositionIterator final : public Iterator<KeyValuePair> {
 public:
  // The cursor holds its own reference to the sequence, so it can outlive the caller's, and it
  // captures the context because pairs are asked for after this constructor returns.
  PositionIterator(ObjectSeqRef seq, EvaluationContext& ctx) : seq_(std::move(seq)), ctx_(ctx) {}
  bool hasNext() override { return index_ < seq_->size(ctx_.get()); }
  KeyValuePair next() override {
    // The index moves on only after apply has answered, so if apply throws, the next call asks for
    // the same position again. Past the end apply gives none, which becomes NoSuchElementError.
    std::optional<KeyValuePair> pair = seq_->apply(index_, ctx_.get());
    if (!pair) throw NoSuchElementError();
    ++index_;
    return std::move(*pair);
  }

 private:
  ObjectSeqRef seq_;
  CapturedContext ctx_;
  std::int64_t index_ = 0;
};

// The vector is moved into a list of const pairs, so sequences and cursors can share it without
// copying and without seeing it change.
KeyValueArray arrayOf(std::vector<KeyValuePair> pairs) {
  return std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs));
}

KeyValueArray collect(Iterator<KeyValuePair>& it) {
  std::vector<KeyValuePair> pairs;
  // A cursor does not tell its length in advance, so 16 is only starting room and the vector grows
  // beyond it. A read-once cursor is exhausted afterwards.
  pairs.reserve(16);
  while (it.hasNext()) pairs.push_back(it.next());
  return arrayOf(std::move(pairs));
}

// The filter runs when the result is read, not here, so the lambda owns its name and captures the
// context instead of keeping references to the arguments.
PairIteratorRef withoutName(PairIteratorRef source, QualifiedName name, EvaluationContext& ctx) {
  return makeFilterIterator<KeyValuePair>(std::move(source), [name = std::move(name), context = CapturedContext(ctx)](
                                                                  const KeyValuePair& pair) {
    return !ObjectSeq::removes(name, pair, context.get());
  });
}

}  // namespace

namespace objectscan {

// The cursor is left just behind the match. Over pairs a, b, c with b wanted, a and b have been
// read and the next read gives c; with no match the cursor is exhausted.
std::optional<KeyValuePair> first(Iterator<KeyValuePair>& pairs, const QualifiedName& wanted, EvaluationContext& ctx) {
  while (pairs.hasNext()) {
    KeyValuePair pair = pairs.next();
    if (ObjectSeq::selects(wanted, pair, ctx)) return pair;
  }
  return std::nullopt;
}

std::optional<IndexedSelection<KeyValuePair>> firstWithIndex(Iterator<KeyValuePair>& pairs, const QualifiedName& wanted,
                                                             EvaluationContext& ctx, const ObjectSeq& seq) {
  // Counting starts where the cursor stands, so the index is a position in seq only when the
  // caller passes a cursor that has not been read yet.
  for (std::int64_t index = 0; pairs.hasNext(); ++index) {
    KeyValuePair pair = pairs.next();
    if (ObjectSeq::selects(wanted, pair, ctx)) return IndexedSelection<KeyValuePair>{index, std::move(pair), &seq};
  }
  return std::nullopt;
}

// The value lookup is derived from the pair lookup, so both report the same index and the same
// sequence, and none stays none.
std::optional<IndexedSelection<ValueRef>> valueWithIndex(std::optional<IndexedSelection<KeyValuePair>> found) {
  if (!found) return std::nullopt;
  return IndexedSelection<ValueRef>{found->index, found->value.value(), found->seq};
}

// A key that is not a model key is evaluated and compared each time. A model key whose name has
// the same identity as the last match is accepted at once, since that very name has already passed
// the comparison; only names that matched are remembered.
bool MatchingPairs::selects(const KeyValuePair& pair, EvaluationContext& ctx) {
  const KeyValue* key = asModelKey(*pair.key());
  if (!key) return wanted_.matches(ObjectSeq::nameOf(*pair.key(), ctx));
  const QualifiedName& name = key->name();
  if (matched_ && name.identity() == matched_->identity()) return true;
  if (!wanted_.matches(name)) return false;
  matched_ = name;
  return true;
}

// Repeated calls without next between them read nothing more, because selected_ keeps answering
// for the held pair. If the test throws, held_ stays filled with selected_ false, and that state
// sends the next call to the held pair before the source.
bool MatchingPairs::hasNext() {
  if (selected_) return true;
  if (ended_) return false;
  // A pair the test failed on stays where it was read, and is tested again first.
  if (held_) {
    if (selects(*held_, context_.get())) return selected_ = true;
    held_.reset();
  }
  while (source_->hasNext()) {
    // Read into the place a match is held in (a pair the test refuses is let go).
    held_.emplace(source_->next());
    if (selects(*held_, context_.get())) return selected_ = true;
    held_.reset();
  }
  ended_ = true;
  return false;
}

KeyValuePair MatchingPairs::next() {
  // Calling hasNext here lets a caller use next alone, and makes sure held_ is filled before it is
  // moved from.
  if (!hasNext()) throw NoSuchElementError();
  KeyValuePair pair = std::move(*held_);
  // Moving out of an optional leaves it engaged, so it has to be reset; otherwise the next hasNext
  // would test the moved-from pair. selected_ is cleared with it, or hasNext would report a pair
  // that has gone.
  held_.reset();
  selected_ = false;
  return pair;
}

PairIteratorRef matching(PairIteratorRef source, QualifiedName wanted, EvaluationContext& ctx) {
  return makeRef<MatchingPairs>(std::move(source), std::move(wanted), ctx);
}

std::optional<ObjectSeqRef> allMatching(PairIteratorRef source, const Value& key, EvaluationContext& ctx,
                                        bool pairsMaterialized) {
  PairIteratorRef found = matching(std::move(source), ObjectSeq::nameOf(key, ctx), ctx);
  // This reads up to the first match to learn whether there is one. The match is not lost: found
  // keeps it and hands it out as the first pair of the returned sequence.
  if (!found->hasNext()) return std::nullopt;
  return ObjectSeqRef(makeRef<IteratorObjectSeq>(std::move(found), pairsMaterialized));
}

}  // namespace objectscan

namespace {

// The lookups over pairs held in order (the in-memory kinds).
//
// The position of the first pair the wanted name selects, or -1.
std::int64_t heldFirstIndex(std::span<const KeyValuePair> pairs, const QualifiedName& wanted, EvaluationContext& ctx) {
  for (std::size_t index = 0; index < pairs.size(); ++index) {
    // The scan stops at the first match, so computed keys behind it are not evaluated. For names
    // a, b, a and wanted a the answer is 0.
    if (ObjectSeq::selects(wanted, pairs[index], ctx)) return static_cast<std::int64_t>(index);
  }
  return -1;
}

// Every pair the key selects, as a new array-backed sequence (not materialized); none when no pair
// matches.
std::optional<ObjectSeqRef> heldMatches(std::span<const KeyValuePair> pairs, const Value& key, EvaluationContext& ctx) {
  // The key is evaluated once, ahead of the loop, and so also when there are no pairs to test.
  const QualifiedName wanted = ObjectSeq::nameOf(key, ctx);
  std::vector<KeyValuePair> found;
  for (const KeyValuePair& pair : pairs) {
    if (ObjectSeq::selects(wanted, pair, ctx)) found.push_back(pair);
  }
  if (found.empty()) return std::nullopt;
  return ObjectSeqRef(makeRef<ArrayObjectSeq>(std::move(found)));
}

// A copy of the pairs, each materialized, as a materialized array-backed sequence.
ObjectSeqRef heldMaterializedCopy(std::span<const KeyValuePair> pairs, EvaluationContext& ctx) {
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs.size());
  for (const KeyValuePair& pair : pairs) copies.push_back(pair.materialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, false);
}

}  // namespace

QualifiedName ObjectSeq::nameOf(const Value& key, EvaluationContext& ctx) { return key.evaluate(ctx).as<QualifiedName>(); }

// A model key carries its name ready made and is compared without evaluation; other keys are
// evaluated under ctx for each test.
bool ObjectSeq::selects(const QualifiedName& wanted, const KeyValuePair& pair, EvaluationContext& ctx) {
  if (const KeyValue* key = asModelKey(*pair.key())) return wanted.matches(key->name());
  return wanted.matches(nameOf(*pair.key(), ctx));
}

bool ObjectSeq::removes(const QualifiedName& name, const KeyValuePair& pair, EvaluationContext& ctx) {
  if (const KeyValue* key = asModelKey(*pair.key())) return name.removes(key->name());
  return name.removes(nameOf(*pair.key(), ctx));
}

// Compares the text directly, so a caller that has only a local name need not build a
// QualifiedName. The namespace of the pair's key is not looked at.
bool ObjectSeq::removes(std::u16string_view localName, const KeyValuePair& pair, EvaluationContext& ctx) {
  if (const KeyValue* key = asModelKey(*pair.key())) return key->name().name() == localName;
  return nameOf(*pair.key(), ctx).name() == localName;
}

ArraySeqRef ObjectSeq::descendants(EvaluationContext& ctx) {
  return makeRef<IteratorArraySeq>(descendantsOf(ObjectSeqRef(this), ctx), true);
}

ObjectSeqRef ObjectSeq::append(const ObjectSeqRef& other, EvaluationContext&) {
  return ObjectSeqs::concat(ObjectSeqRef(this), other);
}

ObjectSeqRef ObjectSeq::doEagerMaterialization(EvaluationContext& ctx) {
  // Only the eager flag ends the work here: a sequence that is merely materialized is still
  // copied, with eagerMaterialize called on its pairs. The copy carries both flags, so asking it
  // again returns it unchanged.
  if (eagerMaterialized()) return ObjectSeqRef(this);
  const KeyValueArray pairs = toArray(ctx);
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs->size());
  for (const KeyValuePair& pair : *pairs) copies.push_back(pair.eagerMaterialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, true);
}

ObjectSeqRef ObjectSeq::eagerMaterialize(EvaluationContext& ctx) {
  if (ctx.serviceManager().settingsService()->executionSettings().eagerMaterializationSupport()) {
    return doEagerMaterialization(ctx);
  }
  return legacyEagerMaterialization(ctx);
}

// The head is taken first and the same cursor then becomes the rest: a, b, c gives a and a
// sequence that reads b, c. For a sequence that owns a single cursor, this also advances the
// sequence itself.
std::pair<KeyValuePair, ObjectSeqRef> ObjectSeq::headTail(EvaluationContext& ctx) {
  PairIteratorRef it = toIterator(ctx);
  KeyValuePair head = it->next();
  return {std::move(head), makeRef<IteratorObjectSeq>(std::move(it))};
}

std::optional<KeyValuePair> ObjectSeq::keyValueOf(const Value& key, EvaluationContext& ctx) {
  return selectKeyValue(key, ctx);
}

// The default is the same as materialize. Kinds whose materialize defers the work override this to
// materialize their pairs at once.
ObjectSeqRef ObjectSeq::legacyEagerMaterialization(EvaluationContext& ctx) { return materialize(ctx); }

// Either flag is enough to return the sequence itself. Otherwise all pairs are read and
// materialized now, and the result is marked so that a further call does not copy again.
ObjectSeqRef ObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized() || eagerMaterialized()) return ObjectSeqRef(this);
  const KeyValueArray pairs = toArray(ctx);
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs->size());
  for (const KeyValuePair& pair : *pairs) copies.push_back(pair.materialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, false);
}

ValueRef ObjectSeq::selectValue(const Value& key, EvaluationContext& ctx) {
  auto pair = selectKeyValue(key, ctx);
  // The pair is a local copy, so the value is returned as a reference of its own. Null means that
  // no pair matched.
  return pair ? pair->value() : nullptr;
}

KeyValueArray EagerObjectSeq::toArray(EvaluationContext& ctx) {
  const std::int64_t n = size(ctx);
  std::vector<KeyValuePair> pairs;
  pairs.reserve(static_cast<std::size_t>(n));
  // The answer of apply is dereferenced unchecked: a derived class must give a pair for every
  // position below the size it reported.
  for (std::int64_t i = 0; i < n; ++i) pairs.push_back(*apply(i, ctx));
  return arrayOf(std::move(pairs));
}

PairIteratorRef positionIterator(ObjectSeqRef seq, EvaluationContext& ctx) {
  return makeRef<PositionIterator>(std::move(seq), ctx);
}

PairIteratorRef EagerObjectSeq::toIterator(EvaluationContext& ctx) { return positionIterator(ObjectSeqRef(this), ctx); }

PairSeqRef EagerObjectSeq::toSeq(EvaluationContext& ctx) { return makeRef<VectorSeq<KeyValuePair>>(toArray(ctx)); }

ObjectSeqRef EagerObjectSeq::removeKey(const QualifiedName& name, EvaluationContext& ctx) {
  const KeyValueArray pairs = toArray(ctx);
  std::vector<KeyValuePair> kept;
  for (const KeyValuePair& pair : *pairs) {
    if (!removes(name, pair, ctx)) kept.push_back(pair);
  }
  // The kept pairs are copied as they are, so the flags of this sequence still hold for them. A
  // new sequence is made even when nothing was removed.
  return makeRef<ArrayObjectSeq>(std::move(kept), materialized(), eagerMaterialized());
}

std::optional<KeyValuePair> LazyObjectSeq::apply(std::int64_t index, EvaluationContext& ctx) {
  // Tested before the cursor is asked for, so a negative index consumes nothing. With a read-once
  // cursor positions count from the unread pairs: over a, b, c, apply(1) gives b and a following
  // apply(0) gives c.
  if (index < 0) return std::nullopt;
  return iteratorElementAt(*toIterator(ctx), index);
}

ObjectSeqRef LazyObjectSeq::removeKey(const QualifiedName& name, EvaluationContext& ctx) {
  // Nothing is filtered yet. When toIterator answers a read-once cursor, the result shares it, and
  // reading one of the two sequences takes pairs from the other.
  return makeRef<IteratorObjectSeq>(withoutName(toIterator(ctx), name, ctx), false);
}

KeyValueArray LazyObjectSeq::toArray(EvaluationContext& ctx) { return collect(*toIterator(ctx)); }

PairSeqRef LazyObjectSeq::toSeq(EvaluationContext& ctx) { return makeRef<MemoizingSeq<KeyValuePair>>(toIterator(ctx)); }

std::optional<KeyValuePair> InMemoryObjectSeq::apply(std::int64_t index, EvaluationContext&) {
  // The negative test must come before the cast to size_t, which would turn -1 into a huge index.
  if (index < 0 || index >= static_cast<std::int64_t>(pairs_->size())) return std::nullopt;
  return (*pairs_)[static_cast<std::size_t>(index)];
}

// The list is scanned in place: only the pair found is copied.
std::optional<KeyValuePair> InMemoryObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  const std::int64_t index = heldFirstIndex(*pairs_, nameOf(key, ctx), ctx);
  if (index < 0) return std::nullopt;
  return (*pairs_)[static_cast<std::size_t>(index)];
}

std::optional<const KeyValuePair*> InMemoryObjectSeq::firstKeptPair(const Value& key, EvaluationContext& ctx) {
  const std::int64_t index = heldFirstIndex(*pairs_, nameOf(key, ctx), ctx);
  // This kind can always answer, so the optional is filled in both cases: a null pointer inside it
  // means no match, which differs from an empty optional. The pointer leads into the shared list
  // and is valid as long as that list is.
  return index < 0 ? nullptr : &(*pairs_)[static_cast<std::size_t>(index)];
}

std::optional<IndexedSelection<KeyValuePair>> InMemoryObjectSeq::keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) {
  const std::int64_t index = heldFirstIndex(*pairs_, nameOf(key, ctx), ctx);
  if (index < 0) return std::nullopt;
  // The sequence is recorded as a plain pointer without a reference, so a caller that follows it
  // must keep the sequence alive.
  return IndexedSelection<KeyValuePair>{index, (*pairs_)[static_cast<std::size_t>(index)], this};
}

std::optional<IndexedSelection<ValueRef>> InMemoryObjectSeq::selectValueWithIndex(const Value& key, EvaluationContext& ctx) {
  return objectscan::valueWithIndex(keyValueOfWithIndex(key, ctx));
}

std::optional<ObjectSeqRef> ArrayObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  return heldMatches(*pairs_, key, ctx);
}

// The pairs are materialized here and now, whereas materialize hands the shared list to a form
// that does it on access.
ObjectSeqRef ArrayObjectSeq::legacyEagerMaterialization(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  return heldMaterializedCopy(*pairs_, ctx);
}

ObjectSeqRef ArrayObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized()) return ObjectSeqRef(this);
  return LazyMaterializeArrayObjectSeq::apply(pairs_, ctx);
}

std::optional<ObjectSeqRef> SeqObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  // toIterator gives a new cursor over the shared list, so reading the matches takes nothing away
  // from this sequence.
  return objectscan::allMatching(toIterator(ctx), key, ctx, materialized_);
}

std::optional<ObjectSeqRef> IteratorObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  // The result goes on reading this sequence's own cursor. For a, b, a, c and key b, the call uses
  // up a and b, b waits in the result, and only a and c are left for either of them.
  return objectscan::allMatching(iterator_, key, ctx, pairsMaterialized_);
}

ObjectSeqRef IteratorObjectSeq::append(const ObjectSeqRef& other, EvaluationContext& ctx) {
  // The other sequence is captured by reference count together with the context, because its
  // cursor is asked for only while the result is being read. The result is marked as not
  // materialized, since other's pairs may not be.
  return makeRef<IteratorObjectSeq>(
      makeChainedIterator<KeyValuePair>(iterator_,
                                        [other, context = CapturedContext(ctx)] { return other->toIterator(context.get()); }),
      false);
}

ObjectSeqRef IteratorObjectSeq::materialize(EvaluationContext& ctx) {
  return materializedCopy_.get([&]() -> ObjectSeqRef {
    // Pairs that are already materialized need only to become readable again, so nothing is read
    // at this point and the stream keeps them as they are reached. In the other case the cursor is
    // drained at once, with partial_ carrying over what a failed attempt had read.
    if (pairsMaterialized_) return makeRef<StreamObjectSeq>(makeRef<MemoizingSeq<KeyValuePair>>(iterator_), true);
    return makeRef<ArrayObjectSeq>(
        collectRest(*iterator_, partial_, [&](const KeyValuePair& pair) { return pair.materialize(ctx); }), true, false);
  });
}

std::optional<KeyValuePair> IteratorObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  // Lookups go on from where the last one stopped. With a=1, b=2, a=3, selecting a gives 1 and
  // selecting a again gives 3; selecting b first makes a following lookup of a give 3.
  return objectscan::first(*iterator_, nameOf(key, ctx), ctx);
}

PairSeqRef IteratorObjectSeq::toSeq(EvaluationContext&) {
  // One memoizing sequence is made and answered again on later calls. Two of them over the same
  // cursor would each keep only the pairs they happened to read.
  return seq_.get([this] { return PairSeqRef(makeRef<MemoizingSeq<KeyValuePair>>(iterator_)); });
}

std::optional<ObjectSeqRef> StreamObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  return objectscan::allMatching(seq_->iterator(), key, ctx, materialized_);
}

std::optional<KeyValuePair> StreamObjectSeq::apply(std::int64_t index, EvaluationContext&) { return seq_->at(index); }

std::optional<KeyValuePair> StreamObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  // When the pairs are not kept in place, a cursor from the start is scanned. Otherwise names are
  // compared where the pairs stand and only the match is copied.
  if (!seq_->keepsInPlace()) return objectscan::first(*seq_->iterator(), nameOf(key, ctx), ctx);
  const std::int64_t index = firstKept(nameOf(key, ctx), ctx);
  if (index < 0) return std::nullopt;
  return *seq_->keptAt(index);
}

std::optional<IndexedSelection<KeyValuePair>> StreamObjectSeq::keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) {
  if (!seq_->keepsInPlace()) return objectscan::firstWithIndex(*seq_->iterator(), nameOf(key, ctx), ctx, *this);
  const std::int64_t index = firstKept(nameOf(key, ctx), ctx);
  if (index < 0) return std::nullopt;
  return IndexedSelection<KeyValuePair>{index, *seq_->keptAt(index), this};
}

std::optional<const KeyValuePair*> StreamObjectSeq::firstKeptPair(const Value& key, EvaluationContext& ctx) {
  // There are three answers: an empty optional when pairs are not kept in place and the caller
  // must look up another way, a null pointer for no match, and otherwise the kept pair.
  if (!seq_->keepsInPlace()) return std::nullopt;
  const std::int64_t index = firstKept(nameOf(key, ctx), ctx);
  return index < 0 ? nullptr : seq_->keptAt(index);
}

std::int64_t StreamObjectSeq::firstKept(const QualifiedName& wanted, EvaluationContext& ctx) {
  // The loop needs no size, which would force the whole source to be read. keptAt answers null
  // past the end, and the pairs behind a match stay unread.
  for (std::int64_t index = 0;; ++index) {
    const KeyValuePair* pair = seq_->keptAt(index);
    if (!pair) return -1;
    if (selects(wanted, *pair, ctx)) return index;
  }
}

std::optional<IndexedSelection<ValueRef>> StreamObjectSeq::selectValueWithIndex(const Value& key, EvaluationContext& ctx) {
  return objectscan::valueWithIndex(keyValueOfWithIndex(key, ctx));
}

ObjectSeqRef ObjectSeqs::of(std::vector<KeyValuePair> pairs) { return makeRef<ArrayObjectSeq>(std::move(pairs)); }

ObjectSeqRef ObjectSeqs::of(KeyValueArray pairs) { return makeRef<ArrayObjectSeq>(std::move(pairs)); }

ObjectSeqRef ObjectSeqs::concat(const ObjectSeqRef& first, const ObjectSeqRef& second) {
  return CompositeObjectSeq::apply(first, second);
}

// The pairs start directly behind the sequence object, so its size must be a multiple of their
// alignment or the first pair would be misaligned.
static_assert(sizeof(InlineArrayObjectSeq) % alignof(KeyValuePair) == 0);

Ref<InlineArrayObjectSeq> InlineArrayObjectSeq::withRoom(std::size_t capacity, bool materialized, std::size_t valueRoom) {
  // The value room keeps the sequence aligned, and its size fits the field that records it.
  valueRoom = (valueRoom + alignof(InlineArrayObjectSeq) - 1) & ~(alignof(InlineArrayObjectSeq) - 1);
  // With an alignment of 8, a request for 20 bytes is rounded up to 24 and kept, while 250 becomes
  // 256, does not fit in eight bits and is dropped to 0. A caller therefore cannot assume that it
  // got the room it asked for.
  if (valueRoom > UINT8_MAX) valueRoom = 0;
  // One allocation holds the value room, the sequence and the pairs, in that order. The sequence
  // thus starts valueRoom bytes into it, and that offset is needed to find the block again.
  const std::size_t size = valueRoom + sizeof(InlineArrayObjectSeq) + capacity * sizeof(KeyValuePair);
  const bool small = size <= kSmallRoom;
  auto* room = static_cast<std::byte*>(small ? takeSmallRoom() : ::operator new(size));
  return Ref<InlineArrayObjectSeq>(
      ::new (room + valueRoom) InlineArrayObjectSeq(materialized, static_cast<std::uint8_t>(valueRoom), small));
}

// The room is cut to exactly the number of pairs given, and each pair is moved into it, so the
// list argument is left with emptied pairs.
Ref<InlineArrayObjectSeq> InlineArrayObjectSeq::of(std::vector<KeyValuePair> pairs, bool materialized) {
  Ref<InlineArrayObjectSeq> seq = withRoom(pairs.size(), materialized);
  for (KeyValuePair& pair : pairs) seq->add(std::move(pair));
  return seq;
}

// The pairs were built in raw memory behind the object, where no member destructor reaches them.
// Only the first size_ places are destroyed, as the rest of the room holds no pairs.
InlineArrayObjectSeq::~InlineArrayObjectSeq() { std::destroy_n(items(), size_); }

KeyValueArray InlineArrayObjectSeq::list() const {
  if (const KeyValueArray* kept = list_.get()) return *kept;
  list_.publish(std::make_shared<const std::vector<KeyValuePair>>(items(), items() + size_));
  // The list is read back instead of returning the one just made, so callers get the list that was
  // kept. Its pairs are copies; those in place stay where they are.
  return *list_.get();
}

std::optional<ObjectSeqRef> InlineArrayObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  return heldMatches(pairs(), key, ctx);
}

std::optional<KeyValuePair> InlineArrayObjectSeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(size_)) return std::nullopt;
  return items()[index];
}

ObjectSeqRef InlineArrayObjectSeq::legacyEagerMaterialization(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  // The in-place pairs are read directly, so no shared list is made only to be copied. materialize
  // does need the list, because the form it returns keeps it.
  return heldMaterializedCopy(pairs(), ctx);
}

ObjectSeqRef InlineArrayObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  return LazyMaterializeArrayObjectSeq::apply(list(), ctx);
}

std::optional<KeyValuePair> InlineArrayObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  const std::int64_t index = heldFirstIndex(pairs(), nameOf(key, ctx), ctx);
  if (index < 0) return std::nullopt;
  return items()[index];
}

KeyValueArray InlineArrayObjectSeq::toArray(EvaluationContext&) { return list(); }

// The cursor runs over the shared list and not over the pairs in place, which are destroyed with
// the sequence.
PairIteratorRef InlineArrayObjectSeq::toIterator(EvaluationContext&) { return makeVectorIterator<KeyValuePair>(list()); }

PairSeqRef InlineArrayObjectSeq::toSeq(EvaluationContext&) { return makeRef<VectorSeq<KeyValuePair>>(list()); }

std::optional<IndexedSelection<KeyValuePair>> InlineArrayObjectSeq::keyValueOfWithIndex(const Value& key,
                                                                                       EvaluationContext& ctx) {
  const std::int64_t index = heldFirstIndex(pairs(), nameOf(key, ctx), ctx);
  if (index < 0) return std::nullopt;
  return IndexedSelection<KeyValuePair>{index, items()[index], this};
}

std::optional<IndexedSelection<ValueRef>> InlineArrayObjectSeq::selectValueWithIndex(const Value& key,
                                                                                    EvaluationContext& ctx) {
  return objectscan::valueWithIndex(keyValueOfWithIndex(key, ctx));
}

Ref<WithoutKeyObjectSeq> WithoutKeyObjectSeq::withValueRoom(std::size_t valueRoom, ValueRef sourceValue,
                                                            ObjectSeqRef sourceSeq, std::span<const KeyValuePair> head,
                                                            std::span<const KeyValuePair> tail, bool materialized) {
  // Unlike withRoom, this neither rounds nor limits valueRoom, so the caller has to pass an
  // aligned size that fits in eight bits.
  const std::size_t size = valueRoom + sizeof(WithoutKeyObjectSeq);
  const bool small = size <= kSmallRoom;
  auto* room = static_cast<std::byte*>(small ? takeSmallRoom() : ::operator new(size));
  auto* seq = ::new (room + valueRoom)
      WithoutKeyObjectSeq(std::move(sourceValue), std::move(sourceSeq), head, tail, materialized);
  // The constructor does not take these two fields, and operator delete uses them to find the
  // start of the block and to choose how to give it back. They must be set before a Ref owns the
  // view, as its release could run that delete.
  seq->valueRoom_ = static_cast<std::uint8_t>(valueRoom);
  seq->smallRoom_ = small;
  return Ref<WithoutKeyObjectSeq>(seq);
}

// Joins the two runs into one list, the head first, so positions in it agree with heldPairAt. It
// is made on demand because most of the lookups by position or name can read the runs themselves.
KeyValueArray WithoutKeyObjectSeq::list() const {
  if (const KeyValueArray* kept = list_.get()) return *kept;
  std::vector<KeyValuePair> pairs;
  pairs.reserve(head_.size() + tail_.size());
  pairs.insert(pairs.end(), head_.begin(), head_.end());
  pairs.insert(pairs.end(), tail_.begin(), tail_.end());
  list_.publish(std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs)));
  return *list_.get();
}

// Positions are counted as if the removed pairs had never been there. With head a, b and tail c,
// d, a search for d finds 1 in the tail and answers 2 + 1 = 3. The head is searched first, so the
// earlier of two equal names wins.
std::int64_t WithoutKeyObjectSeq::firstIndex(const Value& key, EvaluationContext& ctx) const {
  const QualifiedName wanted = nameOf(key, ctx);
  if (const std::int64_t index = heldFirstIndex(head_, wanted, ctx); index >= 0) return index;
  const std::int64_t index = heldFirstIndex(tail_, wanted, ctx);
  return index < 0 ? -1 : static_cast<std::int64_t>(head_.size()) + index;
}

std::optional<ObjectSeqRef> WithoutKeyObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  // The search takes a single run of pairs, so this goes through the joined list, which the first
  // such call creates.
  return heldMatches(*list(), key, ctx);
}

std::optional<KeyValuePair> WithoutKeyObjectSeq::apply(std::int64_t index, EvaluationContext&) {
  const KeyValuePair* pair = heldPairAt(index);
  if (!pair) return std::nullopt;
  return *pair;
}

ObjectSeqRef WithoutKeyObjectSeq::legacyEagerMaterialization(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  return heldMaterializedCopy(*list(), ctx);
}

ObjectSeqRef WithoutKeyObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  return LazyMaterializeArrayObjectSeq::apply(list(), ctx);
}

std::optional<KeyValuePair> WithoutKeyObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  // A failed search passes -1 on to apply, where heldPairAt answers null for a negative index, so
  // no match comes out as none without a test here.
  return apply(firstIndex(key, ctx), ctx);
}

// Reading the joined list lets the cursor pass from head to tail without knowing about the gap,
// and frees it from the source that the two spans point into.
PairIteratorRef WithoutKeyObjectSeq::toIterator(EvaluationContext&) { return makeVectorIterator<KeyValuePair>(list()); }

PairSeqRef WithoutKeyObjectSeq::toSeq(EvaluationContext&) { return makeRef<VectorSeq<KeyValuePair>>(list()); }

std::optional<IndexedSelection<KeyValuePair>> WithoutKeyObjectSeq::keyValueOfWithIndex(const Value& key,
                                                                                      EvaluationContext& ctx) {
  const std::int64_t index = firstIndex(key, ctx);
  if (index < 0) return std::nullopt;
  // The dereference relies on firstIndex: an index that is not negative lies inside the head or
  // the tail, so heldPairAt has a pair there.
  return IndexedSelection<KeyValuePair>{index, *heldPairAt(index), this};
}

std::optional<IndexedSelection<ValueRef>> WithoutKeyObjectSeq::selectValueWithIndex(const Value& key,
                                                                                   EvaluationContext& ctx) {
  return objectscan::valueWithIndex(keyValueOfWithIndex(key, ctx));
}

}  // namespace corvane::model
