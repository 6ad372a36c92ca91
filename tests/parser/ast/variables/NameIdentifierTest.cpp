/*
 * Exercises name nodes from construction to derived nodes: a name is split into an optional loader
 * and its elements, and the local name, parent and child are built from those parts. Nodes live in
 * an arena owned by each test. The second test follows what a derived or cloned node takes over,
 * above all its location, and the last one covers the shared constants and the two tests on
 * resource names.
 */
#include "parser/ast/variables/NameIdentifier.h"

#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

// Each row runs one text through fromFQN and then through the nodes derived from it. In
// "host!a::b" the part before the mark becomes the loader, while "!a" gives an empty loader, which
// is not the same as an absent one.
TEST(NameIdentifierTest, ElementsParentLocalNameAndLoader) {
  core::Arena arena;
  struct Case {
    const char* fqn;
    const char* name;
    std::optional<std::string> loader;
    std::vector<std::string> elements;
    const char* localName;
    std::optional<std::string> parent;  // absent: no parent
  };
  const Case cases[] = {
      {"cv::core::Strings", "cv::core::Strings", std::nullopt, {"cv", "core", "Strings"}, "Strings", "cv::core"},
      {"host!a::b", "a::b", "host", {"a", "b"}, "b", "a"},
      {"x", "x", std::nullopt, {"x"}, "x", std::nullopt},
      {"a:b", "a::b", std::nullopt, {"a", "b"}, "b", "a"},
      {"!a", "a", "", {"a"}, "a", std::nullopt},
  };
  for (const Case& c : cases) {
    NameIdentifier* id = NameIdentifier::fromFQN(arena, c.fqn);
    EXPECT_EQ(id->name(), c.name) << c.fqn;
    EXPECT_EQ(id->loader(), c.loader) << c.fqn;
    EXPECT_EQ(id->nameElements(), c.elements) << c.fqn;
    // The local name drops the loader even when the full name has one, whereas the parent below
    // keeps it.
    NameIdentifier* local = id->localName(arena);
    EXPECT_EQ(local->name(), c.localName) << c.fqn;
    EXPECT_FALSE(local->loader()) << c.fqn;
    NameIdentifier* parent = id->parent(arena);
    // A missing parent is a null pointer, and it coincides with isLocalReference: "x" has one
    // element, so it has no parent and is local.
    EXPECT_EQ(parent != nullptr, c.parent.has_value()) << c.fqn;
    EXPECT_EQ(id->isLocalReference(), !c.parent.has_value()) << c.fqn;
    if (parent) {
      EXPECT_EQ(parent->name(), *c.parent) << c.fqn;
      EXPECT_EQ(parent->loader(), c.loader) << c.fqn;
    }
  }
  // Parsing a text without elements succeeds; the failure comes only when the local name is asked
  // for.
  EXPECT_THROW(NameIdentifier::fromFQN(arena, "")->localName(arena), CorvRuntimeException);
  EXPECT_THROW(NameIdentifier::fromFQN(arena, "!")->localName(arena), CorvRuntimeException);
}

TEST(NameIdentifierTest, ParentLocationAndNodeContract) {
  core::Arena arena;
  auto input = SafeStringBasedParserInput::create("x = cv::core::Strings");
  auto* id = arena.make<NameIdentifier>("cv::core::Strings", "host");
  // The name covers indexes 4 to 21 of the input: 4 characters of "x = " and then the 17 of the
  // name, end exclusive.
  id->_location(CorvLocation::make(IndexedParserPosition::make(4, input), IndexedParserPosition::make(21, input),
                                   ResourceIdentifier("script")));
  NameIdentifier* parent = id->parent(arena);
  CorvLocationRef where = parent->location();
  EXPECT_EQ(where->startPosition()->index(), 4);
  // The end index is the start plus the length of the parent's full name, loader and mark
  // included: 4 + 13 = 17.
  EXPECT_EQ(where->endPosition()->index(), 4 + static_cast<int>(std::string("host!cv::core").size()));
  EXPECT_EQ(where->endPosition()->column(), 22);  // taken over from the end position
  EXPECT_EQ(where->resourceName().name(), "script");
  EXPECT_TRUE(parent->_annotations().empty());

  auto* same = arena.make<NameIdentifier>("cv::core::Strings", "host");
  EXPECT_TRUE(id->equals(*same));
  EXPECT_EQ(id->hashCode(), same->hashCode());
  // The loader is part of equality, so the same name without one is a different node.
  EXPECT_FALSE(id->equals(*arena.make<NameIdentifier>("cv::core::Strings")));
  EXPECT_EQ(id->toString(), "cv::core::Strings");
  EXPECT_EQ(id->fullQualifiedName(), "host!cv::core::Strings");
  EXPECT_EQ(id->productPrefix(), "NameIdentifier");
  EXPECT_TRUE(id->children().empty());
  auto* copy = cloneAst(id, arena);
  EXPECT_TRUE(copy->equals(*id));
  // The clone shares the location object itself, hence the pointer comparison.
  EXPECT_EQ(copy->_location().get(), id->_location().get());
  // A child is made from the name alone: the loader "host" is not carried over.
  EXPECT_EQ(id->child(arena, "X")->fullQualifiedName(), "cv::core::Strings::X");

  NameIdentifier* dollar = NameIdentifier::dollar(arena);
  EXPECT_EQ(dollar->name(), "$");
  EXPECT_TRUE(dollar->isAnnotatedWith<InjectedNodeAnnotation>());
  // Two calls give two nodes, so annotating or moving one leaves the other as it was.
  EXPECT_NE(NameIdentifier::dollar(arena), dollar);
  EXPECT_TRUE(NameIdentifier::dollarDollar(arena)->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_FALSE(NameIdentifier::star(arena)->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_EQ(NameIdentifier::INSERTED_FAKE_VARIABLE(arena)->name(), "inserted_Corv_Fake_Variable_______");
}

TEST(NameIdentifierTest, CompanionConstantsAndTests) {
  EXPECT_EQ(NameIdentifier::ANONYMOUS_NAME().name(), "anonymous");
  EXPECT_EQ(NameIdentifier::SINCE_ANNOTATION().name(), "Since");
  EXPECT_EQ(NameIdentifier::SINCE().name(), "cv::Core::Since");
  EXPECT_EQ(NameIdentifier::DATA_FORMAT_MODULE_ANNOTATION().name(), "cv::extension::DataFormat::DataFormatExtension");
  EXPECT_EQ(NameIdentifier::CRYPTOGRAPHIC_SINK_ANNOTATION().name(), "cv::Crypto::CryptographicSink");
  for (const char* yes : {"cv::Core", "cv::core::Arrays"}) EXPECT_TRUE(NameIdentifier::isCorvaneSdkFile(ResourceIdentifier(yes)));
  // The first element must be cv in full and something must follow it: "cv" has no second element
  // and "cvx::A" merely starts with the same letters.
  for (const char* no : {"cv", "cvx::A", "Core"}) EXPECT_FALSE(NameIdentifier::isCorvaneSdkFile(ResourceIdentifier(no)));
  // The whole name has to be the star; a loader does not matter, but a star as the last element of
  // a longer name does not count.
  EXPECT_TRUE(NameIdentifier::isStarImport(ResourceIdentifier("*", "l")));
  EXPECT_FALSE(NameIdentifier::isStarImport(ResourceIdentifier("a::*")));
}

}  // namespace
}  // namespace corvane::parser
