/*
 * Puts the same lookups, removals and reads to many implementations of an object sequence and
 * expects the same answers from them. A table of makers builds each form from one set of members
 * whose keys count their evaluations, so a test sees both the result and how far the search went.
 * Each measurement starts from fresh members, because the counters add up and some forms are used
 * up by reading. Further tests compare inline members and removal views with the array-backed
 * sequence, and cover read-once, map-backed and attribute sequences and the kind tests of cursors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "model/structure/AttributeSeq.h"
#include "model/structure/CompositeSeq.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/structure/MapObjectSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/ReadOnceIterator.h"
#include "SequenceProbes.h"

namespace corvane::model {
namespace {

using testing::Probe;

// The first three share the uri u1 and differ only in prefix, which lets the tests tell a
// comparison by uri, as lookups do, from one of the whole namespace, as removal does. `noUri` has
// a prefix but an empty uri, and both treat it as no namespace.
const Namespace u1p(u"p", u"u1");
const Namespace u1q(u"q", u"u1");
const Namespace u1x(u"x", u"u1");
const Namespace u2(u"r", u"u2");
const Namespace noUri(u"p", u"");

// The members a=1, p#b=2 (u1), q#b=3 (u1), b=4, r#c=5 (u2), with keys that count their
// evaluations.
struct Members {
  std::vector<Ref<const Probe>> keys = {Probe::key(QualifiedName("a")), Probe::key(QualifiedName("b", u1p)),
                                        Probe::key(QualifiedName("b", u1q)), Probe::key(QualifiedName("b")),
                                        Probe::key(QualifiedName("c", u2))};
  // The pairs share the key handles held above, so evaluations made through any sequence built
  // from them are counted here. The value is the position plus one: the plain b at position 3 has
  // the value 4. Many expectations below read positions off the values this way.
  std::vector<KeyValuePair> pairs() const {
    std::vector<KeyValuePair> out;
    for (std::size_t i = 0; i < keys.size(); ++i) out.emplace_back(keys[i], NumberValue::apply(std::int64_t(i + 1)));
    return out;
  }
  int evaluations() const {
    int n = 0;
    for (const auto& key : keys) n += key->evaluations.load();
    return n;
  }
};

struct Kind {
  const char* name;
  std::function<ObjectSeqRef(const Members&, EvaluationContext&)> make;
};

// The members as the view an object without a key makes: the source holds them with a member
// named "gone" at `at` (every member of that name is removed) and any others named "gone" after
// it. The removal's scan of the keys is not counted.
ObjectSeqRef withoutGone(const Members& m, EvaluationContext& ctx, std::size_t at, std::size_t removed = 1) {
  // With `at` 2 and one removed member the source is a, p#b, gone, q#b, b, r#c, so the view has to
  // skip position 2. With `removed` 0 nothing is inserted and the removal finds no such key.
  std::vector<KeyValuePair> pairs = m.pairs();
  for (std::size_t i = 0; i < removed; ++i) {
    pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(at + i),
                 KeyValuePair(MaterializedKeyValue::of("gone"), NumberValue::apply(std::int64_t(99))));
  }
  Ref<InlineArrayObjectSeq> members = ObjectValues::members(pairs.size());
  for (KeyValuePair& pair : pairs) members->add(std::move(pair));
  const ValueRef source = ObjectValues::ofMembers(std::move(members), {});
  ObjectSeqRef seq = source->evaluate(ctx).as<ObjectSeqRef>();
  ValueRef without = ObjectValues::withoutKey(*source, *seq, std::u16string_view(u"gone"), {}, ctx);
  for (const auto& key : m.keys) key->evaluations.store(0);
  // `source`, `without` and `seq` are local handles that end here, so the returned sequence has to
  // keep alive whatever pairs it reads.
  return without->evaluate(ctx).as<ObjectSeqRef>();
}

// Each row must give a new sequence over the five members in their order, since the tests count
// positions and evaluations from the start. A new implementation added here is run through both
// the lookup and the removal tests.
const Kind kinds[] = {
    {"array", [](const Members& m, EvaluationContext&) { return ObjectSeqs::of(m.pairs()); }},
    {"plain", [](const Members& m, EvaluationContext&) { return ObjectSeqRef(makeRef<SeqObjectSeq>(testing::shared(m.pairs()))); }},
    {"inline", [](const Members& m, EvaluationContext&) { return ObjectSeqRef(InlineArrayObjectSeq::of(m.pairs())); }},
    {"inline, made with its object, which has gone",
     [](const Members& m, EvaluationContext& ctx) {
       Ref<InlineArrayObjectSeq> members = ObjectValues::members(m.keys.size());
       for (KeyValuePair& pair : m.pairs()) members->add(std::move(pair));
       // The object lives only as a temporary in this statement; the sequence it evaluates to goes
       // on being read after the object's handle is gone.
       return ObjectValues::ofMembers(std::move(members), {})->evaluate(ctx).as<ObjectSeqRef>();
     }},
    {"stream",
     [](const Members& m, EvaluationContext&) {
       return ObjectSeqRef(makeRef<StreamObjectSeq>(
           makeRef<MemoizingSeq<KeyValuePair>>(makeVectorIterator<KeyValuePair>(testing::shared(m.pairs()))), true));
     }},
    {"read once",
     [](const Members& m, EvaluationContext&) {
       return ObjectSeqRef(makeRef<IteratorObjectSeq>(makeVectorIterator<KeyValuePair>(testing::shared(m.pairs()))));
     }},
    {"lazily materialized",
     [](const Members& m, EvaluationContext& ctx) { return ObjectSeqs::of(m.pairs())->materialize(ctx); }},
    {"without a key in the middle", [](const Members& m, EvaluationContext& ctx) { return withoutGone(m, ctx, 2); }},
    {"without a key in front", [](const Members& m, EvaluationContext& ctx) { return withoutGone(m, ctx, 0); }},
    {"without two keys in a row at the end", [](const Members& m, EvaluationContext& ctx) { return withoutGone(m, ctx, 5, 2); }},
    {"without a key it does not hold", [](const Members& m, EvaluationContext& ctx) { return withoutGone(m, ctx, 0, 0); }},
    {"composite",
     [](const Members& m, EvaluationContext&) {
       std::vector<KeyValuePair> all = m.pairs();
       // The cut falls after q#b, so the members named b stand on both sides of it: 2 and 3 in the
       // first part, 4 in the second. A search for all of them has to cross the seam. The tail is
       // copied before the erase, which would otherwise lose it.
       std::vector<KeyValuePair> tail(all.begin() + 3, all.end());
       all.erase(all.begin() + 3, all.end());
       return ObjectSeqs::concat(ObjectSeqs::of(std::move(all)), ObjectSeqs::of(std::move(tail)));
     }},
};

class ObjectSeqTest : public testing::ValueTest {
 protected:
  static ValueRef wanted(const char* name, std::optional<Namespace> ns = std::nullopt) {
    return makeRef<const NameValue>(QualifiedName(name, ns));
  }
  // Walks the cursor to its end, so a read-once sequence is empty afterwards, and a lazy one has
  // done all its work. Checks of what has not yet been evaluated must come before this call.
  std::vector<std::string> values(ObjectSeq& seq) {
    std::vector<std::string> out;
    PairIteratorRef it = seq.toIterator(ctx());
    while (it->hasNext()) out.push_back(it->next().value()->toString());
    return out;
  }
};

TEST_F(ObjectSeqTest, LookupsTakeTheFirstMatchAndEvaluateOnlyTheKeysTheyReach) {
  // `index` is the position of the first match and `all` holds the values of every match. The
  // first match therefore has the value `index` + 1: b is found at position 1 with the value 2.
  struct Case {
    const char* what;
    ValueRef name;
    std::int64_t index;  // -1: none
    std::vector<std::string> all;
  };
  const Case cases[] = {
      {"plain name", wanted("a"), 0, {"1"}},
      {"name without namespace: any namespace", wanted("b"), 1, {"2", "3", "4"}},
      {"namespace by uri, prefixes ignored", wanted("b", u1x), 1, {"2", "3"}},
      {"other uri", wanted("b", u2), -1, {}},
      {"last member", wanted("c"), 4, {"5"}},
      {"name without namespace is not found by one in a namespace", wanted("c", u1p), -1, {}},
      {"local names compare exactly", wanted("B"), -1, {}},
      {"an empty uri counts as none", wanted("b", noUri), 1, {"2", "3", "4"}},
  };
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      Members members;
      ObjectSeqRef seq = kind.make(members, ctx());
      std::optional<KeyValuePair> found = seq->selectKeyValue(*c.name, ctx());
      ASSERT_EQ(found.has_value(), c.index >= 0);
      if (found) {
        EXPECT_EQ(found->value()->toString(), std::to_string(c.index + 1));
      }
      // The keys up to the match, each once; all of them when none matches.
      EXPECT_EQ(members.evaluations(), c.index >= 0 ? c.index + 1 : 5);

      // The lookup above may have consumed its sequence, as the read-once kind does, so the
      // index-aware lookups get members and a sequence of their own.
      Members again;
      ObjectSeqRef fresh = kind.make(again, ctx());
      if (auto* indexed = dynamic_cast<IndexedObjectSeq*>(fresh.get())) {
        auto selection = indexed->selectValueWithIndex(*c.name, ctx());
        ASSERT_EQ(selection.has_value(), c.index >= 0);
        if (selection) {
          EXPECT_EQ(selection->index, c.index);
        }
        // A sequence that keeps its pairs answers the match where it keeps it, and a read of its
        // position, which pulls nothing, the same pair.
        const std::optional<const KeyValuePair*> kept = indexed->firstKeptPair(*c.name, ctx());
        // These two kinds are picked by their label in `kinds`; if a label changes, this check is
        // skipped without a failure.
        if (std::string_view(kind.name) == "stream" || std::string_view(kind.name) == "array") {
          ASSERT_TRUE(kept.has_value());
        }
        // The answer has two levels: an empty optional says that the sequence has no kept pair to
        // point to, while a null pointer inside it says that no member matches.
        if (kept) {
          ASSERT_EQ(*kept != nullptr, c.index >= 0);
          if (*kept) {
            EXPECT_EQ((*kept)->value()->toString(), std::to_string(c.index + 1));
            // This compares addresses, so the read by position must return the very pair the
            // lookup pointed to, and not an equal copy.
            EXPECT_EQ(indexed->readPairAt(c.index), *kept);
          }
        }
      }
      Members third;
      std::optional<ObjectSeqRef> all = kind.make(third, ctx())->allKeyValuesOf(*c.name, ctx());
      // Without a match the answer is an empty optional and not an empty sequence, so callers must
      // test it before they dereference it.
      ASSERT_EQ(all.has_value(), !c.all.empty());
      if (all) {
        EXPECT_EQ(values(**all), c.all);
      }
    }
  }
}

// Unlike a lookup, removal by a name in a namespace compares the prefix too.
TEST_F(ObjectSeqTest, KeyRemovalHonoursTheWholeNamespace) {
  // `kept` lists the values left after the removal. Plain b takes out 2, 3 and 4, b with the
  // prefix p only 2, and b with the prefix x nothing: the uri u1 is there, but no key carries that
  // prefix.
  struct Case {
    QualifiedName name;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {QualifiedName("b"), {"1", "5"}},
      {QualifiedName("b", u1p), {"1", "3", "4", "5"}},
      {QualifiedName("b", u1x), {"1", "2", "3", "4", "5"}},
      {QualifiedName("b", noUri), {"1", "5"}},
      {QualifiedName("z"), {"1", "2", "3", "4", "5"}},
  };
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name.toString());
      Members members;
      ObjectSeqRef seq = kind.make(members, ctx());
      ObjectSeqRef rest = seq->removeKey(c.name, ctx());
      // Lazy kinds filter as the result is read.
      if (dynamic_cast<LazyObjectSeq*>(seq.get()) && dynamic_cast<IteratorObjectSeq*>(rest.get())) {
        // This has to stand before `rest` is read below, because that read evaluates the keys.
        EXPECT_EQ(members.evaluations(), 0);
      }
      EXPECT_EQ(values(*rest), c.kept);
      // Whatever removal by a plain name keeps, a lookup of that name no longer finds.
      if (c.name.emptyNamespace()) {
        EXPECT_FALSE(rest->materialize(ctx())->keyValueOf(*makeRef<const NameValue>(c.name), ctx()).has_value());
      }
    }
  }
  // An eager sequence's removal keeps its flags.
  ObjectSeqRef flagged = makeRef<ArrayObjectSeq>(Members().pairs(), true, true)->removeKey(QualifiedName("a"), ctx());
  EXPECT_TRUE(flagged->materialized());
  EXPECT_TRUE(flagged->eagerMaterialized());
}

// A script-made object's members held inline answer every form as the array-backed sequence
// over the same pairs does: flags, positions, lists, copies and what reading them materializes.
TEST_F(ObjectSeqTest, InlineMembersAnswerAsTheArrayBackedSequence) {
  for (const bool materialized : {false, true}) {
    SCOPED_TRACE(materialized ? "materialized" : "not materialized");
    // Each call makes probes of its own. If the array and the inline sequence shared them, their
    // materializations would land in one counter and could not be compared at the end.
    const auto probed = [] {
      std::vector<Ref<const Probe>> values;
      std::vector<KeyValuePair> pairs;
      for (std::int64_t i = 0; i < 4; ++i) {
        values.push_back(Probe::number(i + 1));
        const char* const names[] = {"a", "b", "a", "d"};
        pairs.emplace_back(Probe::key(QualifiedName(names[i])), values.back());
      }
      return std::pair{values, pairs};
    };
    const auto [arrayValues, arrayPairs] = probed();
    const auto [inlineValues, inlinePairs] = probed();
    const ObjectSeqRef array = makeRef<ArrayObjectSeq>(arrayPairs, materialized);
    const Ref<InlineArrayObjectSeq> held = InlineArrayObjectSeq::of(inlinePairs, materialized);
    // The calls go through the base interface, as they do for `array`; `held` stays for
    // `heldPairAt`, which is called on the concrete class.
    ObjectSeq& inlined = *held;

    EXPECT_EQ(inlined.materialized(), array->materialized());
    EXPECT_EQ(inlined.eagerMaterialized(), array->eagerMaterialized());
    EXPECT_EQ(inlined.size(ctx()), 4);
    EXPECT_FALSE(inlined.isEmpty(ctx()));
    EXPECT_TRUE(InlineArrayObjectSeq::withRoom(0)->isEmpty(ctx()));
    // -1 and 4 lie just outside the four positions. Both sequences answer them with an empty
    // optional, and `heldPairAt` answers with null.
    for (const std::int64_t at : {-1, 0, 3, 4}) {
      EXPECT_EQ(inlined.apply(at, ctx()).has_value(), array->apply(at, ctx()).has_value()) << at;
      EXPECT_EQ(held->heldPairAt(at) != nullptr, at >= 0 && at < 4) << at;
    }
    EXPECT_EQ(held->heldPairAt(2)->value(), inlineValues[2]);
    // The list is made once and kept.
    EXPECT_EQ(inlined.toArray(ctx()), inlined.toArray(ctx()));
    EXPECT_EQ(values(inlined), values(*array));

    // Copies: a materialized sequence is its own copy; otherwise each form is the array's.
    const ObjectSeqRef lazyCopy = inlined.materialize(ctx());
    const ObjectSeqRef arrayLazyCopy = array->materialize(ctx());
    EXPECT_EQ(lazyCopy.get() == &inlined, materialized);
    if (!materialized) {
      // typeid of the object behind the handle gives its class at run time, so the two lazy copies
      // must be of one class and not merely hold equal values.
      EXPECT_EQ(typeid(*lazyCopy), typeid(*arrayLazyCopy));
    }
    EXPECT_EQ(values(*lazyCopy), values(*arrayLazyCopy));
    const ObjectSeqRef eager = inlined.legacyEagerMaterialization(ctx());
    const ObjectSeqRef arrayEager = array->legacyEagerMaterialization(ctx());
    EXPECT_EQ(eager.get() == &inlined, materialized);
    EXPECT_TRUE(eager->materialized());
    EXPECT_EQ(values(*eager), values(*arrayEager));
    for (std::size_t i = 0; i < 4; ++i) {
      // Both sequences have been through the same steps by now, a lazy copy read to its end and
      // then an eager one, so the counters must agree at each position.
      EXPECT_EQ(inlineValues[i]->materializations.load(), arrayValues[i]->materializations.load()) << i;
    }
    // Matches and removals are new array-backed sequences, as the array's are.
    const std::optional<ObjectSeqRef> matches = inlined.allKeyValuesOf(*wanted("a"), ctx());
    ASSERT_TRUE(matches.has_value());
    EXPECT_EQ(values(**matches), (std::vector<std::string>{"1", "3"}));
    // The matches are not flagged as materialized even when their source is, whereas the removal
    // further down keeps the flag of its source.
    EXPECT_FALSE((*matches)->materialized());
    const ObjectSeqRef rest = inlined.removeKey(QualifiedName("a"), ctx());
    EXPECT_EQ(values(*rest), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(rest->materialized(), materialized);
  }
}

// A removal from members held in place is a view over the rest where the removed ones stand in one
// run (or none is removed), else a copy; either answers what removeKey over the same pairs answers,
// keeps the source's materialized flag, and outlives the source's own handles.
TEST_F(ObjectSeqTest, RemovalFromHeldMembersViewsOneRunAndCopiesTheRest) {
  // `view` tells whether the removed members stand together. Taking b out of a, b, b, c removes
  // the single run at positions 1 and 2 and gives a view; taking a out of a, b, a leaves a gap on
  // each side of b and gives a copy. A name that is not there also gives a view.
  struct Case {
    std::vector<const char*> names;
    const char* removed;
    bool view;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "b", true},       {{"a", "b", "c"}, "a", true},  {{"a", "b", "c"}, "c", true},
      {{"a", "b", "b", "c"}, "b", true},  {{"a", "b", "a"}, "a", false}, {{"a", "b"}, "z", true},
      {{"a"}, "a", true},                 {{}, "a", true},
  };
  for (const bool materialized : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(materialized ? "materialized, " : "") + "removing " + c.removed + " of " +
                   std::to_string(c.names.size()));
      std::vector<KeyValuePair> pairs;
      for (std::size_t i = 0; i < c.names.size(); ++i) {
        pairs.emplace_back(MaterializedKeyValue::of(c.names[i]), NumberValue::apply(std::int64_t(i + 1)));
      }
      // The array-backed removal over the same pairs is the yardstick for values, size and
      // positions. Its flags are not compared, as it is built without the materialized one.
      const ObjectSeqRef expected = makeRef<ArrayObjectSeq>(pairs)->removeKey(QualifiedName(c.removed), ctx());
      // Declared outside the block so that it outlives `members`, `source` and `held`. Every read
      // after the block runs with those handles gone.
      ObjectSeqRef seq;
      {
        Ref<InlineArrayObjectSeq> members = ObjectValues::members(pairs.size(), materialized);
        for (const KeyValuePair& pair : pairs) members->add(pair);
        const ValueRef source = ObjectValues::ofMembers(std::move(members), {});
        ObjectSeqRef held = source->evaluate(ctx()).as<ObjectSeqRef>();
        // Copies the text out of the temporary QualifiedName, because the string_view passed to
        // `withoutKey` only points at characters and does not own them.
        const std::u16string removed = QualifiedName(c.removed).name();
        seq = ObjectValues::withoutKey(*source, *held, std::u16string_view(removed), {}, ctx())->evaluate(ctx()).as<ObjectSeqRef>();
      }
      EXPECT_EQ(seq->seqKind() == ObjectSeqKind::WithoutKeyObjectSeq, c.view);
      EXPECT_EQ(values(*seq), values(*expected));
      EXPECT_EQ(seq->size(ctx()), expected->size(ctx()));
      EXPECT_EQ(seq->materialized(), materialized);
      EXPECT_FALSE(seq->eagerMaterialized());
      EXPECT_EQ(seq->toArray(ctx()), seq->toArray(ctx()));
      const std::int64_t size = expected->size(ctx());
      // Runs from one before the first position to one past the last. For a, b, b, c without b the
      // size is 2, and position 1 must answer c, which the source holds at position 3.
      for (std::int64_t at = -1; at <= size; ++at) {
        const std::optional<KeyValuePair> got = seq->apply(at, ctx());
        const std::optional<KeyValuePair> want = expected->apply(at, ctx());
        ASSERT_EQ(got.has_value(), want.has_value()) << at;
        if (got) {
          EXPECT_EQ(got->value()->toString(), want->value()->toString()) << at;
          // The pair read through `heldPairAt` must carry the same value as the one `apply`
          // returned, so positions are mapped past the removed run alike in both.
          EXPECT_EQ(seq->indexed()->heldPairAt(at)->value(), got->value()) << at;
        }
      }
      std::span<const KeyValuePair> first;
      std::span<const KeyValuePair> second;
      ASSERT_TRUE(heldPairRuns(*seq, first, second));
      // The two spans together cover just the members that are left. For a single a that is
      // removed, and for an object that had none, both lengths are 0.
      EXPECT_EQ(static_cast<std::int64_t>(first.size() + second.size()), size);
      EXPECT_EQ(seq->materialize(ctx()).get() == seq.get(), materialized);
      EXPECT_EQ(values(*seq->legacyEagerMaterialization(ctx())), values(*expected));
    }
  }
}

TEST_F(ObjectSeqTest, MatchesOverModelKeysSharingNameRecords) {
  // Keys that share one name record (as a reader's name cache makes them) beside keys whose equal
  // or other names are records of their own: the matches are found by name either way.
  const QualifiedName shared("a");
  const std::vector<ValueRef> keys = {makeRef<const MaterializedKeyValue>(shared),
                                      makeRef<const MaterializedKeyValue>(QualifiedName("a")),
                                      makeRef<const MaterializedKeyValue>(QualifiedName("a", u2)),
                                      makeRef<const MaterializedKeyValue>(QualifiedName("b")),
                                      makeRef<const MaterializedKeyValue>(shared),
                                      makeRef<const MaterializedKeyValue>(QualifiedName("A"))};
  struct Case {
    const char* what;
    ValueRef name;
    std::vector<std::string> all;
  };
  // `shared` stands at positions 0 and 4, an equal name with its own record at 1, and a in u2 at
  // 2. A plain a matches all four, giving 1, 2, 3 and 5, while the capital A at position 5 is
  // never matched.
  const Case cases[] = {
      {"a name without namespace: every record of it", wanted("a"), {"1", "2", "3", "5"}},
      {"in a namespace: the shared record does not match", wanted("a", u2), {"3"}},
      {"another name", wanted("b"), {"4"}},
      {"none", wanted("c"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyValuePair> pairs;
    for (std::size_t i = 0; i < keys.size(); ++i) pairs.emplace_back(keys[i], NumberValue::apply(std::int64_t(i + 1)));
    // Looking for matches uses up this sequence, so each case builds its pairs and its sequence
    // anew.
    auto once = makeRef<IteratorObjectSeq>(makeVectorIterator<KeyValuePair>(testing::shared(std::move(pairs))));
    const std::optional<ObjectSeqRef> all = once->allKeyValuesOf(*c.name, ctx());
    ASSERT_EQ(all.has_value(), !c.all.empty());
    if (!all) continue;
    PairIteratorRef matches = (*all)->toIterator(ctx());
    std::vector<std::string> found;
    while (matches->hasNext()) found.push_back(matches->next().value()->toString());
    EXPECT_EQ(found, c.all);
    // A finished cursor keeps answering false, and a further `next` throws instead of returning an
    // empty pair.
    EXPECT_FALSE(matches->hasNext());
    EXPECT_THROW(matches->next(), NoSuchElementError);
  }
}

TEST_F(ObjectSeqTest, ReadOnceSequencesConsumeAsTheyLook) {
  Members members;
  auto once = makeRef<IteratorObjectSeq>(makeVectorIterator<KeyValuePair>(testing::shared(members.pairs())));
  // The first lookup consumes a=1 and p#b=2, so the same lookup goes on behind them and finds 3.
  // Position 0 then means the next unread member, 4, and the copy after it receives only 5.
  EXPECT_EQ(once->selectValue(*wanted("b"), ctx())->toString(), "2");
  EXPECT_EQ(once->selectValue(*wanted("b"), ctx())->toString(), "3");
  EXPECT_EQ(once->apply(0, ctx())->value()->toString(), "4");
  EXPECT_EQ(values(*once->materialize(ctx())), (std::vector<std::string>{"5"}));
  // The copy is made once.
  EXPECT_EQ(once->materialize(ctx()), once->materialize(ctx()));
  // Making the copy took the last member, so the sequence itself has nothing left to count.
  EXPECT_EQ(once->size(ctx()), 0);

  // append asks the other sequence for its cursor only once this one is exhausted.
  struct Watched final : public LazyObjectSeq {
    std::optional<ObjectSeqRef> allKeyValuesOf(const Value&, EvaluationContext&) override { return std::nullopt; }
    bool isEmpty(EvaluationContext&) override { return true; }
    std::optional<KeyValuePair> selectKeyValue(const Value&, EvaluationContext&) override { return std::nullopt; }
    std::int64_t size(EvaluationContext&) override { return 0; }
    // The other methods answer as an empty sequence would, so the 9 read below can only have come
    // through this cursor, and `asked` tells when it was requested.
    PairIteratorRef toIterator(EvaluationContext&) override {
      ++asked;
      return makeVectorIterator<KeyValuePair>(testing::shared(std::vector<KeyValuePair>{KeyValuePair(key("z"), num(9))}));
    }
    int asked = 0;
  };
  auto other = makeRef<Watched>();
  ObjectSeqRef joined = makeRef<IteratorObjectSeq>(makeVectorIterator<KeyValuePair>(testing::shared(Members().pairs())))
                            ->append(other, ctx());
  // Position 4 is the last of the five members and reading it uses them up, yet the other sequence
  // is not asked. Only the next read needs a sixth pair and requests the cursor, once.
  EXPECT_EQ(joined->apply(4, ctx())->value()->toString(), "5");
  EXPECT_EQ(other->asked, 0);
  EXPECT_EQ(joined->apply(0, ctx())->value()->toString(), "9");
  EXPECT_EQ(other->asked, 1);

  // Index-aware selections belong to the sequence that made them.
  const ObjectSeqRef one = ObjectSeqs::of(Members().pairs());
  // Holds the same names and values as `one`, so `theirs` matches `mine` in name and position and
  // differs in the sequence it was made from.
  const ObjectSeqRef two = ObjectSeqs::of(Members().pairs());
  auto mine = dynamic_cast<IndexedObjectSeq&>(*one).selectValueWithIndex(*wanted("a"), ctx());
  auto again = dynamic_cast<IndexedObjectSeq&>(*one).selectValueWithIndex(*wanted("a"), ctx());
  auto theirs = dynamic_cast<IndexedObjectSeq&>(*two).selectValueWithIndex(*wanted("a"), ctx());
  EXPECT_EQ(*mine, *again);
  EXPECT_FALSE(*mine == *theirs);
}

TEST_F(ObjectSeqTest, MapBackedObjectsLookUpByName) {
  auto map = std::make_shared<const ValueMap>(
      std::vector<ValueMap::Entry>{{u"b", num(2)}, {u"a", num(1)}, {u"b", num(3)}});
  auto seq = makeRef<MapObjectSeq>(map);
  // A repeated name keeps its first position and takes the later value.
  EXPECT_EQ(testing::membersOf(*seq, ctx()), (std::vector<std::string>{"b=3", "a=1"}));
  EXPECT_EQ(seq->selectValue(*wanted("a"), ctx())->toString(), "1");
  EXPECT_EQ(seq->selectValue(*wanted("c"), ctx()), nullptr);
  // The map's keys carry no namespace, so a name in u1 finds nothing, while one with an empty uri
  // is looked up as a plain name.
  EXPECT_EQ(seq->selectValue(*wanted("a", u1p), ctx()), nullptr);
  EXPECT_EQ(seq->selectValue(*wanted("a", noUri), ctx())->toString(), "1");
  // A name occurs once in the map, so its matches are a single pair.
  EXPECT_EQ((*seq->allKeyValuesOf(*wanted("a"), ctx()))->size(ctx()), 1);
  EXPECT_FALSE(seq->allKeyValuesOf(*wanted("c"), ctx()).has_value());
  EXPECT_FALSE(seq->apply(-1, ctx()).has_value());
  EXPECT_FALSE(seq->apply(2, ctx()).has_value());
  const KeyValuePair first = *seq->apply(0, ctx());
  const KeyValuePair second = *seq->apply(0, ctx());
  // Two reads of one position give equal pairs with different key handles. Code over a map-backed
  // object must therefore compare keys by content and not by identity.
  EXPECT_TRUE(first.equals(second, ctx()));
  EXPECT_NE(first.key(), second.key());
  EXPECT_TRUE(seq->materialized());
  EXPECT_TRUE(seq->onlySimpleKeys());
  EXPECT_FALSE(seq->eagerMaterialized());
  // The keys are plain texts: removal goes by the local name alone, a namespace is not consulted.
  EXPECT_EQ(testing::membersOf(*seq->removeKey(QualifiedName("a", u1p), ctx()), ctx()), (std::vector<std::string>{"b=3"}));
  ObjectSeqRef rest = seq->removeKey(QualifiedName("b"), ctx());
  EXPECT_EQ(testing::membersOf(*rest, ctx()), (std::vector<std::string>{"a=1"}));
  // The rest is again map-backed, so lookups by name on it work as they do on the source.
  EXPECT_NE(dynamic_cast<MapObjectSeq*>(rest.get()), nullptr);
  // The source still has both members: the removals above built new sequences and left it as it
  // was.
  EXPECT_EQ(seq->size(ctx()), 2);
}

TEST_F(ObjectSeqTest, AttributesShowAsAtMembers) {
  const ObjectSeqRef attributes = ObjectSeqs::of(std::vector<KeyValuePair>{
      KeyValuePair(makeRef<const MaterializedKeyValue>(QualifiedName("id")), num(1)),
      KeyValuePair(makeRef<const MaterializedKeyValue>(QualifiedName("lang", Namespace(u"x", u"urn:x"))), str("en"))});
  auto view = makeRef<AttributeSeq>(attributes);
  EXPECT_EQ(testing::membersOf(*view, ctx()), (std::vector<std::string>{"@id=1", "@lang=en"}));
  EXPECT_EQ(view->size(ctx()), 2);
  // Lookups use the attribute's own name and return its pair with the key unchanged, while reading
  // by cursor or position shows the key with an @ in front. This is why a lookup of @id finds
  // nothing.
  EXPECT_EQ(view->selectKeyValue(*wanted("id"), ctx())->key()->toString(), "id");
  EXPECT_FALSE(view->selectKeyValue(*wanted("@id"), ctx()).has_value());
  EXPECT_EQ(view->apply(1, ctx())->key()->toString(), "@lang");
  auto empty = makeRef<AttributeSeq>(ObjectSeqs::of(std::vector<KeyValuePair>{}));
  EXPECT_EQ(empty->size(ctx()), 0);
  EXPECT_FALSE(empty->toIterator(ctx())->hasNext());
}

// The kind tests of cursors answer as their classes do: the read-once wrapper, the matching cursor
// of a name, and a cursor outside the list (kind Other).
TEST_F(ObjectSeqTest, CursorKindTestsAnswerAsTheClassesDo) {
  // One empty list serves all the cursors. They are only asked for their class and never advanced,
  // so the wrapper can also share `plain` with the first entry.
  const auto none = std::make_shared<const std::vector<KeyValuePair>>();
  const PairIteratorRef plain = makeVectorIterator(none);
  const std::vector<PairIteratorRef> cursors{
      plain,
      makeRef<ReadOnceIterator<KeyValuePair>>(plain),
      objectscan::matching(makeVectorIterator(none), QualifiedName("a"), ctx()),
  };
  for (const PairIteratorRef& cursor : cursors) {
    Iterator<KeyValuePair>* c = cursor.get();
    // Both casts must give the same pointer, null included: `plain` is neither of the two classes,
    // so each cast of it gives null.
    EXPECT_EQ(core::dynCast<ReadOnceIterator<KeyValuePair>>(c), dynamic_cast<ReadOnceIterator<KeyValuePair>*>(c));
    EXPECT_EQ(core::dynCast<objectscan::MatchingPairs>(c), dynamic_cast<objectscan::MatchingPairs*>(c));
  }
  // Without this the loop would also pass if both kinds of cast gave null for every cursor.
  EXPECT_NE(core::dynCast<objectscan::MatchingPairs>(cursors[2].get()), nullptr);
  EXPECT_EQ(plain->classTag(), static_cast<std::uint8_t>(IteratorKind::Other));
}

}  // namespace
}  // namespace corvane::model
