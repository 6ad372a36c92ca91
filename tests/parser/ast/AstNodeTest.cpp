#include "parser/ast/AstNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <unordered_set>

#include "TestNodes.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

using testnodes::DerivedTestNode;
using testnodes::preorder;
using testnodes::OtherNode;
using testnodes::spanAt;
using testnodes::TestList;
using testnodes::TestNode;

class AstNodeTest : public ::testing::Test {
 protected:
  TestNode* leaf(const std::string& label) { return arena.make<TestNode>(label); }
  TestNode* node(const std::string& label, AstNodes kids, AstNode* extra = nullptr) {
    return arena.make<TestNode>(label, std::move(kids), extra);
  }

  // A tree of exactly `count` nodes, every node annotated, commented and located.
  TestNode* bigTree(int count) {
    // Node i has the children 3i+1 .. 3i+3; built from the last node to the first.
    std::vector<TestNode*> nodes(static_cast<std::size_t>(count));
    for (int i = count - 1; i >= 0; --i) {
      AstNodes kids;
      for (int k = 3 * i + 1; k <= 3 * i + 3 && k < count; ++k) kids.push_back(nodes[static_cast<std::size_t>(k)]);
      TestNode* n = node("n" + std::to_string(i), std::move(kids));
      n->annotate(arena.make<InjectedNodeAnnotation>());
      n->annotate(arena.make<DeprecatedAnnotation>("2.2.0"));
      n->addComment(arena.make<CommentNode>("c" + std::to_string(i), CommentType::LineComment));
      n->_location(spanAt(i, i + 1));
      nodes[static_cast<std::size_t>(i)] = n;
    }
    return nodes[0];
  }

  core::Arena arena;
};

TEST_F(AstNodeTest, CloneOfALargeTreeIsEqualSharesStateAndIsIndependent) {
  TestNode* original = bigTree(1000);
  auto* copy = cloneAst(original, arena);

  std::vector<const AstNode*> from = preorder(original);
  std::vector<const AstNode*> to = preorder(copy);
  ASSERT_EQ(from.size(), 1000u);
  ASSERT_EQ(to.size(), 1000u);
  EXPECT_TRUE(copy->equals(*original));
  EXPECT_EQ(copy->hashCode(), original->hashCode());
  EXPECT_EQ(copy->toString(), original->toString());
  for (std::size_t i = 0; i < from.size(); ++i) {
    ASSERT_NE(from[i], to[i]);
    EXPECT_EQ(from[i]->_annotations(), to[i]->_annotations()) << i;  // the same annotation objects
    EXPECT_EQ(from[i]->comments(), to[i]->comments()) << i;
    EXPECT_EQ(from[i]->_location().get(), to[i]->_location().get()) << i;
  }

  // Edits of the copy do not reach the original.
  auto* copiedChild = static_cast<TestNode*>(copy->kids()[1]);
  copy->update(copiedChild, leaf("replacement"));
  copiedChild->annotate(arena.make<TailRecFunctionAnnotation>());
  EXPECT_FALSE(copy->equals(*original));
  EXPECT_EQ(static_cast<TestNode*>(original->kids()[1])->label(), "n2");
  EXPECT_EQ(original->kids()[1]->_annotations().size(), 2u);
  EXPECT_EQ(copiedChild->_annotations().size(), 3u);

  // doClone leaves the root's own state empty.
  AstNode* bare = original->doClone(arena);
  EXPECT_TRUE(bare->_annotations().empty());
  EXPECT_FALSE(bare->_location());
  EXPECT_EQ(bare->children()[0]->_annotations().size(), 2u);
}

