// What the translation may keep across executions where a namespace prefix is written: a prefix
// that an ns directive declares is the same in every run and call, so keys and update trees over it
// are built once; a prefix bound by a parameter is read at every execution, and a function literal
// keeps its parameter records only when every parameter type is constant.

#include <gtest/gtest.h>

#include <string>

#include "TranslatedScript.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "interpreted/node/updates/UpdaterNodes.h"

namespace corvane::interpreted {
namespace {

using NamespacePrefixTranslationTest = TranslatedScriptTest;

constexpr const char* kDeclarations =
    "ns p urn:p\n"
    "fun viaDirective(x) = BODY_P\n"
    "fun viaParameter(ns0: Namespace, x) = BODY_N\n";

std::string declarations(const std::string& withDirective, const std::string& withParameter) {
  std::string text = kDeclarations;
  text.replace(text.find("BODY_P"), 6, withDirective);
  text.replace(text.find("BODY_N"), 6, withParameter);
  return text;
}

const ValueNode& firstKey(const ValueNode& body) {
  const auto& object = dynamic_cast<const ObjectNode&>(body);
  return object.elements().front()->keyNode();
}

TEST_F(NamespacePrefixTranslationTest, AKeyKeepsItsNameOnlyOverADeclaredPrefix) {
  struct Case {
    const char* withDirective;
    const char* withParameter;
    bool (*directiveKey)(const ValueNode&);
  };
  const Case cases[] = {
      // Wholly literal key: the key itself is kept.
      {"{p#k: x}", "{ns0#k: x}", [](const ValueNode& key) { return dynamic_cast<const LiteralKeyNode*>(&key) != nullptr; }},
      // Attributes that vary: only the name is kept.
      {"{p#k @(a: x): 1}", "{ns0#k @(a: x): 1}",
       [](const ValueNode& key) { return dynamic_cast<const LiteralNameKeyNode*>(&key) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withParameter);
    std::shared_ptr<InterpretedExecutable> executable =
        compile(declarations(c.withDirective, c.withParameter), "[viaParameter({prefix: \"q\", uri: \"urn:a\"}, 1)]");
    ASSERT_TRUE(executable);
    EXPECT_TRUE(c.directiveKey(firstKey(functionBody(*executable, "viaDirective"))));
    EXPECT_NE(dynamic_cast<const KeyNode*>(&firstKey(functionBody(*executable, "viaParameter"))), nullptr);
  }
}

TEST_F(NamespacePrefixTranslationTest, AnUpdateIsStaticOnlyOverDeclaredPrefixes) {
  std::shared_ptr<InterpretedExecutable> executable =
      compile(declarations("x update { case v at .p#k -> 1 }", "x update { case v at .ns0#k -> 1 }"), "1");
  ASSERT_TRUE(executable);
  EXPECT_NE(dynamic_cast<const StaticUpdaterValueNode*>(&functionBody(*executable, "viaDirective")), nullptr);
  EXPECT_NE(dynamic_cast<const DynamicUpdaterValueNode*>(&functionBody(*executable, "viaParameter")), nullptr);
}

TEST_F(NamespacePrefixTranslationTest, AFunctionLiteralKeepsItsParameterRecordsOnlyOverConstantTypes) {
  struct Case {
    const char* lambda;
    bool kept;
  };
  const Case cases[] = {
      {"(v) -> v", true},
      {"(v: Number, w = 2) -> v", true},
      {"(v: {ns0#k: Number}) -> v", false},
      {"(v: String {format: \"x\"}) -> v", false},
      {"(v, w = x) -> v", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    std::shared_ptr<InterpretedExecutable> executable =
        compile(std::string("fun make(ns0: Namespace, x) = ") + c.lambda + "\n", "1");
    ASSERT_TRUE(executable);
    const auto& lambda = dynamic_cast<const DynamicFunctionNode&>(functionBody(*executable, "make"));
    EXPECT_EQ(lambda.paramsCanBeCached(), c.kept);
  }
}

}  // namespace
}  // namespace corvane::interpreted
