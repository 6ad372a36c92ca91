/*
 * Feeds schema blocks to TypeRun, which parses a whole text as one type expression, and compares
 * the printed tree, the node spans or the failure with hand-written ones. A property without a
 * value is repaired with an error node and the parse goes on, while a block that can't be closed
 * ends it with a failure. Spans are half-open, [start, end), so the end is the index after the
 * last character.
 */
#include "grammar/Schemas.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar/types/TypeRun.h"
#include "parser/ErrorAstNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/TypeReferenceNode.h"

// Schema blocks after a type: properties, conditional properties, repaired values and the
// failures that stop the parse.

namespace corvane::grammar {
namespace {

using testgrammar::spanOf;
using testgrammar::TypeRun;
using testgrammar::expectTypeTrees;

// One comma may stand before "}", even in a block with no property. The two repairs differ in
// their message: a bare name gets the one with a sample property, a name with its colon the
// shorter one.
TEST(SchemasTest, PropertiesInSourceOrder) {
  expectTypeTrees({
      {"T {}", "T{}"},
      {"T { }", "T{}"},
      {"T {,}", "T{}"},
      {"T {a: 1, b: 2,}", "T{a: 1, b: 2}"},
      {"T { 'a b': 1 }", "T{\"a b\": 1}"},
      {"T {a : /* c */ 1}", "T{a: 1}"},
      {"T {format: 'yyyy-MM-dd', unit: x + 1}", "T{format: \"yyyy-MM-dd\", unit: (+ x 1)}"},
      {"T {(a: 1) if (x > 0), b: 2}", "T{(a: 1) if (> x 0), b: 2}"},
      {"T {( 'a' : 1 ) if (true)}", "T{(\"a\": 1) if true}"},
      {"T {a}", "T{a: !\"Missing Schema Property Value. i.e {unit: 'milliseconds'}.\"}"},
      {"T {unit: }", "T{unit: !\"Missing Schema Property Value\"}"},
      {"T {a, b: 2}", "T{a: !\"Missing Schema Property Value. i.e {unit: 'milliseconds'}.\", b: 2}"},
  });
}

TEST(SchemasTest, SpansOfBlocksPropertiesAndRepairs) {
  TypeRun run("T {a: 1, (b: 2) if (c), d}");
  // node() is null after a failed parse, so this must stop the test before the cast below is
  // dereferenced.
  ASSERT_TRUE(run.ok());
  const parser::SchemaNode* schema = dynamic_cast<parser::CorvTypeNode*>(run.node())->asSchema();
  ASSERT_NE(schema, nullptr);
  ASSERT_EQ(schema->properties().size(), 3u);
  EXPECT_EQ(spanOf(*schema), "[2, 26)");
  EXPECT_EQ(spanOf(*schema->properties()[0]), "[3, 7)");
  // A conditional property runs from its "(" at 9 to past the ")" of the condition at 21, not only
  // over the pair.
  EXPECT_EQ(spanOf(*schema->properties()[1]), "[9, 22)");
  EXPECT_EQ(spanOf(*schema->properties()[2]), "[24, 25)");
  EXPECT_EQ(spanOf(*schema->properties()[0]->name()), "[3, 4)");
  const parser::AstNode* missing = schema->properties()[2]->value();
  EXPECT_TRUE(missing->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  // Empty span: "d" ends at 25, where the missing ":" would have stood.
  EXPECT_EQ(spanOf(*missing), "[25, 25)");
  EXPECT_EQ(dynamic_cast<const parser::MissingTokenErrorAstNode*>(missing)->token(), ":");

  TypeRun empty("T {unit:  }");
  ASSERT_TRUE(empty.ok());
  const auto* value = dynamic_cast<parser::CorvTypeNode*>(empty.node())->asSchema()->properties()[0]->value();
  // Here the colon at 7 was read, so the repair takes the two blanks after it, 8 and 9.
  EXPECT_EQ(spanOf(*value), "[8, 10)");
}

TEST(SchemasTest, AnUnclosedBlockStopsTheParse) {
  struct Case {
    const char* text;
    FailureKind kind;
    std::uint32_t index;
    const char* expected;
  };
  // The index is where the block could no longer go on: 7 is the end of the unclosed text, 9 the
  // second comma after one was accepted, 3 the first character of a property that was given up. A
  // null `expected` leaves the expected list unchecked.
  const Case cases[] = {
      {"T {a: 1", FailureKind::Fatal, 7, "'}' for the Metadata."},
      {"T {a: 1 ,, }", FailureKind::Fatal, 9, "'}' for the Metadata."},
      {"T {1: 2}", FailureKind::Fatal, 3, "'}' for the Metadata."},
      // The condition must be parenthesised: the conditional property fails as a whole.
      {"T {(a: 1) if x > 0}", FailureKind::Fatal, 3, "'}' for the Metadata."},
      {"T {(a: 1)}", FailureKind::Fatal, 3, "'}' for the Metadata."},
      // After "(" a property name is required.
      {"T {(1: 2) if (true)}", FailureKind::Syntax, 4, nullptr},
  };
  for (const Case& c : cases) {
    TypeRun run(c.text);
    ASSERT_FALSE(run.ok()) << c.text;
    EXPECT_EQ(run.failure()->kind, c.kind) << c.text;
    EXPECT_EQ(run.failure()->position.index, c.index) << c.text;
    if (c.expected) {
      EXPECT_EQ(run.failure()->expected, std::vector<std::string>{c.expected}) << c.text;
    }
  }
}

}  // namespace
}  // namespace corvane::grammar
