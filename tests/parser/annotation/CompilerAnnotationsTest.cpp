/*
 * Checks the annotations that are attached to syntax nodes: who may access a declaration, how
 * annotations compare, hash and print, and how a trailing comma mark gets its location. The access
 * rule is a table of callers against declarations. The value checks build pairs of annotations
 * separately, so that equality has to come from their fields and not from identity. Nodes used as
 * values live in a local arena that outlasts the annotations' use of them.
 */
#include "parser/annotation/CompilerAnnotations.h"

#include <gtest/gtest.h>

#include "../ast/TestNodes.h"
#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/annotation/DataFormatExtensionAnnotation.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

using Text = std::optional<std::string>;

TEST(CompilerAnnotationsTest, AccessRule) {
  AccessAstNodeAnnotation publicAccess(Visibility::Public());
  AccessAstNodeAnnotation privateAccess(Visibility::Private());
  AccessAstNodeAnnotation internalA(Visibility::Internal(), "A");
  AccessAstNodeAnnotation internalAbc(Visibility::Internal(), "A", {"B", "C"});
  AccessAstNodeAnnotation internalNone(Visibility::Internal());
  struct Case {
    // Held by reference, so the annotations have to outlive the table.
    const AccessAstNodeAnnotation& access;
    Text referring, declaring, component;
    bool granted;
  };
  // Public access is granted whatever the names are. Private access needs referring and declaring
  // to be equal, and two absent names count as equal. Internal access grants that too, and
  // otherwise needs the component to be one of the annotation's own: internalAbc accepts C but
  // refuses D and an absent component. With no component listed, internal behaves like private.
  const Case cases[] = {
      {publicAccess, "x::Y", "a::B", std::nullopt, true},
      {publicAccess, std::nullopt, "a::B", "Z", true},
      {privateAccess, "a::B", "a::B", std::nullopt, true},
      {privateAccess, "x::Y", "a::B", "A", false},
      {privateAccess, std::nullopt, std::nullopt, std::nullopt, true},
      {privateAccess, std::nullopt, "a::B", std::nullopt, false},
      {internalA, "x::Y", "a::B", "A", true},
      {internalA, "x::Y", "a::B", "B", false},
      {internalA, "x::Y", "a::B", std::nullopt, false},
      {internalA, "a::B", "a::B", "B", true},
      {internalAbc, "x::Y", "a::B", "C", true},
      {internalAbc, "x::Y", "a::B", "D", false},
      {internalAbc, "x::Y", "a::B", std::nullopt, false},
      {internalNone, "x::Y", "a::B", "A", false},
      {internalNone, "a::B", "a::B", std::nullopt, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    // The row number in the message counts from 0, in table order.
    EXPECT_EQ(c.access.canBeAccessedFrom(c.referring, c.declaring, c.component), c.granted) << "row " << row;
    ++row;
  }
}

TEST(CompilerAnnotationsTest, VisibilityCodesNeverWidenAccess) {
  // Addresses are compared because each visibility is a single shared instance.
  EXPECT_EQ(&Visibility::fromCode(0), &Visibility::Public());
  EXPECT_EQ(&Visibility::fromCode(1), &Visibility::Private());
  EXPECT_EQ(&Visibility::fromCode(2), &Visibility::Internal());
  // An unknown code throws instead of falling back to some visibility; 3 is the first value past
  // the known ones.
  for (int code : {3, -1, 1000}) EXPECT_THROW(Visibility::fromCode(code), CorvRuntimeException) << code;
}

TEST(CompilerAnnotationsTest, RecordContractOfAnnotationKinds) {
  BracketSelectorAnnotation a, b;
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(a.toString(), "BracketSelectorAnnotation()");
  // Two annotations built without arguments still differ when their kinds differ.
  EXPECT_FALSE(a.equals(CustomInterpolationAnnotation()));

  EnclosedMarkAnnotation m1(testnodes::spanAt(1, 4)), m2(testnodes::spanAt(1, 4));
  // Setting a location on m2 leaves its span field alone, so equality and hash still see 1 to 4 on
  // both sides.
  m2._location(testnodes::spanAt(8, 9));
  EXPECT_TRUE(m1.equals(m2));
  EXPECT_EQ(m1.hashCode(), m2.hashCode());
  EXPECT_EQ(m2.location()->startPosition()->index(), 1);  // the field, not the stored location
  EXPECT_FALSE(m1.equals(EnclosedMarkAnnotation(testnodes::spanAt(1, 5))));

  EXPECT_EQ(AccessAstNodeAnnotation(Visibility::Internal(), "A", {"B"}).toString(),
            "AccessAstNodeAnnotation(Internal,Some(A),List(B))");
  EXPECT_TRUE(SinceAstNodeAnnotation({2, 3, 0}).equals(SinceAstNodeAnnotation({2, 3, 0})));
  // The same version with a component is another value than the version without one.
  EXPECT_FALSE(SinceAstNodeAnnotation({2, 3, 0}).equals(SinceAstNodeAnnotation({2, 3, 0}, "comp")));
  EXPECT_EQ(SinceAstNodeAnnotation({2, 3, 0}).toString(), "SinceAstNodeAnnotation(SVersion(2,3,0),None)");
  // The quote character is printed as its numeric code, 39, not as a character.
  EXPECT_EQ(QuotedStringAnnotation(u'\'').toString(), "QuotedStringAnnotation(39)");
  EXPECT_EQ(&BooleanNotTypeAnnotation(NotType::Word()).notType(), &NotType::Word());

  // The flag is given no value here and prints as true below, which is its default.
  DataFormatSettings settings{{StringSetting{"mode", std::nullopt, {"a", "b"}}, BooleanSetting{"flag"}},
                              {IntSetting{"size", 4}}};
  DataFormatExtensionAnnotation d1(settings), d2(settings);
  EXPECT_TRUE(d1.equals(d2));
  EXPECT_EQ(d1.hashCode(), d2.hashCode());
  EXPECT_EQ(settingName(settings.writerSettings[0]), "size");
  EXPECT_EQ(d1.toString(),
            "DataFormatExtensionAnnotation(DataFormatSettings(List(StringSetting(mode,None,List(a, b)), "
            "BooleanSetting(flag,true)),List(IntSetting(size,4))))");

  core::Arena arena;
  auto* value = arena.make<testnodes::TestNode>("v");
  // The second value is a different node with the same label, so comparing pointers would fail
  // here.
  MetadataKeyValueAstNodeAnnotation k1({"key", value}), k2({"key", arena.make<testnodes::TestNode>("v")});
  EXPECT_TRUE(k1.equals(k2));  // node values compare as subtrees
}

TEST(CompilerAnnotationsTest, TrailingCommaTakesTheLastElementsLocation) {
  core::Arena arena;
  auto* one = arena.make<testnodes::TestNode>("1");
  auto* two = arena.make<testnodes::TestNode>("2");
  // Just the last element gets a location, so the mark's location can have come from nowhere else.
  two->_location(testnodes::spanAt(5, 6));
  auto* array = arena.make<testnodes::TestNode>("array", AstNodes{one, two});
  // annotate returns the node it was given, not a copy, and leaves the mark on it.
  EXPECT_EQ(TrailingCommaAnnotation::annotate(array, arena), array);
  auto* mark = array->annotation<TrailingCommaAnnotation>();
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->location()->equals(*two->location()));
  // A node without children has no last element to take a location from, so this throws.
  EXPECT_THROW(TrailingCommaAnnotation::annotate(one, arena), CorvRuntimeException);
}

}  // namespace
}  // namespace corvane::parser
