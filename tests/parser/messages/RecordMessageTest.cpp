/*
 * Exercises the diagnostic records in three steps: how each one renders, when two are equal, and
 * how a collector uses that equality. The first two tests are tables of records built through
 * their make functions, walked by one loop that labels failures with the row. Nodes used as record
 * fields live in a local arena. The last test builds on the second, since repeats at one location
 * are dropped by comparing records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Arena.h"
#include "parser/MessageCollector.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/StandInNodes.h"

namespace corvane::parser {
namespace {

using testnodes::at;

ResourceIdentifier resourceNamed(const char* text) { return ResourceIdentifier(text); }

TEST(RecordMessageTest, KindCategoryMarkerAndStandardRendering) {
  // Declared before the table, so it is destroyed after the message handles that were built from
  // its nodes.
  core::Arena arena;
  auto* x = arena.make<testnodes::Expr>("x");
  auto* y = arena.make<testnodes::Expr>("y");
  struct Case {
    MessageRef message;
    const char* kind;
    const MessageCategory* category;
    const char* rendering;
  };
  // Rendering is the class name followed by the fields in parentheses, split by commas without
  // spaces. Inside that, a list prints as List(a, b), an absent option as None and a present one
  // as Some(g). The loader "host" given to the first AccessViolation name does not show up, so two
  // records can render alike and still be unequal.
  const Case cases[] = {
      {DuplicatedVariableMessage::make("v"), "DuplicatedVariableMessage", &CanonicalPhaseCategory::instance(),
       "DuplicatedVariableMessage(v)"},
      {VisibleToRequiresInternal::make(), "VisibleToRequiresInternal", &CanonicalPhaseCategory::instance(),
       "VisibleToRequiresInternal()"},
      {InvalidSyntaxMessage::make("bad"), "InvalidSyntaxMessage", &ParsingPhaseCategory::instance(),
       "InvalidSyntaxMessage(bad)"},
      {MaxTypeGraphExecution::make("Inference", 15), "MaxTypeGraphExecution", &TypePhaseCategory::instance(),
       "MaxTypeGraphExecution(Inference,15)"},
      {AccessViolation::make(ResourceIdentifier("a::f", "host"), "m", diag::Texts{"a", "b"}), "AccessViolation",
       &CanonicalPhaseCategory::instance(), "AccessViolation(a::f,m,List(a, b))"},
      {DeprecatedFeature::make(resourceNamed("f"), "1", std::nullopt), "DeprecatedFeature", &CanonicalPhaseCategory::instance(),
       "DeprecatedFeature(f,1,None)"},
      {DeprecatedFeature::make(resourceNamed("f"), "1", diag::OptText("g")), "DeprecatedFeature",
       &CanonicalPhaseCategory::instance(), "DeprecatedFeature(f,1,Some(g))"},
      {UnnecessaryIfExpression::make(x, y, false), "UnnecessaryIfExpression", &CanonicalPhaseCategory::instance(),
       "UnnecessaryIfExpression(Expr(x),Expr(y),false)"},
      {ParameterIsNotStreamCapable::make(resourceNamed("p"), diag::Reasons{{UnknownLocation::ref(), DynamicAccess::make()}}),
       "ParameterIsNotStreamCapable", &CanonicalPhaseCategory::instance(),
       "ParameterIsNotStreamCapable(p,List((CorvLocation([index: 0, line: 0, column: 0],[index: 0, line: 0, column: "
       "0],anonymous),DynamicAccess())))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message->kind(), c.kind);
    // Compares addresses, so each category has to hand out one shared instance; an equal copy
    // would fail here.
    EXPECT_EQ(&c.message->category(), c.category) << c.kind;
    EXPECT_EQ(c.message->toString(), c.rendering);
  }
  // The arity is the number of record fields and is static, so it can be asked without an
  // instance, while productPrefix is called on a message.
  EXPECT_EQ(DuplicatedVariableMessage::productArity(), 1u);
  EXPECT_EQ(VisibleToRequiresInternal::productArity(), 0u);
  EXPECT_EQ(AccessViolation::make(resourceNamed("f"), "m", diag::Texts{})->productPrefix(), "AccessViolation");

  // Every lint warning is marked as fixable; other diagnostics are not.
  EXPECT_NE(dynamic_cast<QuickFixAwareMessage*>(ReplaceUsingWithDo::make(x).get()), nullptr);
  // The temporary handle lives until the comparison is done, and the cast pointer is only tested
  // against null, so it is never used after the message is released.
  EXPECT_NE(dynamic_cast<QuickFixAwareMessage*>(UnusedImportElement::make(x, resourceNamed("e")).get()), nullptr);
  EXPECT_EQ(dynamic_cast<QuickFixAwareMessage*>(DuplicatedVariableMessage::make("v").get()), nullptr);
}

TEST(RecordMessageTest, EqualityIsExactClassAndFieldsAndAgreesWithTheHash) {
  core::Arena arena;
  auto* x1 = arena.make<testnodes::Expr>("x");
  auto* x2 = arena.make<testnodes::Expr>("x");  // equal by structure, placed elsewhere
  // The two equal nodes get different locations on purpose: the rows that pair x1 with x2 then
  // show that a node's own location takes no part in record equality, whereas a location held as a
  // record field does.
  x1->_location(at(1, 1, 1, 2));
  x2->_location(at(4, 1, 4, 2));
  auto* y = arena.make<testnodes::Expr>("y");
  // l1 and l1again come from separate calls for the same span, which lets the rows below tell
  // comparison by value from comparison by pointer.
  CorvLocationRef l1 = at(2, 5, 2, 6), l1again = at(2, 5, 2, 6), l2 = at(4, 1, 4, 2);
  // Kept in one handle so that two records can wrap the very same object. DefaultMessage compares
  // by identity, so wrapping two separately made ones with the same texts gives unequal records.
  MessageRef generic = DefaultMessage::make("MissingToken", "t", ParsingPhaseCategory::instance());
  struct Case {
    const char* what;
    MessageRef a;
    MessageRef b;
    bool equal;
  };
  // Rows differ in one respect where possible, so that a failure points at one rule. For example,
  // "booleans" pairs x1 with x2, which are equal by structure, leaving true against false to
  // decide. Names are normalized before comparison: "a:b" equals "a::b".
  const Case cases[] = {
      {"field-less records", DynamicAccess::make(), DynamicAccess::make(), true},
      {"field-less records of two classes", DynamicAccess::make(), UsingUpsert::make(), false},
      {"same fields, another class", UsingSizeOfToCompareEmpty::make(x1, y), UsingSizeOfToCompareNonEmpty::make(x1, y),
       false},
      {"nodes compare by structure", UsingDefaultWithNullValue::make(x1), UsingDefaultWithNullValue::make(x2), true},
      {"nodes that differ", UsingDefaultWithNullValue::make(x1), UsingDefaultWithNullValue::make(y), false},
      {"names with different loaders", ExperimentalFeature::make(ResourceIdentifier("f", "a")),
       ExperimentalFeature::make(ResourceIdentifier("f", "b")), false},
      {"names as written", ExperimentalFeature::make(resourceNamed("a:b")), ExperimentalFeature::make(resourceNamed("a::b")), true},
      {"absent against present option", DeprecatedFeature::make(resourceNamed("f"), "1", std::nullopt),
       DeprecatedFeature::make(resourceNamed("f"), "1", diag::OptText("")), false},
      {"locations by value", VariableReferencedMoreThanOnce::make(resourceNamed("v"), diag::Locations{l1, l2}),
       VariableReferencedMoreThanOnce::make(resourceNamed("v"), diag::Locations{l1again, l2}), true},
      {"locations in another order", VariableReferencedMoreThanOnce::make(resourceNamed("v"), diag::Locations{l1, l2}),
       VariableReferencedMoreThanOnce::make(resourceNamed("v"), diag::Locations{l2, l1}), false},
      {"reasons by location and message",
       ParameterIsNotStreamCapable::make(resourceNamed("p"), diag::Reasons{{l1, DynamicAccess::make()}}),
       ParameterIsNotStreamCapable::make(resourceNamed("p"), diag::Reasons{{l1again, DynamicAccess::make()}}), true},
      {"reasons at other places",
       ParameterIsNotStreamCapable::make(resourceNamed("p"), diag::Reasons{{l1, DynamicAccess::make()}}),
       ParameterIsNotStreamCapable::make(resourceNamed("p"), diag::Reasons{{l2, DynamicAccess::make()}}), false},
      {"a wrapped generic diagnostic compares by identity",
       InvalidDynamicReturnMessage::make(DefaultMessage::make("MissingToken", "t", ParsingPhaseCategory::instance()),
                                         l1),
       InvalidDynamicReturnMessage::make(DefaultMessage::make("MissingToken", "t", ParsingPhaseCategory::instance()),
                                         l1),
       false},
      {"the same wrapped generic diagnostic", InvalidDynamicReturnMessage::make(generic, l1),
       InvalidDynamicReturnMessage::make(generic, l1again), true},
      {"target lists by content", InvalidAnnotationTarget::make(diag::Texts{"Function"}),
       InvalidAnnotationTarget::make(diag::Texts{"Function"}), true},
      {"optional counts", MetadataAnnotationShouldHaveValue::make(std::nullopt, diag::OptInt(0)),
       MetadataAnnotationShouldHaveValue::make(std::nullopt, diag::OptInt(2)), false},
      {"booleans", UnnecessaryIfExpression::make(x1, y, true), UnnecessaryIfExpression::make(x2, y, false), false},
  };
  for (const Case& c : cases) {
    // Both directions are checked because equality has to be symmetric, also between records of
    // different classes.
    EXPECT_EQ(c.a->equals(*c.b), c.equal) << c.what;
    EXPECT_EQ(c.b->equals(*c.a), c.equal) << c.what;
    // Hashes are compared for equal pairs only. Unequal records may collide, so a differing hash
    // is not required of them.
    if (c.equal) {
      EXPECT_EQ(c.a->hashCode(), c.b->hashCode()) << c.what;
    }
  }
  // A record must answer false for a message of an unrelated class instead of assuming its own
  // type.
  EXPECT_FALSE(DuplicatedVariableMessage::make("v")->equals(*generic));
}

TEST(RecordMessageTest, CollectorHoldsEqualRecordsOncePerLocation) {
  core::Arena arena;
  auto* ifNode = arena.make<testnodes::Expr>("if");
  MessageCollector c;
  c.error(DuplicatedVariableMessage::make("x"), at(2, 5, 2, 6))
      .error(DuplicatedVariableMessage::make("x"), at(2, 5, 2, 6))
      .error(DuplicatedVariableMessage::make("x"), at(4, 1, 4, 2))
      .error(DuplicatedVariableMessage::make("y"), at(4, 1, 4, 2))
      .error(VisibleToRequiresInternal::make(), at(1, 1, 1, 4))
      .error(VisibleToRequiresInternal::make(), at(1, 1, 1, 4));
  // The cloned node is a different object with the same structure, so the second warning is a
  // repeat of the first. The third is kept although the same record and location were already
  // reported as an error: errors and warnings are deduplicated separately.
  c.warning(UnnecessaryIfExpression::make(ifNode, ifNode, false), at(4, 1, 4, 10))
      .warning(UnnecessaryIfExpression::make(ifNode->cloneAst(arena), ifNode, false), at(4, 1, 4, 10))
      .warning(DuplicatedVariableMessage::make("x"), at(2, 5, 2, 6));
  // Stops the test on a wrong count, since the next line indexes the third entry. That entry being
  // y also shows that first-report order is kept.
  ASSERT_EQ(c.errorMessages().size(), 4u);
  EXPECT_EQ(c.errorMessages()[2].message->message(), "Duplicated variable: `y`.");
  EXPECT_EQ(c.warningMessages().size(), 2u);
}

}  // namespace
}  // namespace corvane::parser
