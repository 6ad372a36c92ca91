/*
 * Checks that the kind tag carried by values and sequences agrees with their C++ classes, so that
 * core::isa and core::dynCast can stand in for dynamic_cast. The list in ValueKinds.def is
 * expanded into type lists and then into static assertions, which makes a wrong entry a build
 * error. The tests then build real objects, read their tags and compare each tagged test with the
 * cast it replaces. Classes missing from the list are included on purpose, since the group tests
 * must still answer correctly for them.
 */
#include "model/values/ValueKind.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "core/ObjectBlocks.h"
#include "model/structure/AttributeSeq.h"
#include "model/structure/CompositeSeq.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/MapObjectSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "module/core/json/reader/indexed/JsonValues.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "module/core/multipart/LazyBodyPartValue.h"
#include "module/core/xml/reader/memory/LazyXmlIterators.h"
#include "support/KindListChecks.h"

namespace corvane::model {
namespace {

// Every entry of the list against the classes.
template <class Root, class... Classes>
using Family = testing::KindList<Root, Classes...>;

// The list is included with one macro defined at a time, so just the entries of that sort expand,
// each as a class name and a comma. The name written after the include closes the pack, as a
// template argument list can't end in a comma. The macros get a different body further down
// without an undef here, which works only because the list undefines them after use.
#define CORVANE_VALUE(NS, C) NS::C,
using ValueFamily = Family<Value,
#include "model/values/ValueKinds.def"
                      StringValue>;
// The same pass for array sequences. Entries of the other sorts have to expand to nothing here, or
// they would end up in this pack.
#define CORVANE_ARRAY_SEQ(NS, C) NS::C,
using ArraySeqFamily = Family<ArraySeq,
#include "model/values/ValueKinds.def"
                         ArrayArraySeq>;
#define CORVANE_OBJECT_SEQ(NS, C) NS::C,
using ObjectSeqFamily = Family<ObjectSeq,
#include "model/values/ValueKinds.def"
                          ArrayObjectSeq>;

// With all five macros defined, one more include turns each entry into an assertion about its
// class, and #C puts the class name into the message. This pass needs the three families above to
// be complete.
#define CORVANE_VALUE(NS, C) static_assert(ValueFamily::kindSound<NS::C>(), #C " is listed as a value class");
#define CORVANE_ARRAY_SEQ(NS, C) static_assert(ArraySeqFamily::kindSound<NS::C>(), #C " is listed as an array sequence");
#define CORVANE_OBJECT_SEQ(NS, C) static_assert(ObjectSeqFamily::kindSound<NS::C>(), #C " is listed as an object sequence");
// FIRST and LAST are accepted because the list passes them, but are not expanded: groupSound gets
// the class alone. As the message says, the group has to cover exactly the listed classes derived
// from it, so a new subclass must be listed within its group's bounds.
#define CORVANE_VALUE_GROUP(NS, C, FIRST, LAST) \
  static_assert(ValueFamily::groupSound<NS::C>(), #C " covers exactly the listed value classes derived from it");
#define CORVANE_OBJECT_SEQ_GROUP(NS, C, FIRST, LAST) \
  static_assert(ObjectSeqFamily::groupSound<NS::C>(), #C " covers exactly the listed sequences derived from it");
#include "model/values/ValueKinds.def"

// The tag stands in room the count leaves free.
static_assert(sizeof(core::TaggedRefCounted) == sizeof(core::RefCounted));

// A key class outside the list: its kind is Other, the group test finds it by its class.
class UnlistedKey final : public KeyValue {
 public:
  UnlistedKey() : KeyValue(QualifiedName("k"), nullptr, {}, nullptr) {}
};

// Reads the tag from a real object of each class in the table. The last row is the key class that
// is not listed: it reports Other, although its base KeyValue is a group the tests below
// recognize.
TEST(ValueKindTest, EachValueCarriesTheKindOfItsClass) {
  const ValueRef text = StringValue::apply(u"a");
  const ValueRef number = NumberValue::apply(Number(std::int64_t{1}));
  const ValueRef key = MaterializedKeyValue::of("a");
  const ValueRef defaultKey = makeRef<const DefaultKeyValue>(QualifiedName("a"));
  const ValueRef attributed = makeRef<const EagerMaterializedAttributeDelegateValue>(text, key);
  const ValueRef array = makeRef<const DefaultArrayValue>(makeRef<ArrayArraySeq>(std::vector<ValueRef>{text}));
  const struct {
    ValueRef value;
    ValueKind kind;
  } cases[] = {
      {text, ValueKind::StringValue},
      {makeRef<const CharSequenceValue>(StringCharSequence::make(u"b")), ValueKind::CharSequenceValue},
      {number, ValueKind::NumberValue},
      {BooleanValue::of(true), ValueKind::BooleanValue},
      {makeRef<const NameValue>(QualifiedName("n")), ValueKind::NameValue},
      {key, ValueKind::MaterializedKeyValue},
      {defaultKey, ValueKind::DefaultKeyValue},
      {makeRef<const AttributeDelegateValue>(text, key), ValueKind::AttributeDelegateValue},
      {attributed, ValueKind::EagerMaterializedAttributeDelegateValue},
      {array, ValueKind::DefaultArrayValue},
      {makeRef<const ObjectSeqObjectValue>(ObjectSeqs::of(std::vector<KeyValuePair>{})), ValueKind::ObjectSeqObjectValue},
      {module::CsvFieldValue::plain(u"f"), ValueKind::CsvFieldValue},
      {makeRef<const UnlistedKey>(), ValueKind::Other},
  };
  // The failing value is printed as text, since the rows have no label of their own.
  for (const auto& c : cases) EXPECT_EQ(c.value->valueKind(), c.kind) << c.value->toString();
}

// dynamic_cast supplies the expected answer throughout, so no result is written out by hand and
// the test stays right if the class tree changes.
TEST(ValueKindTest, TestsAnswerAsTheClassesDo) {
  const ValueRef text = StringValue::apply(u"a");
  const ValueRef key = MaterializedKeyValue::of("a");
  const ValueRef unlisted = makeRef<const UnlistedKey>();
  const ValueRef attributed = makeRef<const EagerMaterializedAttributeDelegateValue>(text, key);
  // One plain text, one listed key, one unlisted key and one delegate give the tests both yes and
  // no answers. The unlisted key matters most, because its tag alone does not say that it is a
  // KeyValue.
  const auto values = {text, key, unlisted, attributed};
  for (const ValueRef& v : values) {
    EXPECT_EQ(core::isa<KeyValue>(v.get()), dynamic_cast<const KeyValue*>(v.get()) != nullptr);
    EXPECT_EQ(core::isa<AttributeDelegateValue>(v.get()), dynamic_cast<const AttributeDelegateValue*>(v.get()) != nullptr);
    EXPECT_EQ(core::isa<MaterializedAttributeDelegateValue>(v.get()),
              dynamic_cast<const MaterializedAttributeDelegateValue*>(v.get()) != nullptr);
    EXPECT_EQ(core::isa<MaterializedKeyValue>(v.get()), dynamic_cast<const MaterializedKeyValue*>(v.get()) != nullptr);
    // Beyond yes or no, the pointer itself has to match the cast, null included.
    EXPECT_EQ(core::dynCast<KeyValue>(v.get()), dynamic_cast<const KeyValue*>(v.get()));
  }
  // The delegating values answer asDelegate, as the cast would.
  const ValueRef lazyText = LazyValue::apply([text] { return text; }, LocationProvider{});
  for (const ValueRef& v : {text, key, unlisted, attributed, lazyText}) {
    EXPECT_EQ(v->asDelegate(), dynamic_cast<const DelegateValue*>(v.get()));
  }
  // Pins that the lazy value really is a delegate. Without this line, the loop above would also
  // pass if neither way found one.
  EXPECT_NE(lazyText->asDelegate(), nullptr);
  // A subclass stamps its own kind over its base's and still passes the base's test.
  const ValueRef lazy = makeRef<const module::LazyXmlObjectValue>(
      makeVectorIterator<KeyValuePair>(std::make_shared<const std::vector<KeyValuePair>>()), module::XmlReadLock(),
      LocationProvider{}, nullptr);
  // Testing for the exact kind of ObjectSeqObjectValue would miss this object. The next line holds
  // only if the test accepts the kinds of subclasses as well.
  EXPECT_EQ(lazy->valueKind(), ValueKind::LazyXmlObjectValue);
  EXPECT_TRUE(core::isa<ObjectSeqObjectValue>(lazy.get()));
}

TEST(ValueKindTest, SequencesCarryTheirKindsAndShowTheirMembersInPlace) {
  const ValueRef key = MaterializedKeyValue::of("a");
  const ValueRef value = NumberValue::apply(Number(std::int64_t{2}));
  // The same pair twice: sequences keep repeated keys, so two entries are expected back below.
  const std::vector<KeyValuePair> pairs{KeyValuePair(key, value), KeyValuePair(key, value)};

  const Ref<InlineArrayObjectSeq> script = InlineArrayObjectSeq::of(pairs);
  // Declared before the sequence built from it, so it is destroyed after that sequence.
  core::ObjectBlocks blocks(0);
  const module::HeldPair held[] = {{key.get(), value.get()}};
  // The held pair carries raw pointers, which add no count of their own. These two calls have no
  // matching release here: they provide the references that the sequence takes over, and they must
  // come before it is made.
  key->retain();
  value->retain();
  const Ref<module::InlineObjectSeq> read = module::InlineObjectSeq::make(blocks, held);
  const ObjectSeqRef listed = ObjectSeqs::of(pairs);

  EXPECT_EQ(script->seqKind(), ObjectSeqKind::InlineArrayObjectSeq);
  EXPECT_EQ(read->seqKind(), ObjectSeqKind::InlineObjectSeq);
  EXPECT_EQ(listed->seqKind(), ObjectSeqKind::ArrayObjectSeq);
  EXPECT_EQ(makeRef<SeqObjectSeq>(std::make_shared<const std::vector<KeyValuePair>>(pairs))->seqKind(),
            ObjectSeqKind::SeqObjectSeq);
  EXPECT_EQ(makeRef<ArrayArraySeq>(std::vector<ValueRef>{value})->seqKind(), ArraySeqKind::ArrayArraySeq);
  EXPECT_EQ(makeRef<SeqArraySeq>(std::vector<ValueRef>{value})->seqKind(), ArraySeqKind::SeqArraySeq);

  // Two unrelated classes, one from the model and one from the JSON reader, must both be
  // recognized as holding their pairs in place.
  const auto* inScript = core::dynCast<InPlaceObjectSeq>(script.get());
  // Cast up to the base first, so that the test starts from what a holder of a plain ObjectSeq
  // pointer knows.
  const auto* inRead = core::dynCast<InPlaceObjectSeq>(static_cast<ObjectSeq*>(read.get()));
  // These are ASSERTs because the lines below dereference both pointers.
  ASSERT_NE(inScript, nullptr);
  ASSERT_NE(inRead, nullptr);
  // The sequence from ObjectSeqs::of has the same pairs but is not an in-place one, so the answer
  // is null.
  EXPECT_EQ(core::dynCast<InPlaceObjectSeq>(listed.get()), nullptr);
  ASSERT_EQ(inScript->pairs().size(), 2u);
  ASSERT_EQ(inRead->pairs().size(), 1u);
  EXPECT_EQ(inScript->pairs()[1].value(), value);
  EXPECT_EQ(inRead->pairs()[0].key(), key);
  // heldPairAt returns the address of the stored pair, not of a copy, so both routes must lead to
  // the same object.
  EXPECT_EQ(inRead->heldPairAt(0), &inRead->pairs()[0]);
}

TEST(ValueKindTest, SequenceTestsAnswerAsTheClassesDo) {
  const ValueRef value = NumberValue::apply(Number(std::int64_t{2}));
  const auto values = std::make_shared<const std::vector<ValueRef>>(std::vector<ValueRef>{value});
  // One row for each way of feeding a sequence: a vector, a slice of a buffer, an iterator and a
  // stream. All of them yield the same single value, so only the class can account for a different
  // kind.
  const struct {
    ArraySeqRef seq;
    ArraySeqKind kind;
  } arrays[] = {
      {makeRef<ArrayArraySeq>(std::vector<ValueRef>{value}), ArraySeqKind::ArrayArraySeq},
      {makeRef<SliceArraySeq>(ValueBuffer::of(*values), 1, false), ArraySeqKind::SliceArraySeq},
      {makeRef<IteratorArraySeq>(makeVectorIterator<ValueRef>(values)), ArraySeqKind::IteratorArraySeq},
      {makeRef<StreamArraySeq>(makeRef<VectorSeq<ValueRef>>(values), false), ArraySeqKind::StreamArraySeq},
  };
  for (const auto& a : arrays) {
    const ArraySeq* seq = a.seq.get();
    EXPECT_EQ(seq->seqKind(), a.kind);
    EXPECT_EQ(core::dynCast<SliceArraySeq>(seq), dynamic_cast<const SliceArraySeq*>(seq));
    EXPECT_EQ(core::dynCast<IteratorArraySeq>(seq), dynamic_cast<const IteratorArraySeq*>(seq));
    EXPECT_EQ(core::dynCast<StreamArraySeq>(seq), dynamic_cast<const StreamArraySeq*>(seq));
    // No row has the SeqArraySeq kind, so this line checks that the test also says no.
    EXPECT_EQ(core::dynCast<SeqArraySeq>(seq), dynamic_cast<const SeqArraySeq*>(seq));
  }

  const ValueRef key = MaterializedKeyValue::of("a");
  const auto pairs =
      std::make_shared<const std::vector<KeyValuePair>>(std::vector<KeyValuePair>{KeyValuePair(key, value)});
  core::ObjectBlocks blocks(0);
  // The record has a single field: its text is the one unit x, which ends at offset 1.
  const std::uint32_t ends[] = {1};
  const std::u16string_view units = u"x";
  // The record is made with extra room for its field ends and its text. The counts given to
  // roomFor must match the ends and units passed after them, here one and one.
  const Ref<module::StreamedCSVObjectSeq> record = blocks.makeWithRoom<module::StreamedCSVObjectSeq>(
      module::StreamedCSVObjectSeq::roomFor(1, units.size()), makeRef<const module::CsvHeader>(), ends, units);
  const struct {
    ObjectSeqRef seq;
    ObjectSeqKind kind;
  } objects[] = {
      {ObjectSeqs::of(*pairs), ObjectSeqKind::ArrayObjectSeq},
      {InlineArrayObjectSeq::of(*pairs), ObjectSeqKind::InlineArrayObjectSeq},
      {record, ObjectSeqKind::StreamedCSVObjectSeq},
      // An eager class outside the list: the kind of its base, so in the base's group.
      {makeRef<MaterializedCollectionMapObjectSeq>(std::make_shared<const ValueMap>(std::vector<ValueMap::Entry>{})),
       ObjectSeqKind::EagerObjectSeq},
      {makeRef<IteratorObjectSeq>(makeVectorIterator<KeyValuePair>(pairs)), ObjectSeqKind::IteratorObjectSeq},
      {makeRef<StreamObjectSeq>(makeRef<VectorSeq<KeyValuePair>>(pairs), false), ObjectSeqKind::StreamObjectSeq},
      {ObjectSeqs::concat(ObjectSeqs::of(*pairs), ObjectSeqs::of(*pairs)), ObjectSeqKind::CompositeObjectSeq},
      // A lazy class outside the list.
      {makeRef<AttributeSeq>(ObjectSeqs::of(*pairs)), ObjectSeqKind::Other},
  };
  // Each row goes through every test below, so a row that belongs to one class also has to be
  // refused by those it does not derive from. The CSV record, for instance, is tested both as the
  // general CSVObjectSeq and as its streamed form.
  for (const auto& o : objects) {
    const ObjectSeq* seq = o.seq.get();
    EXPECT_EQ(seq->seqKind(), o.kind);
    // The map sequence carries just its base's tag, and the test still has to find it among the
    // eager ones. The AttributeSeq, tagged Other, has to get the same answer as the cast.
    EXPECT_EQ(core::dynCast<EagerObjectSeq>(seq), dynamic_cast<const EagerObjectSeq*>(seq));
    EXPECT_EQ(core::dynCast<InPlaceObjectSeq>(seq), dynamic_cast<const InPlaceObjectSeq*>(seq));
    EXPECT_EQ(core::dynCast<module::CSVObjectSeq>(seq), dynamic_cast<const module::CSVObjectSeq*>(seq));
    EXPECT_EQ(core::dynCast<module::StreamedCSVObjectSeq>(seq), dynamic_cast<const module::StreamedCSVObjectSeq*>(seq));
    EXPECT_EQ(core::dynCast<IteratorObjectSeq>(seq), dynamic_cast<const IteratorObjectSeq*>(seq));
    EXPECT_EQ(core::dynCast<StreamObjectSeq>(seq), dynamic_cast<const StreamObjectSeq*>(seq));
  }
  // of returns the very sequence it was given when that is a CSV one, and null for any other, so
  // callers have to check the result.
  EXPECT_EQ(module::CSVObjectSeq::of(*record), record.get());
  EXPECT_EQ(module::CSVObjectSeq::of(*ObjectSeqs::of(*pairs)), nullptr);
}

}  // namespace
}  // namespace corvane::model