TEST_F(AstNodeTest, RecordEqualityHashAndTextForm) {
  TestNode* a = node("x", {leaf("y")}, leaf("z"));
  TestNode* b = node("x", {leaf("y")}, leaf("z"));
  b->_location(spanAt(3, 9));
  b->annotate(arena.make<InjectedNodeAnnotation>());
  b->addComment(arena.make<CommentNode>("note", CommentType::BlockComment));
  EXPECT_TRUE(a->equals(*b));
  EXPECT_EQ(a->hashCode(), b->hashCode());

  EXPECT_FALSE(a->equals(*node("x", {leaf("y")})));             // absent versus present
  EXPECT_FALSE(a->equals(*node("x", {leaf("y"), leaf("y")}, leaf("z"))));
  EXPECT_FALSE(a->equals(*node("x", {leaf("Y")}, leaf("z"))));  // deep difference
  EXPECT_FALSE(leaf("x")->equals(*arena.make<OtherNode>("x")));  // unrelated class, same fields
  // A class derived from the record class compares as the record.
  EXPECT_TRUE(leaf("fixed")->equals(*arena.make<DerivedTestNode>("one")));
  EXPECT_TRUE(arena.make<DerivedTestNode>("one")->equals(*arena.make<DerivedTestNode>("two")));

  EXPECT_EQ(a->toString(), "TestNode(x,List(TestNode(y,List(),None)),TestNode(z,List(),None))");
  EXPECT_EQ(a->productPrefix(), "TestNode");
  EXPECT_EQ(a->productArity(), 3u);
  EXPECT_EQ(arena.make<CommentNode>("abc", CommentType::DocComment)->toString(), "CommentNode(abc,DocComment)");
  auto* undefined = arena.make<UndefinedExpressionNode>();
  EXPECT_TRUE(undefined->equals(*arena.make<UndefinedExpressionNode>()));
  EXPECT_EQ(undefined->toString(), "UndefinedExpressionNode()");
  EXPECT_TRUE(undefined->children().empty());

  // The placeholder's copy is made by its own cloneShell.
  auto* derived = arena.make<DerivedTestNode>("kept");
  auto* derivedCopy = dynamic_cast<DerivedTestNode*>(derived->cloneAst(arena));
  ASSERT_NE(derivedCopy, nullptr);
  EXPECT_EQ(derivedCopy->note(), "kept");
}

