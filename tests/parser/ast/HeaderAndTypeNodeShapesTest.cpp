// Children order, text form, copies and in-place replacement of every header, directive, module
// and type node class, from one table.
#include <gtest/gtest.h>

#include <algorithm>

#include "parser/ast/HeaderTypeNodes.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/ErrorDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/UnionTypeNode.h"

namespace corvane::parser {
namespace {

using testnodes::TestNode;

// Runs the same checks on a table of parser nodes, where a row pairs a built node with the exact
// child pointers it must return. shapes() builds the rows through the fixture's builder, and the
// test then compares children and text, deep-clones the node and tries to replace its children one
// at a time. Children are compared by pointer, so a row keeps hold of the very nodes it passed to
// the constructor. Several nodes sit in more than one row, which works only because updates are
// applied to clones and never to a row's own node.
struct Shape {
  std::string what;
  AstNode* node;
  AstNodes children;          // expected, in order
  AstNodes replaceable = {};  // the children that update replaces; update ignores the others
  // Empty means the text is not compared at all, so a row cannot use this field to require an
  // empty text form.
  std::string text = {};      // expected text form, when given
  // True for a node that equals only itself: its clone must then compare unequal, and the hash
  // codes are not compared.
  bool identityEquality = false;
};

class HeaderAndTypeNodeShapesTest : public ::testing::Test {
 protected:
  std::vector<Shape> shapes();
  // Must outlive shapes(): the rows hold raw pointers to nodes made through it, and the test puts
  // its clones in the same arena.
  testnodes::NodeBuilder b;
};

std::vector<Shape> HeaderAndTypeNodeShapesTest::shapes() {
  std::vector<Shape> rows;
  // Both annotations are children of many rows below. A change made in place to either would show
  // up in every row that lists it.
  auto* ann1 = b.annotation("A");
  auto* ann2 = b.annotation("B");

  // ---- Type nodes
  {
    auto* n = b.name("String");
    rows.push_back(
        {"bare reference", b.make<TypeReferenceNode>(n), {n}, {}, "TypeReferenceNode(String,None,None,None,List())"});
  }
  {
    auto* n = b.name("Array");
    auto* arg = b.ref("Number");
    auto* s = b.schema("s");
    auto* ts = b.schema("ts");
    // With all optional parts present, the order is name, type arguments, schema, type schema,
    // annotations. The constructor takes its arguments in that order too, which is not so for
    // every node below.
    rows.push_back({"reference with everything",
                    b.make<TypeReferenceNode>(n, CorvTypeNodes{arg}, s, ts, AnnotationNodes{ann1}),
                    {n, arg, s, ts, ann1}});
  }
  {
    auto* n = b.name("Array");
    // An argument list that is given but empty prints as Some(List()), while the bare reference
    // above prints None. Both nodes have just the name as a child, so only the text tells the two
    // states apart.
    rows.push_back({"reference with empty arguments",
                    b.make<TypeReferenceNode>(n, CorvTypeNodes{}),
                    {n},
                    {},
                    "TypeReferenceNode(Array,Some(List()),None,None,List())"});
  }
  {
    auto* key = b.nameNode("key");
    auto* base = b.ref("T");
    auto* s = b.schema();
    rows.push_back({"type selector", b.make<TypeSelectorNode>(key, base, s), {key, base, s}});
  }
  {
    auto* m1 = b.ref("A");
    auto* m2 = b.ref("B");
    auto* ts = b.schema();
    // The null schema leaves no gap in the children: ts follows m2 directly, at index 2. Code that
    // walks children by position therefore can't assume a fixed index for an optional part.
    rows.push_back({"union",
                    b.make<UnionTypeNode>(CorvTypeNodes{m1, m2}, nullptr, ts, AnnotationNodes{ann2}),
                    {m1, m2, ts, ann2}});
  }
  {
    auto* m1 = b.ref("A");
    rows.push_back({"intersection", b.make<IntersectionTypeNode>(CorvTypeNodes{m1}), {m1}});
  }
  {
    auto* v = b.expr("\"x\"");
    auto* s = b.schema();
    rows.push_back({"literal type", b.make<LiteralTypeNode>(v, s), {v, s}});
  }
  {
    auto* s = b.schema();
    rows.push_back({"native type with schema", b.make<NativeTypeNode>("Foo", s), {s}});
    rows.push_back({"native type", b.make<NativeTypeNode>("Foo"), {}, {}, "NativeTypeNode(Foo,None)"});
  }
  {
    auto* member = b.make<KeyValueTypeNode>(b.ref("k"), b.ref("String"));
    auto* s = b.schema();
    auto* ts = b.schema();
    // The two booleans are plain values and add no children. The empty object type below shows
    // that both default to false and are printed between the type schema and the annotations.
    rows.push_back({"object type",
                    b.make<ObjectTypeNode>(CorvTypeNodes{member}, s, ts, true, false, AnnotationNodes{ann1}),
                    {member, s, ts, ann1}});
    rows.push_back({"empty object type",
                    b.make<ObjectTypeNode>(CorvTypeNodes{}),
                    {},
                    {},
                    "ObjectTypeNode(List(),None,None,false,false,List())"});
  }
  {
    auto* key = b.ref("k");
    auto* value = b.ref("String");
    rows.push_back({"object member",
                    b.make<KeyValueTypeNode>(key, value, true, true),
                    {key, value},
                    {},
                    "KeyValueTypeNode(TypeReferenceNode(k,None,None,None,List()),"
                    "TypeReferenceNode(String,None,None,None,List()),true,true)"});
  }
  {
    auto* name = b.make<NameTypeNode>(std::optional<std::string>("lang"));
    auto* value = b.ref("String");
    rows.push_back({"attribute", b.make<NameValueTypeNode>(name, value, true), {name, value}});
  }
  {
    auto* name = b.make<NameTypeNode>(std::optional<std::string>("user"));
    auto* attr = b.make<NameValueTypeNode>(b.make<NameTypeNode>(std::optional<std::string>("id")), b.ref("Number"));
    // Only direct children are listed. The name node inside attr belongs to attr and does not
    // appear here, and the two schemas passed last are left out as well.
    rows.push_back({"key type (schemas are not children)",
                    b.make<KeyTypeNode>(name, CorvTypeNodes{attr}, AnnotationNodes{ann1}, b.schema(), b.schema()),
                    {name, attr, ann1}});
  }
  {
    auto* ns = b.ns("ns");
    // The name itself is an optional string, not a node, so the first child is the namespace. The
    // row after this one passes nullopt, which prints as None.
    rows.push_back({"name type (type schema is not a child)",
                    b.make<NameTypeNode>(std::optional<std::string>("a"), ns, b.schema(), AnnotationNodes{ann2}),
                    {ns, ann2}});
    rows.push_back({"any name", b.make<NameTypeNode>(std::nullopt), {}, {}, "NameTypeNode(None,None,None,List())"});
  }
  {
    auto* p1 = b.make<FunctionParameterTypeNode>(b.name("a"), b.ref("String"));
    auto* ret = b.ref("Boolean");
    auto* s = b.schema();
    auto* ts = b.schema();
    rows.push_back(
        {"function type",
         b.make<FunctionTypeNode>(std::vector<FunctionParameterTypeNode*>{p1}, ret, s, ts, AnnotationNodes{ann1}),
         {p1, ret, s, ts, ann1}});
  }
  {
    auto* n = b.name("b");
    auto* t = b.ref("Number");
    rows.push_back({"named parameter", b.make<FunctionParameterTypeNode>(n, t, true), {n, t}});
    auto* bare = b.ref("String");
    // Without a name the type moves up to index 0, whereas in the named parameter above it is at
    // index 1.
    rows.push_back({"bare parameter",
                    b.make<FunctionParameterTypeNode>(nullptr, bare),
                    {bare},
                    {},
                    "FunctionParameterTypeNode(None,TypeReferenceNode(String,None,None,None,List()),false)"});
  }
  rows.push_back({"dynamic return type", b.make<DynamicReturnTypeNode>(), {}, {}, "DynamicReturnTypeNode()"});
  {
    auto* n = b.name("T");
    auto* bound = b.ref("Base");
    auto* param = b.make<TypeParameterNode>(n, bound);
    rows.push_back({"bounded type parameter", param, {n, bound}});
    rows.push_back(
        {"type parameter list", b.make<TypeParametersListNode>(std::vector<TypeParameterNode*>{param}), {param}});
    auto* arg = b.ref("String");
    rows.push_back({"type argument list", b.make<TypeParametersApplicationListNode>(CorvTypeNodes{arg}), {arg}});
  }

  // ---- Header and directives
  {
    auto* major = b.make<VersionMajor>("2");
    auto* minor = b.make<VersionMinor>("0");
    auto* version = b.make<VersionDirective>(major, minor, AnnotationNodes{ann1, ann2});
    rows.push_back({"version directive", version, {major, minor, ann1, ann2}});
    rows.push_back({"version number", major, {}, {}, "VersionMajor(2)"});
    auto* output = b.make<OutputDirective>(nullptr, b.make<ContentType>("application/json"), std::nullopt, nullptr);
    // The same output directive is a child of both the header and the module in the next row; the
    // header also holds the version directive from the first row of this block.
    rows.push_back({"header", b.make<HeaderNode>(DirectiveNodes{version, output}), {version, output}});
    rows.push_back(
        {"module (the name is no child)", b.make<ModuleNode>(b.name("a::b"), DirectiveNodes{output}), {output}});
  }
  {
    auto* mime = b.make<ContentType>("application/csv");
    auto* n = b.name("payload");
    auto* o1 = b.make<DirectiveOption>(b.make<DirectiveOptionName>("header"), b.expr("true"));
    auto* o2 = b.make<DirectiveOption>(b.make<DirectiveOptionName>("separator"), b.expr("';'"));
    auto* t = b.ref("Object");
    // Child order differs from constructor order here: the name is passed first, but the media
    // type comes before it in the children. The next row has no media type and shows the
    // data-format id after the name, so the full order is media type, name, id, options, type,
    // annotations.
    rows.push_back({"input with media type, options and type",
                    b.make<InputDirective>(n, nullptr, mime, DirectiveOptions{o1, o2}, t, AnnotationNodes{ann1}),
                    {mime, n, o1, o2, t, ann1}});
    auto* n2 = b.name("in");
    auto* id = b.make<DataFormatId>("json");
    rows.push_back(
        {"input with data-format id", b.make<InputDirective>(n2, id, nullptr, std::nullopt, nullptr), {n2, id}});
    auto* mime2 = b.make<ContentType>("application/csv");
    auto* id2 = b.make<DataFormatId>("octet-stream");
    // Reuses o1 and t from the input row. The closing empty string equals the default, so no text
    // is compared.
    rows.push_back({"output with both formats",
                    b.make<OutputDirective>(id2, mime2, DirectiveOptions{o1}, t, AnnotationNodes{ann2}),
                    {mime2, id2, o1, t, ann2},
                    {},
                    ""});
  }
  {
    auto* name = b.make<DirectiveOptionName>("header");
    auto* value = b.expr("true");
    rows.push_back({"option",
                    b.make<DirectiveOption>(name, value),
                    {name, value},
                    {},
                    "DirectiveOption(DirectiveOptionName(header),TestNode(true,List(),None))"});
    rows.push_back({"option name", name, {}});
  }
  {
    auto* e1 = b.make<MissingVersionMajor>();
    auto* e2 = b.make<MissingTokenErrorAstNode>("Missing version separator i.e. %cv 2.0", ".");
    // The empty string is needed only to reach the last field, which marks this node as equal to
    // itself alone. A clone of it must be unequal even though its children have the same types.
    rows.push_back({"error directive",
                    b.make<ErrorDirectiveNode>(AstNodes{e1, e2}, AnnotationNodes{ann1}),
                    {e1, e2, ann1},
                    {},
                    "",
                    true});
  }
  {
    auto* moduleName = b.name("cv::core::Strings");
    auto* alias = b.name("S");
    auto* module = b.make<ImportedElement>(moduleName, alias);
    rows.push_back({"imported element with alias", module, {moduleName, alias}});
    auto* element = b.make<ImportedElement>(b.name("charCode"));
    auto* elements = b.make<ImportedElements>(std::vector<ImportedElement*>{element});
    rows.push_back({"imported elements", elements, {element}});
    rows.push_back(
        {"import", b.make<ImportDirective>(module, elements, AnnotationNodes{ann2}), {module, elements, ann2}});
  }
  {
    auto* prefix = b.name("ns0");
    auto* uri = b.uri("http://example.com");
    auto* scope = b.publicScope();
    rows.push_back({"namespace (scope last)",
                    b.make<NamespaceDirective>(prefix, uri, AnnotationNodes{ann1, ann2}, scope),
                    {prefix, uri, ann1, ann2, scope}});
  }
  {
    auto* pn = b.name("privileges");
    auto* pt = b.ref("Array");
    auto* dv = b.expr("[]");
    auto* param = b.make<AnnotationParameterNode>(pn, pt, dv);
    // The default value, at index 2, is the one child that update may replace; asking it to
    // replace the name or the type must change nothing. The next row has no default value and so
    // nothing replaceable.
    rows.push_back({"annotation parameter", param, {pn, pt, dv}, {dv}});
    auto* pn2 = b.name("version");
    auto* pt2 = b.ref("String");
    rows.push_back({"annotation parameter without default", b.make<AnnotationParameterNode>(pn2, pt2), {pn2, pt2}});
    auto* params = b.make<AnnotationParametersNode>(std::vector<AnnotationParameterNode*>{param});
    rows.push_back({"annotation parameters", params, {param}});
    auto* n = b.name("UntrustedCode");
    auto* scope = ScopeNode::internalScope(b.arena);
    rows.push_back({"annotation declaration (scope last)",
                    b.make<AnnotationDirectiveNode>(n, params, AnnotationNodes{ann1}, scope),
                    {n, params, ann1, scope}});
  }
  rows.push_back({"public scope", b.publicScope(), {}, {}, "PublicScopeNode()"});
  rows.push_back({"private scope", ScopeNode::privateScope(b.arena), {}, {}, "PrivateScopeNode()"});
  rows.push_back({"internal scope", ScopeNode::internalScope(b.arena), {}, {}, "InternalScopeNode()"});
  {
    auto* n = b.name("a");
    auto* value = b.expr("1");
    auto* scope = b.publicScope();
    // The null type is skipped, so the scope follows the value. Only the value can be replaced,
    // and the second var row expects the same when a type and an annotation are present.
    rows.push_back({"var without type",
                    b.make<VarDirective>(n, value, nullptr, AnnotationNodes{}, scope),
                    {n, value, scope},
                    {value}});
    auto* n2 = b.name("b");
    auto* value2 = b.expr("2");
    auto* t = b.ref("Number");
    auto* scope2 = ScopeNode::privateScope(b.arena);
    rows.push_back({"var with type and annotations (scope last)",
                    b.make<VarDirective>(n2, value2, t, AnnotationNodes{ann1}, scope2),
                    {n2, value2, t, ann1, scope2},
                    {value2}});
  }
  {
    auto* n = b.name("test");
    auto* literal = b.expr("(name: String) -> name");
    auto* scope = b.publicScope();
    // Unlike the value of a var directive, the literal is not listed as replaceable. If this node
    // accepts updates, they must leave the literal in place.
    rows.push_back({"function directive",
                    b.make<FunctionDirectiveNode>(n, literal, AnnotationNodes{ann2}, scope),
                    {n, literal, ann2, scope}});
  }
  {
    auto* n = b.name("MyString");
    auto* t = b.ref("String");
    auto* scope = b.publicScope();
    // Missing type parameters are absent from the children but still hold their place in the text
    // as None, between the name and the type.
    rows.push_back({"type directive",
                    b.make<TypeDirective>(n, nullptr, t, AnnotationNodes{}, scope),
                    {n, t, scope},
                    {},
                    "TypeDirective(MyString,None,TypeReferenceNode(String,None,None,None,List()),List(),"
                    "PublicScopeNode())"});
    auto* n2 = b.name("Box");
    auto* params =
        b.make<TypeParametersListNode>(std::vector<TypeParameterNode*>{b.make<TypeParameterNode>(b.name("T"))});
    auto* t2 = b.ref("T");
    auto* scope2 = b.publicScope();
    rows.push_back({"generic type directive",
                    b.make<TypeDirective>(n2, params, t2, AnnotationNodes{ann1}, scope2),
                    {n2, params, t2, ann1, scope2}});
  }
  return rows;
}

TEST_F(HeaderAndTypeNodeShapesTest, ChildrenTextCopiesAndUpdates) {
  // shapes() runs once, and the range-for keeps the returned vector alive for the whole loop, so
  // the row reference stays valid.
  for (const Shape& row : shapes()) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.node->children(), row.children);
    if (!row.text.empty()) {
      EXPECT_EQ(row.node->toString(), row.text);
    }

