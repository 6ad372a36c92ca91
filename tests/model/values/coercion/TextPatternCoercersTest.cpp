/*
 * Checks how texts, keys and names become regex and URI values, and which inputs are refused. The
 * fixture's helpers go through the type object of a TypeKind, while the schema tests call
 * RegexCoercer and UriCoercer directly so that they can pass a schema of their own. Refusals are
 * tried on two routes with the same input: coerce must throw, and coerceMaybe must come back
 * empty.
 */
#include "model/values/coercion/TextPatternCoercers.h"

#include <gtest/gtest.h>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/regex/PatternSyntaxException.h"
#include "model/values/NameValue.h"
#include "model/values/TypeValue.h"
#include "model/values/coercion/CoercionFixture.h"

namespace corvane::model {
namespace {

using UnsupportedCoercion = core::UnsupportedTypeCoercionException;

class TextPatternCoercersTest : public testing::CoercionTest {
 protected:
  // The fixed place *here is passed on each call, so a result or error whose place reads "here"
  // took it from the coercion and not from the source value.
  ValueRef coerce(TypeKind target, const ValueRef& value) { return typeOf(target).coerce(value, *here, ctx()); }
  platform::RegexRef regexOf(const ValueRef& value) { return coerce(TypeKind::Regex, value)->evaluate(ctx()).as<platform::RegexRef>(); }
};

TEST_F(TextPatternCoercersTest, TextsKeysAndNamesCompileAsPatterns) {
  EXPECT_TRUE(regexOf(str("a+b"))->matches(u"aab"));
  EXPECT_FALSE(regexOf(str("a+b"))->matches(u"b"));
  EXPECT_EQ(regexOf(key("abc"))->pattern(), u"abc");
  // The dot comes back unescaped, so a name is used as pattern source and not as quoted literal
  // text.
  EXPECT_EQ(regexOf(makeRef<const NameValue>(QualifiedName(u"n.m")))->pattern(), u"n.m");
  const ValueRef regex = coerce(TypeKind::Regex, str("x"));
  EXPECT_EQ(placeOf(*regex), "here");
}

TEST_F(TextPatternCoercersTest, AnInvalidPatternIsAPatternSyntaxErrorAtTheCoercion) {
  // An unclosed group raises the regex syntax error, not UnsupportedCoercion, yet coerceMaybe
  // below still turns it into an absent result.
  const auto e = failureOf<core::PatternSyntaxException>([&] { coerce(TypeKind::Regex, str("(")); });
  EXPECT_EQ(placeOf(e), "here");
  EXPECT_FALSE(e.message().empty());
  EXPECT_FALSE(typeOf(TypeKind::Regex).coerceMaybe(str("("), *here, ctx()));
}

TEST_F(TextPatternCoercersTest, ARegexTakesTheNewSchemaAndKeepsItsPattern) {
  const platform::RegexRef pattern = platform::Regex::compile(u"[a-z]+");
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  const ValueRef regex = RegexCoercer::instance()->coerce(makeRef<const RegexValue>(pattern), schema, *here, ctx());
  // Compares pointers, so recompiling an equal pattern would fail here: the new value must share
  // the compiled object.
  EXPECT_EQ(regex->evaluate(ctx()).as<platform::RegexRef>().get(), pattern.get());
  EXPECT_EQ(regex->schema(ctx()).get(), schema.get());
}

TEST_F(TextPatternCoercersTest, UrisFromTexts) {
  for (const char* text : {"urn:a:b", "a/b", "http://host:8080/p?q#f", ""}) {
    const ValueRef uri = coerce(TypeKind::Uri, str(text));
    EXPECT_EQ(uri->evaluate(ctx()).as<platform::Uri>().toString(), text);
    EXPECT_EQ(placeOf(*uri), "here");
  }
  const platform::Uri parsed = platform::Uri::parse(u"urn:x");
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  const ValueRef rewrapped = UriCoercer::instance()->coerce(makeRef<const UriValue>(parsed), schema, *here, ctx());
  EXPECT_EQ(rewrapped->evaluate(ctx()).as<platform::Uri>(), parsed);
  EXPECT_EQ(rewrapped->schema(ctx()).get(), schema.get());
}

TEST_F(TextPatternCoercersTest, AnInvalidUriIsACoercionErrorWithTheParsersReason) {
  const UnsupportedCoercion e = failureOf<UnsupportedCoercion>([&] { coerce(TypeKind::Uri, str("a b")); });
  // Only the start of the message is fixed, because the rest is the URI parser's own wording; the
  // size check then requires that some reason follows.
  const std::string prefix = "Cannot coerce String (\"a b\") to Uri, caused by: ";
  EXPECT_EQ(e.message().rfind(prefix, 0), 0u) << e.message();
  EXPECT_GT(e.message().size(), prefix.size());
  EXPECT_EQ(placeOf(e), "here");
  EXPECT_FALSE(typeOf(TypeKind::Uri).coerceMaybe(str("a b"), *here, ctx()));
}

TEST_F(TextPatternCoercersTest, OtherKindsAreRefusedWithThePlainTarget) {
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  const struct {
    TypeKind target;
    ValueRef value;
    const char* message;
  } rows[] = {
      {TypeKind::Regex, num(1), "Cannot coerce Number (1) to Regex"},
      {TypeKind::Regex, boolean(true), "Cannot coerce Boolean (true) to Regex"},
      {TypeKind::Uri, key("k"), "Cannot coerce Key (\"k\") to Uri"},
      {TypeKind::Uri, makeRef<const NameValue>(QualifiedName(u"n")), "Cannot coerce Name (\"n\") to Uri"},
  };
  for (const auto& row : rows) {
    // The target carries a schema, yet the expected messages name just Regex or Uri.
    const TypeRef target = typeOf(row.target).withSchema(schema);
    EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { target->coerce(row.value, *here, ctx()); }), row.message);
    EXPECT_FALSE(target->coerceMaybe(row.value, *here, ctx()));
  }
}

}  // namespace
}  // namespace corvane::model