TEST_F(AstNodeTest, AnnotationsCommentsAndSemanticStart) {
  TestNode* n = leaf("n");
  EXPECT_TRUE(n->_annotations().empty());
  EXPECT_FALSE(n->hasCorvDoc());
  EXPECT_EQ(n->location().get(), UnknownLocation::ref().get());

  auto* first = arena.make<DeprecatedAnnotation>("1");
  n->annotate(arena.make<InjectedNodeAnnotation>());
  EXPECT_EQ(n->annotate(first), n);
  n->annotate(arena.make<DeprecatedAnnotation>("1"));
  EXPECT_EQ(n->annotation<DeprecatedAnnotation>(), first);
  EXPECT_EQ(n->annotationsBy<DeprecatedAnnotation>().size(), 2u);
  EXPECT_TRUE(n->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_FALSE(n->isAnnotatedWith<TailRecFunctionAnnotation>());

  auto* block = arena.make<CommentNode>("b", CommentType::BlockComment);
  auto* doc1 = arena.make<CommentNode>("d1", CommentType::DocComment);
  auto* doc2 = arena.make<CommentNode>("d2", CommentType::DocComment);
  n->addComment(block);
  n->addComment(doc1);
  n->addComment(doc2);
  EXPECT_EQ(n->corvDoc(), doc1);

  TestNode* target = leaf("t");
  auto* own = arena.make<TailRecFunctionAnnotation>();
  target->annotate(own);
  n->copyAnnotationsAndCommentsTo(*target);
  ASSERT_EQ(target->_annotations().size(), 4u);
  EXPECT_EQ(target->_annotations()[0], own);
  EXPECT_EQ(target->_annotations()[2], first);
  EXPECT_EQ(target->comments().size(), 3u);
  TestNode* onlyComments = leaf("c");
  n->copyCommentsTo(*onlyComments);
  EXPECT_TRUE(onlyComments->_annotations().empty());
  EXPECT_EQ(onlyComments->comments().size(), 3u);

  n->_location(spanAt(5, 9));
  EXPECT_EQ(n->semanticStartPosition()->index(), 5);
  n->annotate(arena.make<EnclosedMarkAnnotation>(spanAt(4, 10)));
  n->annotate(arena.make<EnclosedMarkAnnotation>(spanAt(2, 11)));
  EXPECT_EQ(n->semanticStartPosition()->index(), 4);
  EXPECT_EQ(n->location()->startPosition()->index(), 5);
}

// A batch of annotations lands after those the node has, in order, whatever record the node had
// (none, one in the arena, one on the heap, a shared one); the list then grows past the room the
// batch took, and a node sharing the record sees none of it.
TEST_F(AstNodeTest, ABatchOfAnnotationsFollowsTheNodesOwnInOrder) {
  auto input = SafeStringBasedParserInput::create("some text\n");
  const CorvLocationRef whole = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
  arena.hold(*whole);
  auto* quote = arena.make<QuotedStringAnnotation>(u'"');
  const auto shared = CorvLocationCapable::SharedState::make(arena, whole, {quote});
  struct Case {
    const char* record;
    std::function<void(TestNode&)> before;
    std::size_t had;
  };
  const Case cases[] = {
      {"none", [](TestNode&) {}, 0},
      {"one in the arena", [&](TestNode& n) { n.annotate(arena.make<InjectedNodeAnnotation>(), arena); }, 1},
      {"one on the heap", [&](TestNode& n) { n.annotate(arena.make<InjectedNodeAnnotation>()); }, 1},
      {"a shared one", [&](TestNode& n) { ASSERT_TRUE(n._useSharedState(shared)); }, 1},
  };
  for (const Case& c : cases) {
    for (std::size_t batch : {0u, 1u, 3u, 9u}) {
      SCOPED_TRACE(std::string(c.record) + ", a batch of " + std::to_string(batch));
      TestNode* n = leaf("n");
      TestNode* neighbour = leaf("m");
      n->_locationSpanBorrowed(*whole, 2, 6);
      neighbour->_locationSpanBorrowed(*whole, 2, 6);
      c.before(*n);
      if (std::string(c.record) == "a shared one") {
        ASSERT_TRUE(neighbour->_useSharedState(shared));
      }
      std::vector<AstNodeAnnotation*> expected(n->_annotations().begin(), n->_annotations().end());
      ASSERT_EQ(expected.size(), c.had);
      std::vector<AstNodeAnnotation*> added;
      for (std::size_t i = 0; i < batch; ++i) added.push_back(arena.make<DeprecatedAnnotation>(std::to_string(i)));
      EXPECT_EQ(n->annotate(std::span<AstNodeAnnotation* const>(added), arena), n);
      expected.insert(expected.end(), added.begin(), added.end());
      EXPECT_EQ(std::vector<AstNodeAnnotation*>(n->_annotations()), expected);
      for (int i = 0; i < 3; ++i) {
        auto* later = arena.make<TailRecFunctionAnnotation>();
        n->annotate(later, arena);
        expected.push_back(later);
      }
      EXPECT_EQ(std::vector<AstNodeAnnotation*>(n->_annotations()), expected);
      EXPECT_EQ(n->location()->locationExactString(), "me t");
      auto* copy = cloneAst(n, arena);
      EXPECT_EQ(std::vector<AstNodeAnnotation*>(copy->_annotations()), expected);
      if (std::string(c.record) == "a shared one") {
        EXPECT_EQ(std::vector<AstNodeAnnotation*>(neighbour->_annotations()), std::vector<AstNodeAnnotation*>{quote});
      }
    }
  }
}

TEST_F(AstNodeTest, UpdateReplacesByIdentityInReplaceOrder) {
  TestNode* a = leaf("a");
  TestNode* twin = leaf("a");
  TestNode* shared = leaf("s");
  TestNode* n = node("n", {a, shared, shared}, shared);

  n->update(twin, leaf("x"));  // equal but another object: nothing happens
  EXPECT_EQ(n->kids()[0], a);

  // extra is tried before kids, and only the first match is replaced.
  TestNode* r = leaf("r");
  n->update(shared, r);
  EXPECT_EQ(n->extra(), r);
  EXPECT_EQ(n->kids()[1], shared);
  n->update(shared, r);
  EXPECT_EQ(n->kids()[1], r);
  EXPECT_EQ(n->kids()[2], shared);
  n->updateAll(a, r);
  n->updateAll(shared, r);
  EXPECT_EQ(n->kids(), (AstNodes{r, r, r}));

  // A replacement of the wrong class is refused and the node stays as it was.
  TestNode* head = leaf("h");
  auto* list = arena.make<TestList>(AstNodes{}, head);
  EXPECT_THROW(list->update(head, arena.make<OtherNode>("o")), CorvRuntimeException);
  EXPECT_EQ(list->head(), head);
  list->update(head, r);
  EXPECT_EQ(list->head(), r);
}

// A span stored as two indices answers the location made of its two positions, on every call, and
// copies and containers treat it as any stored location.
TEST_F(AstNodeTest, StoredSpanIsTheLocationOfItsIndices) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const ResourceIdentifier resource("my::Script");
  const CorvLocationRef whole = CorvLocation::over(input, 0, 0, resource);
  TestNode* n = leaf("n");
  n->_locationSpan(whole, 11, 17);
  const CorvLocationRef made = CorvLocation::make(IndexedParserPosition::make(11, input),
                                                  IndexedParserPosition::make(17, input), resource);
  ASSERT_TRUE(n->hasStoredLocation());
  EXPECT_TRUE(n->location()->equals(*made));
  EXPECT_EQ(n->location()->hashCode(), made->hashCode());
  EXPECT_EQ(n->location()->startPosition()->line(), 2);
  EXPECT_EQ(n->location()->source(), "second line\n");
  EXPECT_EQ(n->locationStartIndex(), 11);
  EXPECT_EQ(n->locationEndIndex(), 17);
  EXPECT_EQ(n->_storedInput(), input.get());

  // Copies keep the span; a container's span is its children's.
  AstNode* copy = n->cloneAst(arena);
  EXPECT_TRUE(copy->_location()->equals(*made));
  TestNode* other = leaf("o");
  other->_locationSpan(whole, 2, 5);
  auto* list = arena.make<TestList>(AstNodes{other, n});
  EXPECT_EQ(list->locationStartIndex(), 2);
  EXPECT_EQ(list->locationEndIndex(), 17);

  // A location object replaces the span, and a span replaces a location object.
  n->_location(spanAt(3, 4));
  EXPECT_EQ(n->locationEndIndex(), 4);
  EXPECT_EQ(n->_storedInput(), nullptr);
  n->_locationSpan(whole, 0, 5);
  EXPECT_EQ(n->location()->source(), "first line\n");
}

