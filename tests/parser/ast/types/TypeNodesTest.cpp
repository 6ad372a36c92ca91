/*
 * Checks copying, changing in place and equality for the nodes that describe types. The copy test
 * builds one deep tree with sample(), clones it and walks both trees in step, which shows what a
 * copy shares with its original and what it owns. The other tests use small nodes to show which
 * parts count in equals and which appear among the children. Setters change the node they are
 * called on, so a test that needs the earlier state clones it first.
 */
#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/HeaderTypeNodes.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/UnionTypeNode.h"

namespace corvane::parser {
namespace {

using testnodes::preorder;
using testnodes::spanAt;

class TypeNodesTest : public ::testing::Test {
 protected:
  // (a: {| user @(id: Number): String {k: 1} |}, b?: Array<String>) -> ("x" | Boolean & T)
  // Every node located, commented and annotated.
  FunctionTypeNode* sample() {
    auto* id = b.make<NameValueTypeNode>(b.make<NameTypeNode>(std::optional<std::string>("id")), b.ref("Number"));
    // Kept in the fixture so that the copy test can compare the key's two schemas without
    // searching the tree for it.
    key = b.make<KeyTypeNode>(b.make<NameTypeNode>(std::optional<std::string>("user")), CorvTypeNodes{id},
                              AnnotationNodes{b.annotation("Ann")}, b.schema("keySchema"), b.schema("keyTypeSchema"));
    auto* member = b.make<KeyValueTypeNode>(key, b.ref("String"), false, true);
    auto* object = b.make<ObjectTypeNode>(CorvTypeNodes{member}, b.schema("objectSchema"), nullptr, true, false);
    auto* array = b.make<TypeReferenceNode>(b.name("Array"), CorvTypeNodes{b.ref("String")});
    auto* ret =
        b.make<UnionTypeNode>(CorvTypeNodes{b.make<LiteralTypeNode>(b.expr("\"x\"")),
                                            b.make<IntersectionTypeNode>(CorvTypeNodes{b.ref("Boolean"), b.ref("T")})});
    auto* fn = b.make<FunctionTypeNode>(
        std::vector<FunctionParameterTypeNode*>{b.make<FunctionParameterTypeNode>(b.name("a"), object),
                                                b.make<FunctionParameterTypeNode>(b.name("b"), array, true)},
        ret, nullptr, b.schema("fnTypeSchema"));
    // Numbers the nodes in preorder: node 5 gets the span 5 to 6 and a comment with the text "5".
    // As no two numbered nodes carry the same marks, a copy that mixed up two of them would be
    // noticed.
    int i = 0;
    for (const AstNode* n : preorder(fn)) {
      // The walk hands out const pointers, but the builder made these nodes as mutable objects, so
      // casting the const away is valid.
      auto* node = const_cast<AstNode*>(n);
      node->_location(spanAt(i, i + 1));
      node->annotate(b.make<InjectedNodeAnnotation>());
      node->addComment(b.make<CommentNode>(std::to_string(i), CommentType::LineComment));
      ++i;
    }
    return fn;
  }

