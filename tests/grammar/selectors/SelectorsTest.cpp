/*
 * Parses selector chains as full expressions and checks the trees, spans and marks that result. A
 * chain nests to the left: each step takes the value before it as an operand, and one modifier
 * node wraps the finished chain, so selectorOf unwraps it before opOf can name the outermost step.
 * Tables compare printed trees where the shape is enough; other tests cast down to the nodes to
 * read spans and annotations. A missing name can still give a successful parse with an error node
 * in its place, which is why such cases stand apart from the hard failures at the end.
 */
#include "grammar/Selectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "grammar/OpIdentifier.h"
#include "parser/ErrorAstNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "support/ExpressionRun.h"

// Selector chains: dot, bracket and descendant selectors, calls in the chain and the modifiers.

namespace corvane::grammar {
namespace {

using parser::AstNode;
using testgrammar::expectFailure;
using testgrammar::expectTrees;
using testgrammar::ExpressionRun;
using testgrammar::sexpr;
using testgrammar::spanOf;
using testgrammar::TreeCase;
using testgrammar::treeOf;

// Returns the operator's address, so callers compare identity with the named operator objects. A
// null node, or one that is neither binary nor unary, gives null, which matches none of them.
const OpIdentifier* opOf(const AstNode* node) {
  if (const auto* binary = dynamic_cast<const parser::BinaryOpNode*>(node)) return &binary->opId();
  if (const auto* unary = dynamic_cast<const parser::UnaryOpNode*>(node)) return &unary->opId();
  return nullptr;
}

// The selector node inside the null-safe wrapper of `payload<selector>`.
AstNode* selectorOf(ExpressionRun& run) {
  // A value with no steps, such as plain payload, gets no wrapper and yields null.
  auto* safe = dynamic_cast<parser::NullSafeNode*>(run.node());
  return safe ? safe->selector() : nullptr;
}

TEST(SelectorsTest, DotAndDescendantFormsBuildTheirOperatorRightOperandAndMarks) {
  struct Case {
    const char* selector;  // written after "payload"
    const OpIdentifier* op;
    const char* rhs;        // "-" for a unary selector
    bool descendants;       // the operand is the descendants node of payload
    bool includeThis;       // ... carrying the include-this mark
  };
  // Different spellings may share an operator: .*@id and .@*id both give
  // MultiAttributeValueSelectorOpId, and a name in single quotes prints in double quotes.
  const Case cases[] = {
      {".name", &ValueSelectorOpId, "name", false, false},
      {".\"first name\"", &ValueSelectorOpId, "\"first name\"", false, false},
      {".ns0#name", &ValueSelectorOpId, "ns0#name", false, false},
      {".*name", &MultiValueSelectorOpId, "name", false, false},
      {". *name", &MultiValueSelectorOpId, "name", false, false},
      {".*@id", &MultiAttributeValueSelectorOpId, "id", false, false},
      {".@*id", &MultiAttributeValueSelectorOpId, "id", false, false},
      {".@id", &AttributeValueSelectorOpId, "id", false, false},
      {".@ns0#id", &AttributeValueSelectorOpId, "ns0#id", false, false},
      {".@'quoted id'", &AttributeValueSelectorOpId, "\"quoted id\"", false, false},
      {".@\"type\"", &AttributeValueSelectorOpId, "\"type\"", false, false},
      {".@", &AllAttributesSelectorOpId, "-", false, false},
      {".^encoding", &SchemaValueSelectorOpId, "encoding", false, false},
      {".^", &AllSchemaSelectorOpId, "-", false, false},
      {".#", &NamespaceSelectorOpId, "-", false, false},
      {".&name", &ObjectKeyValueSelectorOpId, "name", false, false},
      {".& name", &ObjectKeyValueSelectorOpId, "name", false, false},
      {".&ns0#name", &ObjectKeyValueSelectorOpId, "ns0#name", false, false},
      {"..name", &ValueSelectorOpId, "name", true, true},
      {"..*name", &MultiValueSelectorOpId, "name", true, true},
      {"..@id", &AttributeValueSelectorOpId, "id", true, true},
      {"..@*id", &MultiAttributeValueSelectorOpId, "id", true, true},
      {"..@", &AllAttributesSelectorOpId, "-", true, true},
      {"..#", &NamespaceSelectorOpId, "-", true, true},
      {"..^format", &SchemaValueSelectorOpId, "format", true, true},
      {"..^", &AllSchemaSelectorOpId, "-", true, true},
      {"..&name", &ObjectKeyValueSelectorOpId, "name", true, true},
      {"..[0]", &DynamicSelectorOpId, "0", true, false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("payload") + c.selector;
    ExpressionRun run(text);
    ASSERT_TRUE(run.ok()) << text;
    AstNode* selector = selectorOf(run);
    ASSERT_NE(selector, nullptr) << text;
    EXPECT_EQ(opOf(selector), c.op) << text;
    // Stays null if the selector is neither binary nor unary; the ASSERT after the branches then
    // ends the test.
    AstNode* operand = nullptr;
    if (auto* binary = dynamic_cast<parser::BinaryOpNode*>(selector)) {
      // A binary selector holds the selected value on the left and the name on the right, while a
      // unary one holds the selected value as its right operand.
      operand = binary->lhs();
      EXPECT_EQ(sexpr(binary->rhs()), c.rhs) << text;
    } else if (auto* unary = dynamic_cast<parser::UnaryOpNode*>(selector)) {
      operand = unary->rhs();
      // Catches a row that expected a name but got a unary node. The reverse fails in the branch
      // above, since no operand prints as a dash.
      EXPECT_STREQ(c.rhs, "-") << text;
    }
    ASSERT_NE(operand, nullptr) << text;
    // After two dots the step applies to a descendants node and not to payload itself:
    // payload..name is a value selector over (..self payload). The include-this mark sits on that
    // inner node, and ..[0] is the one row with two dots that lacks it.
    if (c.descendants) {
      EXPECT_EQ(opOf(operand), &DescendantsSelectorOpId) << text;
      EXPECT_EQ(operand->isAnnotatedWith<parser::DescendantsIncludeThisAnnotation>(), c.includeThis) << text;
      EXPECT_EQ(sexpr(dynamic_cast<parser::UnaryOpNode*>(operand)->rhs()), "payload") << text;
    } else {
      EXPECT_EQ(sexpr(operand), "payload") << text;
    }
    // Only the "[0]" after ".." was written in brackets; the selector node itself never carries
    // the include-this mark.
    EXPECT_EQ(selector->isAnnotatedWith<parser::BracketSelectorAnnotation>(), std::string(c.selector) == "..[0]") << text;
    EXPECT_FALSE(selector->isAnnotatedWith<parser::DescendantsIncludeThisAnnotation>()) << text;
    // The span reaches back to the selected value: payload.name gives [0, 12), not a span that
    // starts at the dot.
    EXPECT_EQ(spanOf(*selector), "[0, " + std::to_string(text.size()) + ")") << text;
  }
}

// Two dots with nothing after them are complete: the descendants node is then the selector itself,
// and it prints as .. where payload..name prints ..self. A single dot needs a name; when none
// follows, the parse still succeeds, with an error node as the right operand.
TEST(SelectorsTest, BareDescendantsAndUnfinishedDotForms) {
  expectTrees({
      {"payload..", "(safe (.. payload))"},
      {"payload.. + 1", "(+ (safe (.. payload)) 1)"},
      {"payload..&", "failed"},  // the "&" starts no child selector: ".." ends, "&" is left
      {"payload.", "(safe (. payload !\"Missing Field Name for Selector Expression.\"))"},
      {"[payload.]", "(ArrayNode (safe (. payload !\"Missing Field Name for Selector Expression.\")))"},
      // No blank after the star: the value selector records the missing name and "* name" is a
      // multiplication.
      {"payload.* name", "(* (safe (. payload !\"Missing Field Name for Selector Expression.\")) name)"},
      {"payload..name.first", "(safe (. (. (..self payload) name) first))"},
      {"payload.@ == 1", "(== (safe (.@ payload)) 1)"},
  });

  ExpressionRun bare("payload..");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(spanOf(*selectorOf(bare)), "[0, 9)");
  ExpressionRun missing("payload.");
  ASSERT_TRUE(missing.ok());
  auto* name = dynamic_cast<parser::BinaryOpNode*>(selectorOf(missing))->rhs();
  EXPECT_NE(dynamic_cast<parser::MissingKeySelector*>(name), nullptr);
  // The error node stands for text that was not written, and this mark tells it apart from a name
  // found in the source.
  EXPECT_TRUE(name->isAnnotatedWith<parser::InjectedNodeAnnotation>());
}

// A leading quote or a namespaced name gives the value selector [.], while a bare name or a number
// is an expression for the dynamic selector [], so payload['name'] and payload[name] build
// different operators. The choice is final, which is why payload['a' ++ 'b'] fails in the last
// test. After a star or an ampersand an expression may follow, as in payload[*vars.fieldName],
// whose operand is a chain with its own safe wrapper.
TEST(SelectorsTest, BracketFormsAreChosenByTheirFirstCharacterAndMarked) {
  expectTrees({
      {"payload[0]", "(safe ([] payload 0))"},
      {"payload[-1]", "(safe ([] payload -1))"},
      {"payload[a + 1]", "(safe ([] payload (+ a 1)))"},
      {"payload[name]", "(safe ([] payload name))"},
      {"payload['name']", "(safe ([.] payload \"name\"))"},
      {"payload[\"name\"]", "(safe ([.] payload \"name\"))"},
      {"payload[ 'name' ]", "(safe ([.] payload \"name\"))"},
      {"payload[ns0#name]", "(safe ([.] payload ns0#name))"},
      {"payload[]", "(safe ([.] payload !\"Missing Field Name for Selector Expression.\"))"},
      {"payload[*item]", "(safe ([.*] payload item))"},
      {"payload[*ns0#item ]", "(safe ([.*] payload ns0#item))"},
      {"payload[*(vars.fieldName)]", "(safe ([.*] payload (safe (. vars fieldName))))"},
      {"payload[*vars.fieldName]", "(safe ([.*] payload (safe (. vars fieldName))))"},
      {"payload[* vars]", "(safe ([.*] payload vars))"},
      {"payload[*@id]", "(safe ([.@*] payload id))"},
      {"payload[@id]", "(safe ([.@] payload id))"},
      {"payload[@*id]", "(safe ([.@*] payload id))"},
      {"payload[@]", "(safe ([.@] payload))"},
      {"payload[&key]", "(safe ([.&] payload key))"},
      {"payload[&vars.key]", "(safe ([.&] payload (safe (. vars key))))"},
      {"payload[0][1]", "(safe ([] ([] payload 0) 1))"},
      {"payload[\n0 // first\n]", "(safe ([] payload 0))"},
  });

  // Exactly one bracket mark on every bracket form, the unary one included.
  for (const char* text : {"payload[0]", "payload['a']", "payload[@]", "payload[?$]", "payload[*a]", "payload[&a]"}) {
    ExpressionRun run(text);
    ASSERT_TRUE(run.ok()) << text;
    // Counts the marks, because isAnnotatedWith alone would not show that a mark had been added
    // twice.
    EXPECT_EQ(selectorOf(run)->annotationsBy<parser::BracketSelectorAnnotation>().size(), 1u) << text;
  }
}

// The text after the question mark becomes the body of a FunctionNode, held as the right operand
// of the filter. Its parameters $ and $$ are supplied by the grammar, as the source declares none.
TEST(SelectorsTest, AFilterIsAFunctionOfTheElementAndItsIndex) {
  ExpressionRun run("payload[?$.age > 18]");
  ASSERT_TRUE(run.ok());
  auto* filter = dynamic_cast<parser::BinaryOpNode*>(selectorOf(run));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(&filter->opId(), &FilterSelectorOpId);
  EXPECT_TRUE(filter->isAnnotatedWith<parser::BracketSelectorAnnotation>());
  auto* function = dynamic_cast<parser::FunctionNode*>(filter->rhs());
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(sexpr(function->body()), "(> (safe (. $ age)) 18)");
  EXPECT_EQ(spanOf(*function), "[9, 19)");  // from just after "?" to the end of the condition
  const auto& parameters = function->params()->paramList();
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0]->variable()->name(), "$");
  EXPECT_EQ(parameters[1]->variable()->name(), "$$");
  // The parameter names carry the injected mark, and the default values, types, return type and
  // type parameter list are null. Code that walks function nodes has to accept those nulls.
  for (auto* parameter : parameters) {
    EXPECT_TRUE(parameter->variable()->isAnnotatedWith<parser::InjectedNodeAnnotation>());
    EXPECT_EQ(parameter->defaultValue(), nullptr);
    EXPECT_EQ(parameter->wtype(), nullptr);
  }
  EXPECT_EQ(function->returnType(), nullptr);
  EXPECT_EQ(function->typeParameterList(), nullptr);