// A span over a location the node does not count (the grammar's whole-input location, held by the
// unit's arena): copies into another arena keep it alive there, also after the first arena and
// every other holder are gone, and annotations or comments added later keep the location.
TEST_F(AstNodeTest, BorrowedSpanOutlivesItsArenaInCopies) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  core::Arena target;
  AstNode* plainCopy = nullptr;
  AstNode* annotatedCopy = nullptr;
  AstNode* treeCopy = nullptr;
  {
    core::Arena source;
    {
      const CorvLocationRef whole = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
      // The annotated node's record counts its location: a second one, so that nothing but the
      // arenas keeps the first alive.
      const CorvLocationRef second = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
      source.hold(*whole);
      source.hold(*second);
      TestNode* plain = source.make<TestNode>("plain");
      plain->_locationSpanBorrowed(*whole, 11, 17);
      TestNode* annotated = source.make<TestNode>("annotated");
      annotated->_locationSpanBorrowed(*second, 0, 5);
      annotated->annotate(target.make<InjectedNodeAnnotation>());  // copies share annotation objects
      annotated->_locationSpanBorrowed(*second, 1, 5);  // a record holds the location counted
      auto* list = source.make<TestList>(AstNodes{plain, annotated});
      ASSERT_NE(plain->_borrowedLocation(), nullptr);
      EXPECT_EQ(annotated->_borrowedLocation(), nullptr);
      plainCopy = plain->copyNode(target);
      annotatedCopy = annotated->cloneAst(target);
      treeCopy = list->cloneAst(target);
    }
  }
  input.reset();
  EXPECT_EQ(plainCopy->location()->source(), "second line\n");
  EXPECT_EQ(plainCopy->locationStartIndex(), 11);
  EXPECT_EQ(plainCopy->location()->resourceName().name(), "my::Script");
  EXPECT_EQ(annotatedCopy->location()->locationExactString(), "irst");
  EXPECT_TRUE(annotatedCopy->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_EQ(treeCopy->locationStartIndex(), 1);
  EXPECT_EQ(treeCopy->locationEndIndex(), 17);
  const AstNodes children = treeCopy->children();
  ASSERT_EQ(children.size(), 2u);
  children[0]->annotate(target.make<InjectedNodeAnnotation>());  // the borrowed span moves into a record
  EXPECT_EQ(children[0]->location()->source(), "second line\n");
}

