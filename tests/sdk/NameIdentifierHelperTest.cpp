/*
 * Pins the identifier rule and the mapping between module names and resource paths in both
 * directions: name to source path, name to precompiled path, and path back to name and loader. The
 * reverse direction runs over one table of paths, so a further case is one more row. The tests
 * share no state and can run in any order.
 */
#include "sdk/NameIdentifierHelper.h"

#include <gtest/gtest.h>

#include "grammar/Identifiers.h"

namespace corvane::sdk {
namespace {

TEST(NameIdentifierHelperTest, ValidIdentifiers) {
  for (const char* valid : {"abc", "a1_b", "Z", "If", "notAKeyword"}) EXPECT_TRUE(NameIdentifierHelper::isValidIdentifier(valid)) << valid;
  // The bytes C3 A9 are the UTF-8 form of an accented e, so letters outside ASCII are refused. An
  // underscore is refused at the front but accepted inside, as in "a1_b". The reserved word "if"
  // fails while "If" passes, so that check depends on case.
  for (const char* invalid : {"", "_a", "1a", "a-b", "a b", "\xC3\xA9t\xC3\xA9", "fun", "if", "null", "async", "---"})
    EXPECT_FALSE(NameIdentifierHelper::isValidIdentifier(invalid)) << invalid;
  // The size and both ends pin the list: a word added or removed has to be matched here.
  EXPECT_EQ(grammar::Identifiers::reservedWords.size(), 28u);
  EXPECT_EQ(grammar::Identifiers::reservedWords.front(), "if");
  EXPECT_EQ(grammar::Identifiers::reservedWords.back(), "async");
}

TEST(NameIdentifierHelperTest, ModuleNamesAndPaths) {
  using parser::ResourceIdentifier;
  const ResourceIdentifier strings("cv::core::Strings");
  EXPECT_EQ(NameIdentifierHelper::toCorvFilePath(strings, "/"), "/cv/core/Strings.cvl");
  EXPECT_EQ(NameIdentifierHelper::toCorvFilePath(strings), "/cv/core/Strings.cvl");
  EXPECT_EQ(NameIdentifierHelper::toCorvBinaryFilePath(strings, "/"), "/cv/core/Strings.bcvl");
  EXPECT_EQ(NameIdentifierHelper::toCorvFilePath(ResourceIdentifier("Core")), "/Core.cvl");
  EXPECT_EQ(NameIdentifierHelper::toCorvFilePath(ResourceIdentifier("a::b::C"), "\\"), "\\a\\b\\C.cvl");
  const ResourceIdentifier csv("x::Y", std::string("Csv"));
  // The loader name becomes the extension in lower case, while the binary path ignores the loader.
  EXPECT_EQ(NameIdentifierHelper::toCorvFilePath(csv), "/x/Y.csv");
  EXPECT_EQ(NameIdentifierHelper::toCorvBinaryFilePath(csv, "/"), "/x/Y.bcvl");

  struct Case {
    const char* path;
    std::optional<std::string> extension;
    const char* name;
    std::optional<std::string> loader;
  };
  // The exact extension ".cvl" gives no loader. Another spelling keeps its case as the loader, so
  // "a/b/C.CVL" gives "CVL". A leading "/" adds no empty segment to the name.
  const Case cases[] = {
      {"cv/core/Strings.cvl", ".cvl", "cv::core::Strings", std::nullopt},
      {"/cv/Core.cvl", ".cvl", "cv::Core", std::nullopt},
      {"x/Y.json", ".json", "x::Y", "json"},
      {"x/Y.Json", ".Json", "x::Y", "Json"},
      {"a/b/C.CVL", ".CVL", "a::b::C", "CVL"},
      {"a/b/C", std::nullopt, "a::b::C", std::nullopt},
      // Only the last segment has an extension: a dot in a folder name is no loader name.
      {"a.b/C", std::nullopt, "a.b::C", std::nullopt},
      {"", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NameIdentifierHelper::getExtension(c.path), c.extension);
    EXPECT_EQ(NameIdentifierHelper::fromCorvFilePath(c.path, "/"), ResourceIdentifier(c.name, c.loader));
  }
  // Lower case again, whereas getExtension() keeps the case found in the path.
  EXPECT_EQ(NameIdentifierHelper::extensionOf(ResourceIdentifier("x::Y", std::string("JSON"))), ".json");
}

TEST(NameIdentifierHelperTest, StandardLibraryPlacesFromSourceOrPrecompiledForm) {
  using parser::ResourceIdentifier;
  EXPECT_TRUE(NameIdentifierHelper::isStandardLibraryPlace(ResourceIdentifier("cv::Core")));
  // The loader "bcvl" is accepted, but the module must exist too: cv::NoSuchModule fails with that
  // same loader.
  EXPECT_TRUE(NameIdentifierHelper::isStandardLibraryPlace(ResourceIdentifier("cv::core::Strings", std::string("bcvl"))));
  EXPECT_FALSE(NameIdentifierHelper::isStandardLibraryPlace(ResourceIdentifier("cv::Core", std::string("json"))));
  EXPECT_FALSE(NameIdentifierHelper::isStandardLibraryPlace(ResourceIdentifier("cv::NoSuchModule", std::string("bcvl"))));
  EXPECT_FALSE(NameIdentifierHelper::isStandardLibraryPlace(ResourceIdentifier("anonymous")));
}

}  // namespace
}  // namespace corvane::sdk
