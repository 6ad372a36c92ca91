#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/HeaderTypeNodes.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/ErrorDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

using testnodes::spanAt;

class DirectivesTest : public ::testing::Test {
 protected:
  ImportedElement* element(const char* name, const char* alias = nullptr) {
    return b.make<ImportedElement>(b.name(name), alias ? b.name(alias) : nullptr);
  }
  ImportDirective* import(ImportedElement* module, std::vector<ImportedElement*> elements) {
    return b.make<ImportDirective>(module, b.make<ImportedElements>(std::move(elements)));
  }
  testnodes::NodeBuilder b;
};

TEST_F(DirectivesTest, ImportFormsAndVisibleNames) {
  struct Case {
    const char* what;
    ImportDirective* directive;
    bool importStart;
    std::vector<std::string> visibleNames;  // aliasOrLocalName of the module, then of each element
  };
  const Case cases[] = {
      {"module alone", import(element("cv::core::Strings"), {}), false, {"Strings"}},
      {"module under an alias", import(element("cv::core::Strings", "CVStrings"), {}), false, {"CVStrings"}},
      {"one-segment module", import(element("Strings"), {}), false, {"Strings"}},
      {"wildcard", import(element("cv::core::Periods"), {element("*")}), true, {"Periods", "*"}},
      {"names with an alias",
       import(element("cv::core::Strings"), {element("charCode", "cc"), element("trim")}),
       false,
       {"Strings", "cc", "trim"}},
      {"a later wildcard does not count", import(element("m"), {element("a"), element("*")}), false, {"m", "a", "*"}},
      {"an aliased wildcard", import(element("m"), {element("*", "x")}), true, {"m", "x"}},
      {"a missing alias is the alias",
       import(b.make<ImportedElement>(b.name("cv::core::Strings"),
                                      b.make<MissingNameIdentifierError>(
                                          "missing import alias name. i.e import cv::core::Strings as CVStrings")),
              {}),
       false,
       {std::string(NameIdentifier::INSERTED_FAKE_VARIABLE_NAME)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.directive->isImportStart(), c.importStart);
    std::vector<std::string> names{c.directive->importedModule()->aliasOrLocalName(b.arena)->name()};
    for (ImportedElement* e : c.directive->subElements()->elements())
      names.push_back(e->aliasOrLocalName(b.arena)->name());
    EXPECT_EQ(names, c.visibleNames);
  }
  // The module-only form made by the companion holds an empty list node.
  ImportDirective* made = ImportDirective::make(b.arena, element("cv::Core"));
  EXPECT_TRUE(made->subElements()->elements().empty());
  EXPECT_EQ(made->children().size(), 2u);
}

TEST_F(DirectivesTest, AnnotationsTakePartInEqualityLocationsDoNot) {
  ImportDirective* a = import(element("cv::core::Strings"), {element("trim")});
  ImportDirective* c = import(element("cv::core::Strings"), {element("trim")});
  c->_location(spanAt(3, 30));
  c->addComment(b.make<CommentNode>("note", CommentType::LineComment));
  c->annotate(b.make<InjectedNodeAnnotation>());
  EXPECT_TRUE(a->equals(*c));
  EXPECT_EQ(a->hashCode(), c->hashCode());
  c->setAnnotations({b.annotation("Deprecated")});
  EXPECT_FALSE(a->equals(*c));
  a->setAnnotations({b.annotation("Deprecated")});
  EXPECT_TRUE(a->equals(*c));

  // The copy keeps the directive's own state; its parts are new nodes.
  ImportDirective* copy = cloneAst(c, b.arena);
  EXPECT_TRUE(copy->equals(*c));
  EXPECT_TRUE(copy->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_EQ(copy->comments(), c->comments());
  EXPECT_EQ(copy->_location().get(), c->_location().get());
  EXPECT_NE(copy->importedModule()->elementName(), c->importedModule()->elementName());
  EXPECT_NE(copy->subElements()->elements()[0], c->subElements()->elements()[0]);
  EXPECT_NE(copy->codeAnnotations()[0], c->codeAnnotations()[0]);
}

TEST_F(DirectivesTest, VisibilityIsAComparedField) {
  auto var = [&](ScopeNode* scope) {
    return b.make<VarDirective>(b.name("a"), b.expr("1"), nullptr, AnnotationNodes{}, scope);
  };
  VarDirective* publicVar = var(b.publicScope());
  VarDirective* privateVar = var(ScopeNode::privateScope(b.arena));
  EXPECT_FALSE(publicVar->equals(*privateVar));
  ScopeNode* located = b.publicScope();
  located->_location(spanAt(0, 1));
  located->addComment(b.make<CommentNode>("c", CommentType::LineComment));
  EXPECT_TRUE(var(located)->equals(*publicVar));
  EXPECT_EQ(var(located)->hashCode(), publicVar->hashCode());
  EXPECT_EQ(located->hashCode(), b.publicScope()->hashCode());
  EXPECT_FALSE(ScopeNode::internalScope(b.arena)->equals(*ScopeNode::privateScope(b.arena)));
  EXPECT_NE(ScopeNode::publicScope(b.arena), ScopeNode::publicScope(b.arena));

  // The companions default to a new public scope.
  VarDirective* made = VarDirective::make(b.arena, b.name("a"), b.expr("1"));
  EXPECT_TRUE(made->equals(*publicVar));
  EXPECT_NE(made->scope(), publicVar->scope());
  EXPECT_NE(dynamic_cast<PublicScopeNode*>(FunctionDirectiveNode::make(b.arena, b.name("f"), b.expr("x"))->scope()),
            nullptr);

  // doClone of a located scope drops the location; cloneAst keeps it.
  ScopeNode* internal = ScopeNode::internalScope(b.arena);
  internal->_location(spanAt(0, 8));
  EXPECT_FALSE(internal->doClone(b.arena)->_location());
  AstNode* kept = internal->cloneAst(b.arena);
  EXPECT_NE(dynamic_cast<InternalScopeNode*>(kept), nullptr);
  EXPECT_EQ(kept->_location().get(), internal->_location().get());

  // A copy of a var directive is independent of it.
  VarDirective* copy = cloneAst(privateVar, b.arena);
  copy->update(copy->value(), b.expr("2"));
  EXPECT_FALSE(copy->equals(*privateVar));
  EXPECT_EQ(static_cast<testnodes::TestNode*>(privateVar->value())->label(), "1");
}

TEST_F(DirectivesTest, NamespaceCopiesKeepPlaceholderAndVisibilityClasses) {
  auto* missingPrefix = b.make<MissingNameIdentifierError>("Missing namespace name");
  auto* directive = b.make<NamespaceDirective>(missingPrefix, b.make<MissingUri>(), AnnotationNodes{},
                                               ScopeNode::privateScope(b.arena));
  NamespaceDirective* copy = cloneAst(directive, b.arena);
  EXPECT_TRUE(copy->equals(*directive));
  EXPECT_NE(copy->uri(), directive->uri());
  EXPECT_NE(dynamic_cast<MissingUri*>(copy->uri()), nullptr);
  EXPECT_NE(dynamic_cast<MissingNameIdentifierError*>(copy->prefix()), nullptr);
  EXPECT_NE(dynamic_cast<PrivateScopeNode*>(copy->scope()), nullptr);
  EXPECT_NE(copy->scope(), directive->scope());
  // The placeholder URI equals the plain URI it stands for.
  EXPECT_TRUE(directive->equals(
      *b.make<NamespaceDirective>(b.make<MissingNameIdentifierError>("other text"), b.uri("invalidUri"),
                                  AnnotationNodes{}, ScopeNode::privateScope(b.arena))));
}

TEST_F(DirectivesTest, DirectiveNames) {
  const std::pair<DirectiveNode*, std::string_view> cases[] = {
      {VersionDirective::defaultVersion(b.arena), "%cv"},
      {b.make<InputDirective>(b.name("in"), nullptr, nullptr, std::nullopt, nullptr), "input"},
      {b.make<OutputDirective>(b.make<DataFormatId>("json"), nullptr, std::nullopt, nullptr), "output"},
      {AnnotationDirectiveNode::make(b.arena, b.name("Since"),
                                     b.make<AnnotationParametersNode>(std::vector<AnnotationParameterNode*>{})),
       "annotation"},
      {b.make<ErrorDirectiveNode>(AstNodes{b.make<MissingVersionMinor>()}), "Error directive node"},
      {ImportDirective::make(b.arena, element("m")), "import"},
      {b.make<NamespaceDirective>(b.name("ns0"), b.uri("uri"), AnnotationNodes{}, b.publicScope()), "ns"},
      {VarDirective::make(b.arena, b.name("a"), b.expr("1")), "var"},
      {FunctionDirectiveNode::make(b.arena, b.name("f"), b.expr("x")), "fun"},
      {b.make<TypeDirective>(b.name("T"), nullptr, b.ref("String"), AnnotationNodes{}, b.publicScope()), "type"},
  };
  for (const auto& [directive, name] : cases) {
    EXPECT_EQ(directive->name(), name);
    // Of the directives only the variable declaration replaces a child in place.
    EXPECT_EQ(dynamic_cast<MutableAstNode*>(directive) != nullptr, name == "var") << name;
  }
}

TEST_F(DirectivesTest, ErrorDirectiveReportsItsFirstErrorAndEqualsOnlyItself) {
  auto* major = b.make<MissingVersionMajor>();
  auto* token = b.make<MissingTokenErrorAstNode>("Missing version separator i.e. %cv 2.0", ".");
  auto* node = b.make<ErrorDirectiveNode>(AstNodes{major, token});
  node->_location(spanAt(0, 3));
  EXPECT_EQ(node->literalValue(), "Missing Version major");
  MessageRef message = node->message();
  EXPECT_EQ(message->kind(), "ErrorDirective");
  EXPECT_EQ(message->message(), "Missing Version major");
  EXPECT_EQ(&message->category(), &ParsingPhaseCategory::instance());
  EXPECT_NE(node->message().get(), message.get());

  auto* twin = b.make<ErrorDirectiveNode>(AstNodes{b.make<MissingVersionMajor>(), token});
  EXPECT_FALSE(node->equals(*twin));
  EXPECT_TRUE(node->equals(*node));
  EXPECT_NE(node->hashCode(), twin->hashCode());

  node->setAnnotations({b.annotation("A")});
  EXPECT_EQ(node->literalValue(), "Missing Version major");
  ErrorDirectiveNode* copy = cloneAst(node, b.arena);
  EXPECT_FALSE(copy->equals(*node));
  EXPECT_EQ(copy->literalValue(), node->literalValue());
  EXPECT_EQ(copy->_location().get(), node->_location().get());
  ASSERT_EQ(copy->errors().size(), 2u);
  EXPECT_NE(dynamic_cast<MissingVersionMajor*>(copy->errors()[0]), nullptr);
  EXPECT_NE(copy->errors()[0], major);
  EXPECT_NE(copy->codeAnnotations()[0], node->codeAnnotations()[0]);

  // Built only of error nodes, at least one (a damaged binary module must not crash the reader).
  EXPECT_THROW(b.make<ErrorDirectiveNode>(AstNodes{}), CorvRuntimeException);
  EXPECT_THROW(b.make<ErrorDirectiveNode>(AstNodes{major, b.expr("x")}), CorvRuntimeException);
  EXPECT_THROW(b.make<ErrorDirectiveNode>(AstNodes{nullptr}), CorvRuntimeException);
}

TEST_F(DirectivesTest, FormatAndVersionPlaceholders) {
  const std::string output = "Missing output definition i.e. output application/json or output json";
  const std::string with = "Missing output definition i.e. output application/csv with octet-stream";
  struct Case {
    const char* what;
    AstNode* placeholder;
    AstNode* equalBase;
    AstNode* otherBase;
    std::string kind;
    std::string text;
  };
  const Case cases[] = {
      {"format", b.make<MissingFormatDefinition>(output), b.make<ContentType>("invalid/mime"),
       b.make<ContentType>("application/json"), "MissingFormatDefinition", output},
      {"data format", b.make<MissingDataFormatDefinition>(with), b.make<DataFormatId>("invalid"),
       b.make<DataFormatId>("json"), "MissingDataFormatDefinition", with},
      {"major", b.make<MissingVersionMajor>(), b.make<VersionMajor>("-1"), b.make<VersionMinor>("-1"),
       "MissingVersionMajor", "Missing Version major"},
      {"minor", b.make<MissingVersionMinor>(), b.make<VersionMinor>("-1"), b.make<VersionMajor>("-1"),
       "MissingVersionMinor", "Missing Version minor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* error = dynamic_cast<ErrorAstNode*>(c.placeholder);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message()->kind(), c.kind);
    EXPECT_EQ(error->message()->message(), c.text);
    EXPECT_EQ(error->literalValue(), c.text);
    EXPECT_TRUE(c.placeholder->equals(*c.equalBase));
    EXPECT_TRUE(c.equalBase->equals(*c.placeholder));
    EXPECT_EQ(c.placeholder->hashCode(), c.equalBase->hashCode());
    EXPECT_EQ(c.placeholder->toString(), c.equalBase->toString());
    EXPECT_FALSE(c.placeholder->equals(*c.otherBase));
    EXPECT_FALSE(AstNodeHelper::isInjectedNode(*c.placeholder));
    AstNode* copy = c.placeholder->doClone(b.arena);
    EXPECT_EQ(typeid(*copy), typeid(*c.placeholder));
    EXPECT_EQ(dynamic_cast<ErrorAstNode*>(copy)->literalValue(), c.text);
    // A copy of a base node is a base node.
    EXPECT_EQ(typeid(*c.equalBase->doClone(b.arena)), typeid(*c.equalBase));
  }
  // Placeholders with different texts are still equal: only the base's field counts.
  EXPECT_TRUE(b.make<MissingFormatDefinition>("a")->equals(*b.make<MissingFormatDefinition>("b")));
}

TEST_F(DirectivesTest, AnnotationParameterDefaults) {
  auto* dv = b.expr("[]");
  auto* param = b.make<AnnotationParameterNode>(b.name("privileges"), b.ref("Array"), dv);
  auto* without = b.make<AnnotationParameterNode>(b.name("privileges"), b.ref("Array"));
  EXPECT_FALSE(param->equals(*without));
  without->update(dv, b.expr("x"));  // nothing to replace
  EXPECT_EQ(without->defaultValue(), nullptr);
  auto* replacement = b.expr("[1]");
  param->update(dv, replacement);
  EXPECT_EQ(param->defaultValue(), replacement);
}

}  // namespace
}  // namespace corvane::parser
