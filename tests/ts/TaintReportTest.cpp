#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "support/ScopeEngine.h"
#include "ts/checks/TypeChainChecks.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/CryptoTaintAnalyzer.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// The report of the taint marks a script's top-level expressions carry: a body object of three
// pairs, the value of one carrying a mark the type checker left (a forbidden algorithm or an
// argument unknown at compile time). The marks are placed by hand: the call typing that carries
// them from a sink's argument to the enclosing expressions is not part of this test.
TEST(TaintReportTest, MarksOnTopLevelExpressionsAreReportedWhereTheyAre) {
  const std::string script = "%cv 2.0\nvar x = 1\n---\n{a: 1, b: \"md5\", c: x}";
  struct Case {
    const char* mark;  // "error", "warning" or "none"
    bool analysis;
    std::vector<std::string> messages;  // "error ..." and "warning ..."
  };
  const std::string place = "[32, 37) ";
  const Case cases[] = {
      {"error", true,
       {"error " + place + "Cryptographic violation: Forbidden use of algorithm \"MD5\" in script. Source of violation in "
                "script at: \n4| {a: 1, b: \"md5\", c: x}\n"}},
      // A potential violation does not fail the compilation.
      {"warning", true,
       {"warning " + place + "Cryptographic potential violation: Unchecked use of cryptographic function for argument \"x\" in "
                "script. Source of warning in script at: \n4| {a: 1, b: \"md5\", c: x}\n"}},
      {"error", false, {}},
      {"none", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mark) + (c.analysis ? " with the analysis" : " without the analysis"));
    ScopeEngine engine;
    engine.verify = true;
    parser::ParsingContext& context = engine.context();
    context.runCryptoTaintAnalysis(c.analysis);
    context.cryptoInsecureAlgorithms({"MD5"});
    parser::ScopeGraphResult scoped = engine.script(script, &context);
    auto* body = static_cast<parser::ObjectNode*>(static_cast<parser::DocumentNode*>(scoped.astNode())->root());
    ASSERT_EQ(body->elements().size(), 3u);
    auto* second = static_cast<parser::KeyValuePairNode*>(body->elements()[1]);
    auto* third = static_cast<parser::KeyValuePairNode*>(body->elements()[2]);

    auto arena = std::make_shared<core::Arena>();
    CorvType* type = arena->make<StringType>("md5");
    const std::string mark = c.mark;
    if (mark == "error") {
      type->withMetadata(Metadata{CryptoTaintErrorMetadataValue::kName,
                                  arena->make<CryptoTaintErrorMetadataValue>("md5", body->location())});
    } else if (mark == "warning") {
      type->withMetadata(Metadata{CryptoTaintWarningMetadataValue::kName,
                                  arena->make<CryptoTaintWarningMetadataValue>(third->value()->location(),
                                                                               body->location())});
    }
    LiteralTypeResolver fixed(type);
    auto* node = arena->make<TypeNode>(second->value(), &fixed);
    auto graph = std::make_shared<TypeGraph>(std::vector<TypeNode*>{node}, nullptr, arena, nullptr);
    CorvTypeResolutionContext resolution(*graph, context);
    resolution.newExecutorWithContext(*scoped.scope(), *graph, context).run();

    CryptographicTaintAnalysisPhase().call(parser::TypeCheckingResult(scoped, graph), context);
    std::vector<std::string> messages;
    const auto add = [&](const char* severity, const std::vector<parser::MessageEntry>& entries) {
      for (const auto& entry : entries) {
        messages.push_back(std::string(severity) + " [" + std::to_string(entry.location->startPosition()->index()) +
                           ", " + std::to_string(entry.location->endPosition()->index()) + ") " +
                           entry.message->message());
      }
    };
    add("error", context.messageCollector().errorMessages());
    add("warning", context.messageCollector().warningMessages());
    EXPECT_EQ(messages, c.messages);
  }
}

}  // namespace
}  // namespace corvane::ts
