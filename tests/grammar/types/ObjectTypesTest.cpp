/*
 * Parses object types and checks their printed trees, the spans of fields, keys and attributes,
 * and the text of quoted names. Tree tables cover what is accepted and refused, and the nodes are
 * inspected directly where the printed form has no positions. Quoted names go through a helper
 * that wraps a key in a one-field object and returns its local name.
 */
#include "grammar/Types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "grammar/types/TypeRun.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/UnionTypeNode.h"

// Object types: the four shapes, fields with markers, keys with namespaces, annotations,
// attributes and quoted names.

namespace corvane::grammar {
namespace {

using testgrammar::spanOf;
using testgrammar::typeEnd;
using testgrammar::TypeRun;
using testgrammar::expectTypeTrees;

TEST(ObjectTypesTest, ShapesAndFields) {
  // The marks inside the braces must touch them and close in mirrored order, so "{-| ... |-}"
  // parses and "{|- ... -|}" does not. A lone comma is accepted in an empty object, but not before
  // the first field or twice after one. The markers after a key may be "*", "?" or "*?", never
  // "?*". Fields with the same name are both kept, and an empty attribute list prints like no
  // list.
  expectTypeTrees({
      {"{}", "({})"},
      {"{,}", "({})"},
      {"{ }", "({})"},
      {"{||}", "({||})"},
      {"{|,|}", "({||})"},
      {"{--}", "({--})"},
      {"{-||-}", "({-||-})"},
      {"{|}", "failed"},
      {"{-}", "failed"},
      {"{a: String,}", "({} (a String))"},
      {"{a: String,,}", "failed"},
      {"{,a: String}", "failed"},
      {"{a: String b: Number}", "failed"},
      {"{a String}", "failed"},
      {"{a: }", "failed"},
      {"{a: String", "failed"},
      {"{| a: String |}", "({||} (a String))"},
      {"{| a: String | Number |}", "({||} (a (| String Number)))"},
      {"{ | a: String | }", "failed"},
      {"{-| a: String |-}", "({-||-} (a String))"},
      {"{- a: String -}", "({--} (a String))"},
      {"{|- a: String -|}", "failed"},
      {"{| a: String | }", "failed"},
      {"{a * ? : String}", "({} (a*? String))"},
      {"{a*: String}", "({} (a* String))"},
      {"{a?: String}", "({} (a? String))"},
      {"{a?*: String}", "failed"},
      {"{(Key): String}", "({} ((Key) String))"},
      {"{( Key<T> ): String}", "({} ((Key<T>) String))"},
      {"{_: String}", "({} (_ String))"},
      {"{_ @(_: String): Number}", "({} (_@((_ String)) Number))"},
      {"{p#a: String}", "({} (p#a String))"},
      {"{p # a: String}", "({} (p#a String))"},
      {"{a @(x?: String, y: Number,): Boolean}", "({} (a@((x? String) (y Number)) Boolean))"},
      {"{a @(p#x: String)*?: Boolean}", "({} (a@((p#x String))*? Boolean))"},
      {"{a @(): Boolean}", "({} (a Boolean))"},
      {"{a @ (x: String): Boolean}", "failed"},
      {"{a: String} {doc: 1}", "({} (a String)){doc: 1}"},
      {"{a: {| b: Number |}}", "({} (a ({||} (b Number))))"},
      {"{a: String, a: Number}", "({} (a String) (a Number))"},
      {"{a: Array<{b: String}>, c?: (String) -> Number}", "({} (a Array<({} (b String))>) (c? (-> String Number)))"},
      {"{@A k: String}", "({} (@A k String))"},
      {"{@A _: String}", "({} (@A _ String))"},
      {"{'type': String, \"first name\": Number}", "({} (\"type\" String) (\"first name\" Number))"},
      {"{type: String}", "failed"},  // a reserved word needs quotes
      {"{/* c */ a /* d */: // e\n String}", "({} (a String))"},
  });

  // Without a schema the object ends at "}", its blanks left to the caller.
  EXPECT_EQ(typeEnd("{a: String}  "), 11);
  TypeRun run("X & {a: String, b?: Number} {doc: 1}");
  ASSERT_TRUE(run.ok());
  const auto* object = dynamic_cast<parser::ObjectTypeNode*>(testgrammar::memberOf(run.node(), 1));
  ASSERT_NE(object, nullptr);
  // The object starts at its brace, index 4, and its span includes the schema, which closes at
  // index 35.
  EXPECT_EQ(spanOf(*object), "[4, 36)");
  EXPECT_EQ(spanOf(*object->properties()[0]), "[5, 14)");
  EXPECT_EQ(spanOf(*object->properties()[1]), "[16, 26)");
  const auto* key = dynamic_cast<parser::KeyValueTypeNode*>(object->properties()[1])->key();
  // The key is the name alone. The "?" at index 17 lies outside it but inside the field, which
  // runs from 16 to 26.
  EXPECT_EQ(spanOf(*key), "[16, 17)");
}

TEST(ObjectTypesTest, AttributeListsAreLocatedWithTheirKey) {
  TypeRun run("{a @(x: String): B}");
  ASSERT_TRUE(run.ok());
  const auto* field = testgrammar::fieldOf(run.node(), 0);
  const auto* key = dynamic_cast<parser::KeyTypeNode*>(field->key());
  ASSERT_NE(key, nullptr);
  // The key reaches from its name at index 1 through the parenthesis that closes the attributes at
  // 14, while the name node covers just the a.
  EXPECT_EQ(spanOf(*key), "[1, 15)");
  EXPECT_EQ(spanOf(*key->name()), "[1, 2)");
  EXPECT_EQ(spanOf(*key->attrs()[0]), "[5, 14)");

  TypeRun any("{ _: B}");
  ASSERT_TRUE(any.ok());
  const auto* anyKey = dynamic_cast<parser::KeyTypeNode*>(testgrammar::fieldOf(any.node(), 0)->key());
  ASSERT_NE(anyKey, nullptr);
  // The key "_" has a name node with a location but no local name, so code that reads the name
  // must allow for an empty optional.
  EXPECT_FALSE(anyKey->name()->localName().has_value());
  EXPECT_EQ(spanOf(*anyKey->name()), "[2, 3)");
}

// The text of the one key of `{<key>: String}`, or nothing when that is no object type.
std::optional<std::string> keyText(const std::string& key) {
  TypeRun run("{" + key + ": String}");
  if (!run.ok()) return std::nullopt;
  // The result can be empty after a successful parse too, since "_" has no local name. The keys
  // passed in below are all quoted.
  return dynamic_cast<parser::KeyTypeNode*>(testgrammar::fieldOf(run.node(), 0)->key())->name()->localName();
}

TEST(ObjectTypesTest, QuotedNamesAreTheirTextWithQuoteEscapesResolved) {
  struct Case {
    const char* key;
    std::optional<std::string> text;
  };
  // Escapes are resolved from left to right, for the backslash and the quote that encloses the
  // name. The raw key "a\\\"b" therefore gives a, one backslash, a quote and b: the first two
  // backslashes become one and the third escapes the quote. In "a\" the backslash takes the
  // closing quote, the name never ends and nothing is returned. Empty names are refused, "$(x)"
  // stays plain text and non-ASCII bytes pass through unchanged.
  const Case cases[] = {
      {R"("first name")", "first name"},
      {R"('first name')", "first name"},
      {R"("type")", "type"},
      {R"("a\"b")", "a\"b"},
      {R"('it\'s')", "it's"},
      {R"("it's")", "it's"},
      {R"('say "hi"')", "say \"hi\""},
      {R"("a\nb")", "a\\nb"},     // other escapes stay as written
      {R"("a\'b")", "a\\'b"},     // the other quote is no escape
      {R"("a\\")", "a\\"},        // a name may end in a backslash
      {R"("a\\\"b")", "a\\\"b"},
      {"\"a\nb\"", "a\nb"},       // line breaks are part of the name
      {"\"$(x)\"", "$(x)"},
      {R"(" a")", " a"},
      {"\"\xC3\xA9t\xC3\xA9\"", "\xC3\xA9t\xC3\xA9"},
      {R"("")", std::nullopt},
      {R"('')", std::nullopt},
      {R"("a)", std::nullopt},
      {R"("a\")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(keyText(c.key), c.text) << c.key;
}

}  // namespace
}  // namespace corvane::grammar
