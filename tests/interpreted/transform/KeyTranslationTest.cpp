// Key literals as the translation makes them: a written name is the key node's text (its quotes'
// escapes resolved), with no node of its own; the namespace and attributes stay its children.

#include <gtest/gtest.h>

#include <string>

#include "TranslatedScript.h"
#include "core/Utf.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/NameNodes.h"

namespace corvane::interpreted {
namespace {

using KeyTranslationTest = TranslatedScriptTest;

// The key node of the first member of an object node.
const ValueNode& firstMemberKey(const ValueNode& object) {
  return dynamic_cast<const KeyValuePairNode&>(*object.productElement(0).node()).keyNode();
}

TEST_F(KeyTranslationTest, AWrittenKeyIsItsTextWithItsNamespaceAndAttributes) {
  struct Case {
    const char* object;
    const char* text;
    // The run of `f(1) pluck (v, k) -> [k, k.@.at, k.#]`.
    const char* read;
  };
  const Case cases[] = {
      {"{a: x}", "a", "[[\"a\",null,null]]"},
      {"{\"q\\\"x\": x}", "q\"x", "[[\"q\\\"x\",null,null]]"},
      {"{'s\\u0041\\tt': x}", "sA\tt", "[[\"sA\\tt\",null,null]]"},
      {"{p#k: x}", "k", "[[\"k\",null,\"urn:p\"]]"},
      {"{k @(at: 7): x}", "k", "[[\"k\",7,null]]"},
      {"{p#'k\\u0041' @(at: {b: [1]}): x}", "kA", "[[\"kA\",{\"b\":[1]},\"urn:p\"]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    auto executable = compile(std::string("ns p urn:p\nfun f(x) = ") + c.object + "\n", "f(1) pluck (v, k) -> [k, k.@.at, k.#]");
    ASSERT_TRUE(executable);
    const auto* key = dynamic_cast<const LiteralKeyNode*>(&firstMemberKey(functionBody(*executable, "f")));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), core::toUtf16(c.text));
    // A second run answers the key the first one kept.
    EXPECT_EQ(runCompact(*executable), c.read);
    EXPECT_EQ(runCompact(*executable), c.read);
  }
}

}  // namespace
}  // namespace corvane::interpreted