// A record made in the arena over a borrowed span holds the location as the node did: whatever
// replaces it later, and the arena's end, leave the location's count as the other holders made it.
TEST_F(AstNodeTest, AnArenaRecordOverABorrowedSpanLeavesTheLocationsCount) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const CorvLocationRef whole = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
  const CorvLocationRef other = CorvLocation::over(input, 0, 0, ResourceIdentifier("other::Script"));
  const std::uint32_t wholeAlone = whole->refCount();
  const std::uint32_t otherAlone = other->refCount();
  struct Case {
    const char* change;
    std::function<void(TestNode&)> apply;
    const char* text;  // the node's text afterwards (none: not over the input)
    const char* resource;
  };
  const Case cases[] = {
      {"none", [](TestNode&) {}, "second", "my::Script"},
      {"a second annotation", [&](TestNode& n) { n.annotate(arena.make<InjectedNodeAnnotation>()); }, "second",
       "my::Script"},
      {"another span of the same location", [&](TestNode& n) { n._locationSpanBorrowed(*whole, 0, 5); }, "first",
       "my::Script"},
      {"a borrowed span of another location", [&](TestNode& n) { n._locationSpanBorrowed(*other, 1, 5); }, "irst",
       "other::Script"},
      {"a counted span of another location", [&](TestNode& n) { n._locationSpan(other, 0, 5); }, "first",
       "other::Script"},
      {"a location object", [&](TestNode& n) { n._location(spanAt(3, 4)); }, nullptr, "r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    core::Arena target;
    AstNode* copy = nullptr;
    {
      core::Arena unit;
      unit.hold(*whole);
      unit.hold(*other);
      TestNode* n = unit.make<TestNode>("n");
      n->_locationSpanBorrowed(*whole, 11, 17);
      n->annotate(arena.make<InjectedNodeAnnotation>(), unit);  // the record in the unit's arena
      c.apply(*n);
      if (c.text) {
        EXPECT_EQ(n->location()->locationExactString(), c.text);
      }
      EXPECT_EQ(n->location()->resourceName().name(), c.resource);
      copy = n->copyNode(target);  // counts what it stores: it outlives the unit
    }
    EXPECT_EQ(whole->refCount(), wholeAlone + (std::string(c.resource) == "my::Script" ? 1 : 0));
    EXPECT_EQ(other->refCount(), otherAlone + (std::string(c.resource) == "other::Script" ? 1 : 0));
    if (c.text) {
      EXPECT_EQ(copy->location()->locationExactString(), c.text);
    }
    EXPECT_EQ(copy->location()->resourceName().name(), c.resource);
    EXPECT_TRUE(copy->isAnnotatedWith<InjectedNodeAnnotation>());
  }
  EXPECT_EQ(whole->refCount(), wholeAlone);
  EXPECT_EQ(other->refCount(), otherAlone);
}

