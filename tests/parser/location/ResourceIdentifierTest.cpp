/*
 * Checks how a resource name is read, normalised and taken apart. The text form with a loader goes
 * through fromFQN, while the constructor takes the name and loader separately; both bring colons
 * to one spelling. Parent, local name and child are then derived from the elements, and equality
 * rests on name and loader together.
 */
#include "parser/location/ResourceIdentifier.h"

#include <gtest/gtest.h>

#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
namespace {

using Elements = std::vector<std::string>;

TEST(ResourceIdentifierTest, FromFullQualifiedName) {
  struct Case {
    const char* text;
    const char* name;
    std::optional<std::string> loader;
    Elements elements;
  };
  // The mark separates the loader from the name only if something follows it: "x!" is a plain name
  // without a loader. A second mark ends the name, so "a!b!c" gives loader a and name b. Texts
  // made of separators alone have an empty name and no elements.
  const Case cases[] = {
      {"host!a::b", "a::b", "host", {"a", "b"}},
      {"a::b::", "a::b", std::nullopt, {"a", "b"}},
      {"x!", "x", std::nullopt, {"x"}},
      {"!a", "a", "", {"a"}},
      {"a!b!c", "b", "a", {"b"}},
      {"", "", std::nullopt, {}},
      {"!", "", std::nullopt, {}},
      {"cv::core::Strings", "cv::core::Strings", std::nullopt, {"cv", "core", "Strings"}},
      // One spelling per name: single colons, runs of colons and leading separators are normalised.
      {"a:b", "a::b", std::nullopt, {"a", "b"}},
      {"a:::b", "a::b", std::nullopt, {"a", "b"}},
      {"::a", "a", std::nullopt, {"a"}},
      {"::", "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    ResourceIdentifier id = ResourceIdentifier::fromFQN(c.text);
    EXPECT_EQ(id.name(), c.name) << c.text;
    EXPECT_EQ(id.loader(), c.loader) << c.text;
    EXPECT_EQ(id.nameElements(), c.elements) << c.text;
  }
  // The constructor normalises too, so both spellings compare equal.
  EXPECT_EQ(ResourceIdentifier("a:b"), ResourceIdentifier("a::b"));
}

TEST(ResourceIdentifierTest, ParentLocalNameChildAndLoader) {
  ResourceIdentifier strings("cv::core::Strings", "host");
  EXPECT_EQ(strings.fullQualifiedName(), "host!cv::core::Strings");
  EXPECT_EQ(strings.toString(), "cv::core::Strings");
  EXPECT_EQ(strings.localName(), ResourceIdentifier("Strings"));
  // The local name loses the loader and so does a child, but the parent keeps it.
  EXPECT_FALSE(strings.localName().loader());
  ASSERT_TRUE(strings.parent());
  EXPECT_EQ(*strings.parent(), ResourceIdentifier("cv::core", "host"));
  EXPECT_FALSE(ResourceIdentifier("x").parent());
  EXPECT_TRUE(ResourceIdentifier("x").isLocalReference());
  EXPECT_FALSE(strings.isLocalReference());
  EXPECT_EQ(*ResourceIdentifier("a:b:c").parent(), ResourceIdentifier("a::b"));
  EXPECT_EQ(ResourceIdentifier("a::b", "host").child("c"), ResourceIdentifier("a::b::c"));
  EXPECT_EQ(ResourceIdentifier::fromElements({"a", "b"}, "l"), ResourceIdentifier("a::b", "l"));

  // Equality covers name and loader; the same full text with the loader inside the name differs.
  EXPECT_NE(ResourceIdentifier("a::b", "host"), ResourceIdentifier("a::b"));
  // The constructor does not split at the mark: here "host!a::b" is all name, and the loader is
  // absent.
  EXPECT_NE(ResourceIdentifier("a::b", "host"), ResourceIdentifier("host!a::b"));
  EXPECT_EQ(ResourceIdentifier("a::b", "host").fullQualifiedName(), ResourceIdentifier("host!a::b").fullQualifiedName());
  EXPECT_EQ(ResourceIdentifier("a::b", "host").hashCode(), ResourceIdentifier("a::b", "host").hashCode());
}

TEST(ResourceIdentifierTest, NameWithoutElementsHasNoLocalName) {
  // After normalising, none of these texts has an element that could serve as the local name.
  for (const char* text : {"", "::", ":"}) {
    // Caught by hand because the kind is checked as well; ADD_FAILURE reports a missing exception
    // and lets the other texts run.
    try {
      ResourceIdentifier(text).localName();
      ADD_FAILURE() << text;
    } catch (const CorvRuntimeException& e) {
      EXPECT_EQ(e.getKind(), "CorvRuntimeException");
    }
  }
}

}  // namespace
}  // namespace corvane::parser
