/*
 * Checks the placeholders for missing selectors, parameters, URIs and schemas, which are at once
 * error nodes and nodes of the ordinary kind they replace. As error nodes they give a diagnostic;
 * in comparisons they behave as the ordinary node; copied, they remain placeholders.
 */
#include "parser/ExpressionErrorNodes.h"

#include <gtest/gtest.h>

#include "parser/ast/structure/StringNode.h"

namespace corvane::parser {
namespace {

// The test framework builds a new fixture for each test, so nodes live in their own arena until
// that test is over.
class ExpressionErrorNodesTest : public ::testing::Test {
 protected:
  core::Arena arena;
};

// Each row is read through the error node interface alone. For the URI the kind is "InvalidUri",
// while its text and literal are both the placeholder address "invalidUri".
TEST_F(ExpressionErrorNodesTest, Diagnostics) {
  struct Row {
    ErrorAstNode* node;
    const char* kind;
    const char* text;
    const char* literal;
  } rows[] = {
      {arena.make<MissingKeySelector>(arena, "Missing Field Name for Selector Expression."), "MissingKeySelector",
       "Missing Field Name for Selector Expression.", "Missing Field Name for Selector Expression."},
      {arena.make<MissingFunctionParameter>(arena), "MissingFunctionParameter",
       "Missing function parameter e.g name: String", "Missing function parameter e.g name: String"},
      {arena.make<MissingUri>(), "InvalidUri", "invalidUri", "invalidUri"},
      {arena.make<MissingSchemaNode>(), "MissingSchema", "Missing Schema", "Missing Schema"},
  };
  for (const Row& row : rows) {
    MessageRef first = row.node->message();
    EXPECT_EQ(first->kind(), row.kind);
    EXPECT_EQ(first->message(), row.text);
    EXPECT_EQ(&first->category(), &ParsingPhaseCategory::instance());
    EXPECT_EQ(row.node->literalValue(), row.literal);
    EXPECT_NE(first.get(), row.node->message().get());  // a new diagnostic on every call
  }
}

TEST_F(ExpressionErrorNodesTest, PlaceholdersCompareAsTheirBaseClass) {
  auto* key = arena.make<MissingKeySelector>(arena, "one text");
  auto* otherKey = arena.make<MissingKeySelector>(arena, "another text");
  auto* plainName = arena.make<NameNode>(arena.make<StringNode>(""));
  // The message text takes no part in this equality, unlike for the plain missing expression
  // nodes, where it decides.
  EXPECT_TRUE(key->equals(*otherKey));
  EXPECT_TRUE(key->equals(*plainName));
  EXPECT_TRUE(plainName->equals(*key));
  // Equal nodes must have equal hash codes, or hashed containers would treat them as different.
  EXPECT_EQ(key->hashCode(), plainName->hashCode());
  EXPECT_TRUE(key->children().empty());  // the inner name is not a child

  auto* parameter = arena.make<MissingFunctionParameter>(arena);
  auto* plainParameter = arena.make<FunctionParameter>(NameIdentifier::INSERTED_FAKE_VARIABLE(arena));
  EXPECT_TRUE(parameter->equals(*plainParameter));
  EXPECT_TRUE(plainParameter->equals(*parameter));
  // An ASSERT, because the next line reads the first child and would be out of range without one.
  ASSERT_EQ(parameter->children().size(), 1u);
  EXPECT_EQ(static_cast<NameIdentifier*>(parameter->children()[0])->name(), "inserted_Corv_Fake_Variable_______");

  auto* uri = arena.make<MissingUri>();
  auto* plainUri = arena.make<UriNode>("invalidUri");
  EXPECT_TRUE(uri->equals(*plainUri));
  EXPECT_TRUE(plainUri->equals(*uri));
  EXPECT_EQ(uri->toString(), "UriNode(invalidUri,List())");

  auto* schema = arena.make<MissingSchemaNode>();
  EXPECT_TRUE(schema->equals(*arena.make<SchemaNode>(std::vector<SchemaPropertyNode*>{})));
  EXPECT_TRUE(schema->children().empty());
}

// A copy builds its own inner nodes: the child is another object but equal to the first, so a
// change to one tree does not reach the other.
TEST_F(ExpressionErrorNodesTest, CopiesArePlaceholdersBuiltAnew) {
  auto* parameter = arena.make<MissingFunctionParameter>(arena);
  auto* copy = parameter->cloneAst(arena);
  ASSERT_NE(dynamic_cast<MissingFunctionParameter*>(copy), nullptr);
  EXPECT_NE(copy->children()[0], parameter->children()[0]);
  EXPECT_TRUE(copy->children()[0]->equals(*parameter->children()[0]));

  auto* key = arena.make<MissingKeySelector>(arena, "text");
  // The annotation is set only to show that the copy does not take it over, although it keeps the
  // error text.
  key->setAnnotations({arena.make<AnnotationNode>(arena.make<NameIdentifier>("a"), nullptr)});
  auto* keyCopy = dynamic_cast<MissingKeySelector*>(key->cloneAst(arena));
  ASSERT_NE(keyCopy, nullptr);
  EXPECT_EQ(keyCopy->errorMessage(), "text");
  EXPECT_NE(keyCopy->keyName(), key->keyName());
  EXPECT_TRUE(keyCopy->codeAnnotations().empty());  // built from its text alone

  EXPECT_NE(dynamic_cast<MissingUri*>(arena.make<MissingUri>()->cloneAst(arena)), nullptr);
  EXPECT_NE(dynamic_cast<MissingSchemaNode*>(arena.make<MissingSchemaNode>()->cloneAst(arena)), nullptr);
}

}  // namespace
}  // namespace corvane::parser