  // The condition is the or-level of the ladder; an empty one is an error node.
  ExpressionRun both("items[?$$ < 2 or $.a]");
  ASSERT_TRUE(both.ok());
  auto* bothFunction = dynamic_cast<parser::FunctionNode*>(dynamic_cast<parser::BinaryOpNode*>(selectorOf(both))->rhs());
  EXPECT_EQ(sexpr(bothFunction->body()), "(or (< $$ 2) (safe (. $ a)))");
  ExpressionRun empty("payload[?]");
  // With the closing bracket present an empty filter still parses: the function is built as usual
  // and the error node becomes its body. Without the bracket, payload[? is a Fatal failure in the
  // last test.
  ASSERT_TRUE(empty.ok());
  auto* emptyFunction = dynamic_cast<parser::FunctionNode*>(dynamic_cast<parser::BinaryOpNode*>(selectorOf(empty))->rhs());
  EXPECT_EQ(sexpr(emptyFunction->body()), "!\"Missing filter selector expression.\"");
}

// One wrapper covers the whole chain: safe when no modifier is written, unsafe for an exclamation
// mark, exists for a question mark. Blanks, line breaks and comments may come before a step but
// not before a modifier. A modifier needs a step, and a first call does not count as one: f(1)!
// fails while f(1)(2)! is accepted. In a.b!=1 the mark belongs to the comparison and the chain is
// safe; in a.b!!=1 the first mark is the modifier and the second starts the comparison.
TEST(SelectorsTest, EveryChainEndsInOneModifierTouchingItsLastStep) {
  expectTrees({
      {"payload", "payload"},
      {"payload.a", "(safe (. payload a))"},
      {"payload.a!", "(unsafe (. payload a))"},
      {"payload.a?", "(exists (. payload a))"},
      {"payload.a.b.c", "(safe (. (. (. payload a) b) c))"},
      {"payload.items[0].name!", "(unsafe (. ([] (. payload items) 0) name))"},
      {"payload .a", "(safe (. payload a))"},
      {"payload\n.a\n[0]", "(safe ([] (. payload a) 0))"},
      {"payload /* c */ .a", "(safe (. payload a))"},
      {"payload.a + 1", "(+ (safe (. payload a)) 1)"},
      {"payload.a != 1", "(!= (safe (. payload a)) 1)"},
      {"payload.handler(1)", "(safe (call (. payload handler) 1))"},
      {"vars.config.handler(1)(2)", "(safe (call (call (. (. vars config) handler) 1) 2))"},
      {"f(1)(2)!", "(unsafe (call (call f 1) 2))"},
      {"f(1).a?", "(exists (. (call f 1) a))"},
      {"{a: 1}.a", "(safe (. (obj (: a 1)) a))"},
      {"[1, 2][0]", "(safe ([] (ArrayNode 1 2) 0))"},
      {"\"text\".@", "(safe (.@ \"text\"))"},
      // The modifier must touch the last step; otherwise the character is left to the enclosing
      // rules, which take no "?" or "!" here.
      {"payload.a ?", "failed"},
      {"payload.a !", "failed"},
      {"payload!", "failed"},
      {"payload?", "failed"},
      {"f(1)!", "failed"},
      {"payload.a?.b", "failed"},
      // "!=" directly after a chain is the comparison.
      {"payload.a!= 1", "(!= (safe (. payload a)) 1)"},
      {"a.b!=1", "(!= (safe (. a b)) 1)"},
      {"a.b!!=1", "(!= (unsafe (. a b)) 1)"},
  });
}

TEST(SelectorsTest, SpansRunFromTheWrittenValueToTheEndOfEachStep) {
  ExpressionRun run("payload.items[0].name!");
  ASSERT_TRUE(run.ok());
  auto* unsafe = dynamic_cast<parser::NullUnSafeNode*>(run.node());
  ASSERT_NE(unsafe, nullptr);
  EXPECT_EQ(spanOf(*unsafe), "[0, 22)");
  // The three steps all start at 0, where payload is written, and differ in their ends: 13 after
  // items, 16 after the closing bracket, 21 after name. The modifier node adds its own character
  // and ends at 22.
  auto* name = dynamic_cast<parser::BinaryOpNode*>(unsafe->selector());
  EXPECT_EQ(spanOf(*name), "[0, 21)");
  auto* index = dynamic_cast<parser::BinaryOpNode*>(name->lhs());
  EXPECT_EQ(spanOf(*index), "[0, 16)");
  EXPECT_TRUE(index->isAnnotatedWith<parser::BracketSelectorAnnotation>());
  auto* items = dynamic_cast<parser::BinaryOpNode*>(index->lhs());
  EXPECT_EQ(spanOf(*items), "[0, 13)");
  EXPECT_EQ(spanOf(*items->rhs()), "[8, 13)");

  ExpressionRun safe("payload.a");
  ASSERT_TRUE(safe.ok());
  // With no modifier written the safe wrapper adds no text, so it shares the span of its step, [0,
  // 9) here.
  EXPECT_EQ(spanOf(*safe.node()), spanOf(*selectorOf(safe)));

  // The parentheses around the selected value are not part of the selection.
  ExpressionRun enclosed("(a).b");
  ASSERT_TRUE(enclosed.ok());
  // The span starts at index 1, the selected name, and runs to the end of the step, so it leaves
  // out the opening parenthesis but still contains the closing one.
  EXPECT_EQ(spanOf(*selectorOf(enclosed)), "[1, 5)");

  ExpressionRun ns("payload.#");
  ASSERT_TRUE(ns.ok());
  EXPECT_EQ(spanOf(*selectorOf(ns)), "[0, 9)");
}

// Positions count from 0 and may be the end of the text: payload[ has eight characters and fails
// at 8. In payload[0 1] the position is 9, the blank right after the 0, and not 10, where the
// second number stands. An at sign may stand alone as a selector, but once a star is next to it,
// on either side, a name has to follow.
TEST(SelectorsTest, HardFailuresOfSelectors) {
  struct Case {
    const char* text;
    FailureKind kind;
    std::uint32_t position;
    const char* expected;  // the only expected item of a hard failure; one of them otherwise
  };
  const Case cases[] = {
      {"payload[0", FailureKind::Fatal, 9, "']' for the selector expression."},
      {"payload[0 1]", FailureKind::Fatal, 9, "']' for the selector expression."},
      {"payload['a' ++ 'b']", FailureKind::Fatal, 11, "']' for the selector expression."},
      {"payload[?$ 1]", FailureKind::Fatal, 10, "']' for the selector expression."},
      {"payload[", FailureKind::Fatal, 8, "']' for the selector expression."},
      {"payload[?", FailureKind::Fatal, 9, "']' for the selector expression."},
      // The condition starts right after "?".
      {"payload[? $]", FailureKind::Fatal, 9, "']' for the selector expression."},
      {"payload.&", FailureKind::Syntax, 9, "FieldName"},
      {"payload.@*", FailureKind::Syntax, 10, "`Valid Field Name`"},
      {"payload.*@", FailureKind::Syntax, 10, "`Valid Field Name`"},
      {"payload[*@]", FailureKind::Syntax, 10, "`Valid Field Name`"},
  };
  for (const Case& c : cases) expectFailure(c.text, c.kind, c.position, c.expected);

}

}  // namespace
}  // namespace corvane::grammar