// Nodes that point to one shared record (the grammar's quoted strings) answer its annotation and
// their own spans; whatever one of them changes lands in a copy of its own, and the others, the
// record and the node's other state stay as they were.
TEST_F(AstNodeTest, AChangeThroughASharedRecordReachesNoOtherNode) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const CorvLocationRef whole = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
  const CorvLocationRef other = CorvLocation::over(input, 0, 0, ResourceIdentifier("other::Script"));
  arena.hold(*whole);
  auto* quote = arena.make<QuotedStringAnnotation>(u'"');
  auto* injected = arena.make<InjectedNodeAnnotation>();
  auto* comment = arena.make<CommentNode>("c", CommentType::LineComment);
  const auto shared = CorvLocationCapable::SharedState::make(arena, whole, {quote});

  struct Case {
    const char* change;
    std::function<void(TestNode&)> apply;
    std::size_t annotations, comments;
    int start, end;  // the changed node's indices afterwards (-1: no location)
  };
  const Case cases[] = {
      {"an annotation in the arena", [&](TestNode& n) { n.annotate(injected, arena); }, 2, 0, 11, 17},
      {"an annotation on the heap", [&](TestNode& n) { n.annotate(injected); }, 2, 0, 11, 17},
      {"a comment", [&](TestNode& n) { n.addComment(comment); }, 1, 1, 11, 17},
      {"source annotations",
       [&](TestNode& n) { n._codeAnnotations({arena.make<AnnotationNode>(nullptr, nullptr)}, arena); }, 1, 0, 11, 17},
      {"a location object", [&](TestNode& n) { n._location(spanAt(3, 4)); }, 1, 0, 3, 4},
      {"a counted span", [&](TestNode& n) { n._locationSpan(other, 0, 5); }, 1, 0, 0, 5},
      {"a borrowed span of another location", [&](TestNode& n) { n._locationSpanBorrowed(*other, 1, 5); }, 1, 0, 1,
       5},
      {"the location itself", [&](TestNode& n) { n._locationSpanBorrowed(*whole, -1, -1); }, 1, 0, 0, 0},
      {"a copied absent location", [&](TestNode& n) { n._copyLocationFrom(*leaf("unlocated")); }, 1, 0, -1, -1},
      {"another span of the same location", [&](TestNode& n) { n._locationSpanBorrowed(*whole, 2, 5); }, 1, 0, 2,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TestNode* changed = leaf("changed");
    TestNode* kept = leaf("kept");
    changed->_locationSpanBorrowed(*whole, 11, 17);
    kept->_locationSpanBorrowed(*whole, 11, 17);
    ASSERT_TRUE(changed->_useSharedState(shared));
    ASSERT_TRUE(kept->_useSharedState(shared));
    ASSERT_EQ(changed->_annotations().size(), 1u);
    c.apply(*changed);

    EXPECT_EQ(changed->_annotations().size(), c.annotations);
    EXPECT_EQ(changed->annotation<QuotedStringAnnotation>(), quote);
    EXPECT_EQ(changed->comments().size(), c.comments);
    EXPECT_EQ(changed->hasStoredLocation(), c.start >= 0);
    if (changed->hasStoredLocation()) {
      EXPECT_EQ(changed->locationStartIndex(), c.start);
      EXPECT_EQ(changed->locationEndIndex(), c.end);
    }
    ASSERT_EQ(kept->_annotations().size(), 1u);
    EXPECT_EQ(kept->_annotations()[0], quote);
    EXPECT_TRUE(kept->comments().empty());
    EXPECT_TRUE(kept->_codeAnnotations().empty());
    EXPECT_EQ(kept->location()->locationExactString(), "second");
    EXPECT_EQ(kept->location()->resourceName().name(), "my::Script");
  }

  // A node takes the record only without a record or counted location of its own, unlocated or
  // with a span of the record's location; unlocated it stays so until it gets a span.
  TestNode* annotated = leaf("annotated");
  annotated->annotate(injected, arena);
  TestNode* counted = leaf("counted");
  counted->_locationSpan(whole, 1, 2);
  TestNode* elsewhere = leaf("elsewhere");
  elsewhere->_locationSpanBorrowed(*other, 1, 2);
  TestNode* locatedAsAWhole = leaf("object");
  locatedAsAWhole->_location(spanAt(1, 2));
  EXPECT_FALSE(annotated->_useSharedState(shared));
  EXPECT_FALSE(counted->_useSharedState(shared));
  EXPECT_FALSE(elsewhere->_useSharedState(shared));
  EXPECT_FALSE(locatedAsAWhole->_useSharedState(shared));
  EXPECT_FALSE(leaf("none")->_useSharedState({}));
  EXPECT_EQ(annotated->_annotations().size(), 1u);
  EXPECT_EQ(annotated->annotation<QuotedStringAnnotation>(), nullptr);
  EXPECT_EQ(counted->locationEndIndex(), 2);
  EXPECT_EQ(elsewhere->location()->resourceName().name(), "other::Script");

  TestNode* unlocated = leaf("unlocated");
  ASSERT_TRUE(unlocated->_useSharedState(shared));
  EXPECT_FALSE(unlocated->hasStoredLocation());
  EXPECT_FALSE(unlocated->_location());
  AstNode* copy = unlocated->cloneAst(arena);
  EXPECT_FALSE(copy->hasStoredLocation());
  EXPECT_EQ(copy->annotation<QuotedStringAnnotation>(), quote);
  unlocated->_locationSpanBorrowed(*whole, 0, 5);
  EXPECT_EQ(unlocated->location()->locationExactString(), "first");
  EXPECT_EQ(unlocated->_annotations().size(), 1u);

  // From one shared record to another that extends it, and to none other.
  const auto twice = CorvLocationCapable::SharedState::make(arena, whole, {quote, quote});
  const auto elsewhereTwice = CorvLocationCapable::SharedState::make(arena, other, {quote, quote});
  EXPECT_FALSE(unlocated->_useSharedState(twice));
  EXPECT_FALSE(unlocated->_useSharedState(elsewhereTwice, shared));
  EXPECT_FALSE(annotated->_useSharedState(twice, shared));
  ASSERT_TRUE(unlocated->_useSharedState(twice, shared));
  EXPECT_EQ(unlocated->_annotations().size(), 2u);
  EXPECT_EQ(unlocated->location()->locationExactString(), "first");
}