  testnodes::NodeBuilder b;
  // Null until sample() has run, and replaced by each further call; a test that calls it again has
  // to save the earlier key first.
  KeyTypeNode* key = nullptr;
};

TEST_F(TypeNodesTest, CopiesOfTypeTreesAreEqualAndIndependentExceptTheKeySchemas) {
  FunctionTypeNode* original = sample();
  KeyTypeNode* originalKey = key;
  FunctionTypeNode* copy = cloneAst(original, b.arena);

  std::vector<const AstNode*> from = preorder(original);
  std::vector<const AstNode*> to = preorder(copy);
  // Stops the test if the sizes differ, because the loop below uses one index for both lists.
  ASSERT_EQ(from.size(), to.size());
  EXPECT_TRUE(copy->equals(*original));
  EXPECT_EQ(copy->hashCode(), original->hashCode());
  EXPECT_EQ(copy->toString(), original->toString());
  for (std::size_t i = 0; i < from.size(); ++i) {
    // Every node met by the walk must be a new object. The key's schemas are shared with the copy
    // and would fail here, so the walk does not reach them, and sample() gives them no span or
    // comment either.
    ASSERT_NE(from[i], to[i]) << i;
    EXPECT_EQ(typeid(*from[i]), typeid(*to[i])) << i;
    // Compares pointers: the copy refers to the same location object as the original.
    EXPECT_EQ(from[i]->_location().get(), to[i]->_location().get()) << i;
    EXPECT_EQ(from[i]->_annotations(), to[i]->_annotations()) << i;
    EXPECT_EQ(from[i]->comments(), to[i]->comments()) << i;
  }

  // The key's schemas are shared with the copy; every other schema is copied.
  auto* copiedKey = static_cast<KeyTypeNode*>(
      static_cast<KeyValueTypeNode*>(static_cast<ObjectTypeNode*>(copy->args()[0]->valueType())->properties()[0])
          ->key());
  EXPECT_EQ(copiedKey->asSchema(), originalKey->asSchema());
  EXPECT_EQ(copiedKey->asTypeSchema(), originalKey->asTypeSchema());
  auto* copiedObject = static_cast<ObjectTypeNode*>(copy->args()[0]->valueType());
  auto* originalObject = static_cast<ObjectTypeNode*>(original->args()[0]->valueType());
  // A different object with equal content, unlike the key's schemas above, where the pointers
  // themselves are equal.
  EXPECT_NE(copiedObject->asSchema(), originalObject->asSchema());
  EXPECT_TRUE(copiedObject->asSchema()->equals(*originalObject->asSchema()));
  EXPECT_NE(copy->asTypeSchema(), original->asTypeSchema());

  // Changes to the copy stay in the copy (replacing a shared key schema too).
  SchemaNode* keySchema = originalKey->asSchema();
  copy->withSchema(b.schema("new"));
  copiedObject->setAnnotations({b.annotation("X")});
  // This changes which schema the copied key points to and leaves the shared schema node alone, so
  // the original key still answers with the old one.
  copiedKey->withSchema(b.schema("other"));
  // sample() passes null as the function's schema and sets only its type schema, so null is the
  // unchanged state.
  EXPECT_EQ(original->asSchema(), nullptr);
  EXPECT_TRUE(originalObject->codeAnnotations().empty());
  EXPECT_EQ(originalKey->asSchema(), keySchema);
  EXPECT_FALSE(copy->equals(*original));
}

TEST_F(TypeNodesTest, SchemasAndTypeArgumentsChangeInPlace) {
  TypeReferenceNode* ref = b.ref("String");
  // Cloned before any change: ref is edited in place below, and this copy keeps the state to
  // compare with.
  TypeReferenceNode* before = cloneAst(ref, b.arena);
  SchemaNode* first = b.schema("first");
  SchemaNode* second = b.schema("second");
  EXPECT_EQ(ref->withSchema(first), ref);
  EXPECT_EQ(ref->withSchema(second), ref);
  EXPECT_EQ(ref->asSchema(), second);
  // The second schema has replaced the first, so only one is left among the children, after the
  // variable.
  EXPECT_EQ(ref->children(), (AstNodes{ref->variable(), second}));
  EXPECT_FALSE(ref->equals(*before));

  // Absent type arguments differ from an empty list; a copy keeps the difference.
  auto* absent = b.ref("Array");
  auto* empty = b.make<TypeReferenceNode>(b.name("Array"), CorvTypeNodes{});
  EXPECT_FALSE(absent->equals(*empty));
  EXPECT_TRUE(cloneAst(empty, b.arena)->typeArguments().has_value());
  absent->typeArguments(CorvTypeNodes{b.ref("Any")});
  // The two children are the variable and the single type argument that was just set.
  EXPECT_EQ(absent->children().size(), 2u);

  // A name holds no schema: withSchema leaves it as it was; its type schema is kept.
  auto* name = b.make<NameTypeNode>(std::optional<std::string>("a"));
  auto* unchanged = cloneAst(name, b.arena);
  EXPECT_EQ(name->withSchema(first), name);
  EXPECT_EQ(name->asSchema(), nullptr);
  EXPECT_TRUE(name->equals(*unchanged));
  EXPECT_EQ(name->withTypeSchema(first), name);
  EXPECT_EQ(name->asTypeSchema(), first);
  EXPECT_FALSE(name->equals(*unchanged));
  // The type schema counts in equality, as the check above shows, but is not listed as a child, so
  // a walk over the children misses it.
  EXPECT_TRUE(name->children().empty());

  // Every type node answers the schema questions.
  EXPECT_EQ(b.make<DynamicReturnTypeNode>()->asSchema(), nullptr);
  EXPECT_EQ(b.make<NativeTypeNode>("Foo", first)->asSchema(), first);
  EXPECT_EQ(b.make<KeyValueTypeNode>(b.ref("k"), b.ref("v"))->asTypeSchema(), nullptr);
}

TEST_F(TypeNodesTest, RecordEqualityAcrossKinds) {
  // Each call makes new A and B nodes, so the two sides share no object and differ only in their
  // kind or in the order of their members.
  auto members = [&] { return CorvTypeNodes{b.ref("A"), b.ref("B")}; };
  EXPECT_FALSE(b.make<UnionTypeNode>(members())->equals(*b.make<IntersectionTypeNode>(members())));
  // Order counts: a union of A and B is not equal to a union of B and A, although both have the
  // same members.
  EXPECT_FALSE(b.make<UnionTypeNode>(members())->equals(*b.make<UnionTypeNode>(CorvTypeNodes{b.ref("B"), b.ref("A")})));
  EXPECT_FALSE(b.ref("T")->equals(*b.make<TypeSelectorNode>(b.nameNode("T"), b.ref("T"))));
  // Both lists are empty, so nothing but the kind of node can tell them apart.
  EXPECT_FALSE(b.make<TypeParametersListNode>(std::vector<TypeParameterNode*>{})
                   ->equals(*b.make<TypeParametersApplicationListNode>(CorvTypeNodes{})));
  EXPECT_FALSE(b.make<ObjectTypeNode>(CorvTypeNodes{}, nullptr, nullptr, true, false)
                   ->equals(*b.make<ObjectTypeNode>(CorvTypeNodes{}, nullptr, nullptr, false, true)));
  EXPECT_FALSE(b.make<FunctionParameterTypeNode>(b.name("a"), b.ref("S"), true)
                   ->equals(*b.make<FunctionParameterTypeNode>(b.name("a"), b.ref("S"), false)));
  // A parameter with no bound is not equal to one bound to Any; the missing bound is not filled in
  // for the comparison.
  EXPECT_FALSE(b.make<TypeParameterNode>(b.name("T"))->equals(*b.make<TypeParameterNode>(b.name("T"), b.ref("Any"))));
  EXPECT_FALSE(b.make<NameTypeNode>(std::optional<std::string>("a"), b.ns("ns1"))
                   ->equals(*b.make<NameTypeNode>(std::optional<std::string>("a"), b.ns("ns2"))));
  EXPECT_TRUE(b.make<DynamicReturnTypeNode>()->equals(*b.make<DynamicReturnTypeNode>()));
  EXPECT_EQ(b.make<DynamicReturnTypeNode>()->hashCode(), b.make<DynamicReturnTypeNode>()->hashCode());
  TypeReferenceNode* located = b.ref("String");
  // Only one side gets a location and a comment. Neither may affect equals or hashCode, so that
  // the same type written in two places still counts as equal.
  located->_location(spanAt(4, 10));
  located->addComment(b.make<CommentNode>("c", CommentType::LineComment));
  EXPECT_TRUE(located->equals(*b.ref("String")));
  EXPECT_EQ(located->hashCode(), b.ref("String")->hashCode());
}

}  // namespace
}  // namespace corvane::parser
