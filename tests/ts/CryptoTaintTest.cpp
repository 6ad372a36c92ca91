#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScopeEngine.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/CryptoTaintAnalyzer.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// What analyze gives an argument against a sink parameter: "error(text)", "warning", "sink" or "none".
std::string outcome(const std::optional<Metadata>& entry) {
  if (!entry) return "none";
  if (entry->name == CryptoTaintErrorMetadataValue::kName) {
    return "error(" + static_cast<const CryptoTaintErrorMetadataValue*>(entry->value)->algorithm() + ")";
  }
  if (entry->name == CryptoTaintWarningMetadataValue::kName) return "warning";
  if (entry->name == CryptoSinkMetadataValue::kName) return "sink";
  return entry->name;
}

TEST(CryptoTaintTest, ArgumentsAgainstASinkParameter) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  context.runCryptoTaintAnalysis(true);
  context.cryptoInsecureAlgorithms({"MD5", "SHA1"});
  TypeArena arena;
  CorvType* sink = arena.make<StringType>();
  sink->withMetadata(Metadata{CryptoSinkMetadataValue::kName, arena.make<CryptoSinkMetadataValue>(parser::UnknownLocation::ref())});
  const CorvType* plain = arena.make<StringType>();
  struct Case {
    const CorvType* argument;
    const char* expected;
  };
  const Case cases[] = {
      {arena.make<StringType>("md5"), "error(md5)"},
      {arena.make<StringType>("MD5"), "error(MD5)"},
      {arena.make<StringType>("Sha1"), "error(Sha1)"},
      {arena.make<StringType>("SHA-256"), "sink"},
      {arena.make<StringType>(), "warning"},
      {arena.make<AnyType>(), "warning"},
      {arena.make<NumberType>(), "sink"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(CryptoTaintAnalyzer::analyze(*sink, *c.argument, context, arena)), c.expected)
        << c.argument->toString();
    EXPECT_EQ(outcome(CryptoTaintAnalyzer::analyze(*plain, *c.argument, context, arena)), "none");
  }
  context.runCryptoTaintAnalysis(false);
  EXPECT_EQ(outcome(CryptoTaintAnalyzer::analyze(*sink, *cases[0].argument, context, arena)), "none");
}

TEST(CryptoTaintTest, IncomingTaintGoesOnACopyOfTheResult) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n[1, 2]", &context);
  auto arena = std::make_shared<core::Arena>();
  CorvType* tainted = arena->make<StringType>("md5");
  tainted->withMetadata(Metadata{CryptoTaintErrorMetadataValue::kName,
                                 arena->make<CryptoTaintErrorMetadataValue>("md5", parser::UnknownLocation::ref())});
  const CorvType* shared = arena->make<NumberType>();
  LiteralTypeResolver source(tainted);
  LiteralTypeResolver target(shared);
  auto children = scoped.astNode()->children();
  auto* from = arena->make<TypeNode>(children.back(), &source);
  auto* to = arena->make<TypeNode>(scoped.astNode(), &target);
  arena->make<Edge>(from, to);
  TypeGraph graph({from, to}, nullptr, arena, nullptr);
  CorvTypeResolutionContext resolution(graph, context);
  resolution.newExecutorWithContext(*scoped.scope(), graph, context).run();
  ASSERT_TRUE(to->resultType());
  EXPECT_EQ(CryptoTaintAnalyzer::getAllCryptoTaintMetadata(*to->resultType()).size(), 1u);
  // The literal rule's own type object gained nothing.
  EXPECT_TRUE(CryptoTaintAnalyzer::getAllCryptoTaintMetadata(*shared).empty());
}

}  // namespace
}  // namespace corvane::ts