    // A deep copy is built of new nodes; records are equal to their copies.
    AstNode* copy = row.node->cloneAst(b.arena);
    // typeid of a dereferenced polymorphic pointer gives the dynamic type, so a clone that came
    // back as a base class would fail here.
    EXPECT_EQ(typeid(*copy), typeid(*row.node));
    AstNodes copied = copy->children();
    // Fatal, because the loop below indexes both lists with the same i. A failure here ends the
    // whole test, leaving later rows unchecked.
    ASSERT_EQ(copied.size(), row.children.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
      // Catches a shallow copy, which would still compare equal below while sharing its children
      // with the original.
      EXPECT_NE(copied[i], row.children[i]) << "child " << i;
      EXPECT_EQ(typeid(*copied[i]), typeid(*row.children[i])) << "child " << i;
    }
    EXPECT_EQ(copy->equals(*row.node), !row.identityEquality);
    EXPECT_TRUE(row.node->equals(*row.node));
    // Equal nodes must have equal hash codes. For nodes compared by identity the copy is unequal,
    // and its hash may match or not, so nothing can be asserted.
    if (!row.identityEquality) {
      EXPECT_EQ(copy->hashCode(), row.node->hashCode());
    }

    // update replaces exactly the replaceable children, found by identity, and only in the node
    // it is asked of.
    auto* mutableNode = dynamic_cast<MutableAstNode*>(copy);
    if (!row.replaceable.empty()) {
      ASSERT_NE(mutableNode, nullptr);
    }
    // Nodes that are not MutableAstNode have no replaceable children, as the assertion above
    // ensures, and skip the update checks.
    if (!mutableNode) continue;
    for (std::size_t i = 0; i < row.children.size(); ++i) {
      // A new clone for each child keeps one replacement from affecting the check of the next.
      AstNode* fresh = row.node->cloneAst(b.arena);
      AstNode* target = fresh->children()[i];
      bool replaceable =
          std::find(row.replaceable.begin(), row.replaceable.end(), row.children[i]) != row.replaceable.end();
      fresh->update(row.children[i], b.expr("not held"));  // an equal node: ignored
      // Also requires a clone to equal its original, so a row with identityEquality set and at
      // least one child passes only if its node was skipped above.
      EXPECT_TRUE(fresh->equals(*row.node)) << "child " << i;
      TestNode* replacement = b.expr("replacement");
      fresh->update(target, replacement);
      // Checks both directions. For the first var row, with children name, value and scope, the
      // replacement must appear at index 1 and must not appear at 0 or 2.
      EXPECT_EQ(fresh->children()[i] == replacement, replaceable) << "child " << i;
      // The original must still hold its own child pointers after its clone was updated, which
      // also protects the rows that share them.
      EXPECT_EQ(row.node->children(), row.children);
    }
  }
}

}  // namespace
}  // namespace corvane::parser
