/*
 * Checks how marks for weak crypto algorithms are recognised, produced and carried along a type
 * graph. The first test compares the kind checks and equality of the metadata values themselves.
 * The second hands CryptoTaintAnalyzer::analyze a parameter type with or without the sink mark and
 * reads the answer through outcome. The third runs a hand-built graph of two nodes to see where a
 * mark that arrives over an edge ends up. In the last two tests the types and marks live in an
 * arena, and the analysis reads its settings from the parsing context.
 */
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
    // The entry's name stands in for a runtime type check: the cast relies on an entry with this
    // name holding an error value.
    return "error(" + static_cast<const CryptoTaintErrorMetadataValue*>(entry->value)->algorithm() + ")";
  }
  if (entry->name == CryptoTaintWarningMetadataValue::kName) return "warning";
  if (entry->name == CryptoSinkMetadataValue::kName) return "sink";
  return entry->name;
}

// One value of each kind is tested against the others, so that a kind check that accepts too much
// shows up.
TEST(CryptoTaintTest, TheMarksAreToldByTheirKinds) {
  const parser::CorvLocationRef at = parser::UnknownLocation::ref();
  const LiteralMetadataValue literal("1", nullptr, at);
  const KeyValuePairMetadataValue pair("k", &literal, at);
  const ArrayMetadataValue array({&literal}, at);
  const ObjectMetadataValue object({&pair}, at);
  const VariableReferenceMetadataValue variable("v", at);
  const UnknownMetadataValue unknown(at);
  const CryptoSinkMetadataValue sink(at);
  const CryptoTaintErrorMetadataValue error("md5", at);
  const CryptoTaintWarningMetadataValue warning(at, at);
  const MetadataValue* values[] = {&literal, &pair, &array, &object, &variable, &unknown, &sink, &error, &warning};
  for (const MetadataValue* value : values) {
    SCOPED_TRACE(value->recordText());
    // dynamic_cast serves as the reference: as must give the same pointer for the right kind and
    // null for the other eight values.
    EXPECT_EQ(value->as<CryptoSinkMetadataValue>(), dynamic_cast<const CryptoSinkMetadataValue*>(value));
    EXPECT_EQ(value->as<CryptoTaintErrorMetadataValue>(), dynamic_cast<const CryptoTaintErrorMetadataValue*>(value));
    EXPECT_EQ(value->as<CryptoTaintWarningMetadataValue>(),
              dynamic_cast<const CryptoTaintWarningMetadataValue*>(value));
    // Among these nine values, one equals itself and nothing else, so pointer identity is the
    // expected answer.
    for (const MetadataValue* other : values) EXPECT_EQ(value->equals(*other), value == other) << other->recordText();
  }
  // Separate objects are equal when their contents are: two errors for md5 match, md5 and sha1 do
  // not.
  EXPECT_TRUE(error.equals(CryptoTaintErrorMetadataValue("md5", at)));
  EXPECT_FALSE(error.equals(CryptoTaintErrorMetadataValue("sha1", at)));
  EXPECT_TRUE(warning.equals(CryptoTaintWarningMetadataValue(at, at)));
  EXPECT_TRUE(sink.equals(CryptoSinkMetadataValue(at)));
}

TEST(CryptoTaintTest, ArgumentsAgainstASinkParameter) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  context.runCryptoTaintAnalysis(true);
  // The list is in upper case while the arguments are md5, MD5 and Sha1, so a match must ignore
  // case; the reported text keeps the argument's own spelling.
  context.cryptoInsecureAlgorithms({"MD5", "SHA1"});
  TypeArena arena;
  // Not const, because withMetadata is called on the type to attach the mark.
  CorvType* sink = arena.make<StringType>();
  sink->withMetadata(Metadata{CryptoSinkMetadataValue::kName, arena.make<CryptoSinkMetadataValue>(parser::UnknownLocation::ref())});
  const CorvType* plain = arena.make<StringType>();
  struct Case {
    const CorvType* argument;
    const char* expected;
  };
  // A known harmless text or a number leaves just the sink mark, while a String without a literal
  // value, or Any, might hold a weak name and gives a warning.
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
    // Without the sink mark on the parameter, even md5 yields nothing.
    EXPECT_EQ(outcome(CryptoTaintAnalyzer::analyze(*plain, *c.argument, context, arena)), "none");
  }
  context.runCryptoTaintAnalysis(false);
  // The first case gave error(md5) above; with the switch off the same pair gives no entry.
  EXPECT_EQ(outcome(CryptoTaintAnalyzer::analyze(*sink, *cases[0].argument, context, arena)), "none");
}

TEST(CryptoTaintTest, IncomingTaintGoesOnACopyOfTheResult) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  // The script supplies AST nodes and a scope for the graph; the types come from the two resolvers
  // below.
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n---\n[1, 2]", &context);
  auto arena = std::make_shared<core::Arena>();
  CorvType* tainted = arena->make<StringType>("md5");
  tainted->withMetadata(Metadata{CryptoTaintErrorMetadataValue::kName,
                                 arena->make<CryptoTaintErrorMetadataValue>("md5", parser::UnknownLocation::ref())});
  const CorvType* shared = arena->make<NumberType>();
  // The nodes are given the addresses of these local resolvers, so both must outlive the run.
  LiteralTypeResolver source(tainted);
  LiteralTypeResolver target(shared);
  auto children = scoped.astNode()->children();
  auto* from = arena->make<TypeNode>(children.back(), &source);
  auto* to = arena->make<TypeNode>(scoped.astNode(), &target);
  // Constructing the edge links the two nodes, which is why its pointer is not kept and the graph
  // is given the nodes alone.
  arena->make<Edge>(from, to);
  TypeGraph graph({from, to}, nullptr, arena, nullptr);
  CorvTypeResolutionContext resolution(graph, context);
  resolution.newExecutorWithContext(*scoped.scope(), graph, context).run();
  ASSERT_TRUE(to->resultType());
  // The target's rule yields a plain Number, so its single mark can only have come over the edge.
  EXPECT_EQ(CryptoTaintAnalyzer::getAllCryptoTaintMetadata(*to->resultType()).size(), 1u);
  // The literal rule's own type object gained nothing.
  EXPECT_TRUE(CryptoTaintAnalyzer::getAllCryptoTaintMetadata(*shared).empty());
}

}  // namespace
}  // namespace corvane::ts