TEST_F(AstNodeTest, ContainerSpan) {
  auto* empty = arena.make<TestList>(AstNodes{});
  EXPECT_EQ(empty->location().get(), UnknownLocation::ref().get());
  auto* unlocated = arena.make<TestList>(AstNodes{leaf("a"), leaf("b")});
  EXPECT_TRUE(UnknownLocation::instance().equals(*unlocated->location()));

  TestNode* first = leaf("first");
  first->_location(spanAt(10, 14, "one"));
  TestNode* second = leaf("second");
  second->_location(spanAt(3, 7, "two"));
  auto* list = arena.make<TestList>(AstNodes{leaf("unlocated"), first, second});
  CorvLocationRef span = list->location();
  EXPECT_EQ(span->startPosition()->index(), 3);
  EXPECT_EQ(span->endPosition()->index(), 14);
  EXPECT_EQ(span->resourceName().name(), "one");  // the first child with a known location
  EXPECT_EQ(list->location().get(), span.get());  // computed once

  // The copy computes a span of its own and stores none.
  auto* copy = cloneAst(list, arena);
  EXPECT_FALSE(copy->_location());
  EXPECT_TRUE(copy->location()->equals(*span));

  // Replacing a child drops the cached span; a stored location always wins.
  TestNode* far = leaf("far");
  far->_location(spanAt(40, 50, "three"));
  list->update(second, far);
  EXPECT_EQ(list->location()->startPosition()->index(), 10);
  EXPECT_EQ(list->location()->endPosition()->index(), 50);
  list->_location(spanAt(0, 1));
  EXPECT_EQ(list->location()->endPosition()->index(), 1);

  // Nested containers.
  auto* outer = arena.make<TestList>(AstNodes{arena.make<TestList>(AstNodes{far}), first});
  EXPECT_EQ(outer->location()->startPosition()->index(), 10);
  EXPECT_EQ(outer->location()->endPosition()->index(), 50);
  EXPECT_EQ(outer->location()->resourceName().name(), "three");
}

TEST_F(AstNodeTest, LazySpansAndLinesAreSafeToComputeFromManyThreads) {
  auto input = SafeStringBasedParserInput::create("a\nbb\nccc\n");
  AstNodes items;
  for (int i = 0; i < 3; ++i) {
    TestNode* item = leaf("i");
    item->_location(CorvLocation::make(IndexedParserPosition::make(2 * i, input),
                                       IndexedParserPosition::make(2 * i + 1, input), ResourceIdentifier("r")));
    items.push_back(item);
  }
  auto* list = arena.make<TestList>(items);
  std::vector<std::thread> threads;
  std::vector<std::string> rendered(8);
  for (std::size_t t = 0; t < rendered.size(); ++t) {
    threads.emplace_back([&, t] { rendered[t] = list->location()->locationString(); });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& text : rendered) EXPECT_EQ(text, "\n1| a\n |  ...\n3| ccc\n");
}

TEST_F(AstNodeTest, WalksOfAVeryDeepChainAreIterative) {
  constexpr int kDepth = 100000;
  auto chain = [&](bool withContainers) {
    AstNode* tip = leaf("tip");
    tip->_location(spanAt(7, 8));
    for (int i = 0; i < kDepth; ++i) {
      if (withContainers) {
        tip = arena.make<TestList>(AstNodes{tip});
      } else {
        tip = node("n", {}, tip);
      }
    }
    return tip;
  };
  AstNode* a = chain(false);
  AstNode* b = chain(false);
  EXPECT_TRUE(a->equals(*b));
  EXPECT_EQ(a->hashCode(), b->hashCode());
  std::string text = a->toString();
  EXPECT_EQ(text.size(), kDepth * std::string("TestNode(n,List(),)").size() + std::string("TestNode(tip,List(),None)").size());
  AstNode* copy = a->cloneAst(arena);
  EXPECT_TRUE(copy->equals(*a));
  static_cast<TestNode*>(b)->setExtra(leaf("other"));
  EXPECT_FALSE(a->equals(*b));

  AstNode* containers = chain(true);
  CorvLocationRef span = containers->location();
  EXPECT_EQ(span->startPosition()->index(), 7);
  EXPECT_EQ(span->endPosition()->index(), 8);
}

}  // namespace
}  // namespace corvane::parser
