// The writer of the language's own notation: layout with and without indentation, quoting and
// escaping of keys, strings and schema names, schema suffixes, binaries, regexes, temporal values,
// namespaces declared in the header or in do blocks, the collection limit and its read-once rule.
#include <gtest/gtest.h>

#include <atomic>

#include "core/functions/WriteFunctionValue.h"
#include "interpreted/module/CorvFormatTesting.h"
#include "model/structure/NameSeq.h"
#include "model/values/AttributesValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/RangeValue.h"
#include "model/values/TemporalValues.h"
#include "model/values/TypeValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "platform/time/IsoText.h"

namespace corvane::interpreted {
namespace {

using model::ValueRef;

// Builds values by hand, writes them and compares the whole text, so separators, line breaks and
// even trailing spaces are part of what is pinned. The helpers chain up for namespaced objects:
// `in` makes a qualified name, `attributes` pairs such names with values, `member` turns name and
// attributes into a key, and `objectOf` joins keys and values. The text then comes from `write`,
// given options and header namespaces where a test needs them, or from `line` for the layout
// without indentation. Tests about reading watch the source through counters or flags local to the
// test.
class CorvWriterTest : public corvtest::CorvFormatTest {
 protected:
  // Null attributes stand for a key that has none, the usual case here.
  static ValueRef member(model::QualifiedName name, ValueRef attributes = nullptr) {
    return makeRef<const model::DefaultKeyValue>(std::move(name), std::move(attributes));
  }
  static model::QualifiedName in(const char16_t* prefix, const char16_t* uri, const char16_t* name) {
    return model::QualifiedName(std::u16string(name), model::Namespace(prefix, uri));
  }
  // Takes ready-made key values instead of plain strings, so a key can carry a namespace or
  // attributes. Members keep the order given, which the expected texts rely on.
  static ValueRef objectOf(std::vector<std::pair<ValueRef, ValueRef>> members) {
    std::vector<model::KeyValuePair> pairs;
    for (auto& [key, value] : members) pairs.emplace_back(key, value);
    return model::ObjectValues::of(std::move(pairs));
  }
  // Each name is wrapped in a NameValue and the pairs keep their order, so the attributes are
  // written in the order listed.
  static ValueRef attributes(std::vector<std::pair<model::QualifiedName, ValueRef>> list) {
    std::vector<model::NameValuePair> pairs;
    for (auto& [name, value] : list) pairs.emplace_back(makeRef<const model::NameValue>(name), value);
    return makeRef<const model::MaterializedAttributesValue>(makeRef<model::SeqNameSeq>(std::move(pairs)));
  }
};

TEST_F(CorvWriterTest, LaysOutValuesWithAndWithoutIndentation) {
  struct Case {
    ValueRef value;
    const char* indented;
    const char* oneLine;
  };
  // Array items are separated by a comma and a space, and the space stays before the line break
  // when indented; object members have a bare comma. Empty arrays and objects stay closed up in
  // both layouts. Numbers lose trailing zeros (1.50 becomes 1.5) but keep an exponent (1E+3), and
  // the range 1 to 3 is written out as its items.
  const Case cases[] = {
      {array({num(1), num(2)}), "[\n  1, \n  2\n]", "[1, 2]"},
      {object({{"a", num(1)}, {"b", num(2)}}), "{\n  a: 1,\n  b: 2\n}", "{a: 1,b: 2}"},
      {object({{"a", array({object({})})}, {"b", array({})}}), "{\n  a: [\n    {}\n  ],\n  b: []\n}", "{a: [{}],b: []}"},
      {array({boolean(true), null(), dec("1.50"), dec("1E+3"), str("x")}),
       "[\n  true, \n  null, \n  1.5, \n  1E+3, \n  \"x\"\n]", "[true, null, 1.5, 1E+3, \"x\"]"},
      {makeRef<const model::RangeValue>(model::CVRange::inclusiveRange(model::Number(1), model::Number(3))),
       "[\n  1, \n  2, \n  3\n]", "[1, 2, 3]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(c.value), c.indented);
    EXPECT_EQ(line(c.value), c.oneLine);
  }
  // Indentation has no effect on a lone scalar. In the nested array the string is repeated once
  // per depth, so the 1 at depth two gets two tabs.
  EXPECT_EQ(write(str("x"), {{"indent", std::string("\t")}}), "\"x\"");
  EXPECT_EQ(write(array({array({num(1)})}), {{"indent", std::string("\t")}}), "[\n\t[\n\t\t1\n\t]\n]");
}

TEST_F(CorvWriterTest, QuotesKeysThatAreNoPlainNameAndEscapesEveryBackslash) {
  struct Case {
    const char* key;
    const char* written;
  };
  // Digits and underscores are fine after the first letter, but a leading digit, a hyphen, an
  // empty key, a non-ASCII letter or a word such as `if` or `type` forces quotes. Inside the
  // quotes both the quote and the dollar sign are escaped.
  for (const Case& c : {Case{"a1", "a1"}, Case{"a_b", "a_b"}, Case{"if", "\"if\""}, Case{"type", "\"type\""},
                        Case{"1a", "\"1a\""}, Case{"a-b", "\"a-b\""}, Case{"", "\"\""}, Case{"é", "\"é\""},
                        Case{"a\"$", "\"a\\\"\\$\""}}) {
    EXPECT_EQ(line(object({{c.key, num(1)}})), std::string("{") + c.written + ": 1}") << c.key;
  }
  struct Text {
    std::u16string text;
    const char* written;
  };
  const Text texts[] = {
      {u"\"$\n", R"("\"\$\n")"},
      {u"\\u0041", R"("\\u0041")"},  // reads back as the six characters, not as "A"
      {u"a\\b", R"("a\\b")"},
      {u"\u0085\u00e9\u000b\u200c", R"("\u0085é\u000b\u200c")"},
      {u"'/\U0001F600", "\"'/\xF0\x9F\x98\x80\""},
  };
  for (const Text& t : texts) EXPECT_EQ(write(text(t.text)), t.written) << t.written;
}

TEST_F(CorvWriterTest, WritesSchemasBinariesRegexesAndTemporalValues) {
  const ValueRef formatted = model::StringValue::fromUtf8("s", {}, schemaOf({{"format", str("x")}, {"a-b", num(1)}}));
  EXPECT_EQ(write(formatted), R"("s" as String {format: "x", "a-b": 1})");
  EXPECT_EQ(write(formatted, {{"ignoreSchema", true}}), R"("s")");
  // A schema without entries leaves no suffix at all, not an empty one.
  EXPECT_EQ(write(model::NumberValue::apply(model::Number(1), {}, schemaOf({}))), "1");

  // The base of a binary is written whatever ignoreSchema says; its own schema follows as a second
  // suffix, its own base unchanged.
  EXPECT_EQ(write(bytes("abc")), R"("YWJj" as Binary {base: "64"})");
  EXPECT_EQ(write(bytes("abc"), {{"ignoreSchema", true}}), R"("YWJj" as Binary {base: "64"})");
  const ValueRef based = model::AsValue::apply(bytes("abc"), schemaOf({{"base", str("16")}, {"k", num(1)}}), {}, ctx());
  EXPECT_EQ(write(based), R"("YWJj" as Binary {base: "64"} as Binary {base: "16", k: 1})");
  EXPECT_EQ(write(based, {{"ignoreSchema", true}}), R"("YWJj" as Binary {base: "64"})");

  // The slash is the delimiter here, so it gains a backslash, unlike in a string; the backslash of
  // \d is not doubled.
  EXPECT_EQ(write(model::RegexValue::apply(u"a/b\\d")), R"(/a\/b\d/)");
  EXPECT_EQ(write(makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-05-01"))), "|2024-05-01|");
  // 744 hours are exactly 31 days, yet the period keeps its hours and is not folded into days.
  EXPECT_EQ(write(makeRef<const model::PeriodValue>(platform::Duration::parse("PT744H"))), "|PT744H|");
  // Other kinds are their String text, never with a schema.
  EXPECT_EQ(write(key("k")), R"("k")");
  EXPECT_EQ(write(makeRef<const model::DefaultTypeValue>(model::RuntimeTypes::ref(model::TypeKind::String))),
            R"("String")");
}

TEST_F(CorvWriterTest, DeclaresNamespacesInTheHeaderOrInADoBlock) {
  const ValueRef inP = objectOf({{member(in(u"p", u"u", u"a")), num(1)}});
  EXPECT_EQ(write(inP), "do {\n  ns p u\n  ---\n  {\n    p#a: 1\n  }\n}");
  // A namespace of the header is not declared again; its keys take the header's prefix.
  EXPECT_EQ(write(objectOf({{member(in(u"q", u"u", u"a")), num(1)}}), {}, {{parser::UnknownLocation::ref(), "h", "u"}}),
            "%cv 2.0\nns h u\n---\n{\n  h#a: 1\n}");
  // When the header gets one prefix twice, the first URI stays and the second declaration is
  // dropped.
  EXPECT_EQ(write(num(1), {}, {{parser::UnknownLocation::ref(), "p", "u"}, {parser::UnknownLocation::ref(), "p", "v"}}),
            "%cv 2.0\nns p u\n---\n1");
  // A namespace with an empty URI is not declared, though the header itself is still written.
  EXPECT_EQ(write(num(1), {}, {{parser::UnknownLocation::ref(), "p", ""}}), "%cv 2.0\n---\n1");
  // An empty indent takes the line breaks out of the header as well as out of the body.
  EXPECT_EQ(write(num(1), {{"indent", std::string()}}, {{parser::UnknownLocation::ref(), "p", "u"}}),
            "%cv 2.0ns p u---1");
  // The same prefix for two URIs, and no prefix at all.
  EXPECT_EQ(line(objectOf({{member(in(u"p", u"u", u"a")), num(1)}, {member(in(u"p", u"v", u"b")), num(2)},
                           {member(in(u"", u"w", u"c")), num(3)}})),
            "do {ns p uns p0 vns ns2 w---{p#a: 1,p0#b: 2,ns2#c: 3}}");
  // Attribute names are declared before the key's own; a nested object declares only what is new.
  const ValueRef nested = objectOf(
      {{member(model::QualifiedName(u"a"), attributes({{in(u"x", u"X", u"n"), num(1)}, {model::QualifiedName(u"m"), str("v")}})),
        objectOf({{member(in(u"y", u"Y", u"k")), num(2)}, {member(in(u"x", u"X", u"j")), num(3)}})}});
  // The outer block is there only for the attribute x#n, as the key a has no namespace. The inner
  // block declares y alone, and x#j relies on the x still in scope from outside.
  EXPECT_EQ(line(nested), "do {ns x X---{a @(x#n: 1, m: \"v\"): do {ns y Y---{y#k: 2,x#j: 3}}}}");
}

TEST_F(CorvWriterTest, TheCollectionLimitStopsReadingButNotTheNamespaces) {
  // Counts every pull, including one that would find the end, so reading a single item too far
  // shows up in the number.
  std::atomic<int> pulled{0};
  const ValueRef five = makeRef<const model::IteratorArrayValue>(model::makeFunctionIterator<ValueRef>(
      [&pulled]() -> std::optional<ValueRef> { return ++pulled <= 5 ? std::optional(num(pulled)) : std::nullopt; }));
  EXPECT_EQ(write(five, {{"maxCollectionSize", 2}}), "[\n  1, \n  2\n]");
  // Exactly two: the writer stops at the limit without pulling a third item to see whether more
  // follow.
  EXPECT_EQ(pulled.load(), 2);
  const ValueRef three =
      objectOf({{key("a"), num(1)}, {key("b"), num(2)}, {member(in(u"p", u"u", u"c")), num(3)}});
  EXPECT_EQ(line(three), "do {ns p u---{a: 1,b: 2,p#c: 3}}");
  // The member p#c lies beyond the limit of 2 and is left out, but its namespace is still
  // declared, so declarations are gathered from all members, not just the written ones.
  EXPECT_EQ(write(three, {{"maxCollectionSize", 2}, {"indent", std::string()}}), "do {ns p u---{a: 1,b: 2}}");
  // With a limit of 0 a non-empty array still opens its layout and leaves an indented blank line;
  // only a truly empty array is written as [] when indented.
  EXPECT_EQ(write(array({num(1)}), {{"maxCollectionSize", 0}}), "[\n  \n]");
  EXPECT_EQ(write(array({num(1)}), {{"maxCollectionSize", 0}, {"indent", std::string()}}), "[]");
  EXPECT_EQ(write(array({}), {{"maxCollectionSize", 0}}), "[]");
}

TEST_F(CorvWriterTest, ValueTextsOfMessagesAreOneLineAndLeaveReadOnceValuesUnread) {
  EXPECT_EQ(core::WriteFunctionValue::toCvString(*object({{"a", array({num(1), num(2)})}, {"b", bytes("abc")}}), false,
                                                 ctx()),
            R"({a: [1, 2],b: "YWJj" as Binary {base: "64"}})");
  const ValueRef formatted = model::StringValue::fromUtf8("s", {}, schemaOf({{"format", str("x")}}));
  EXPECT_EQ(core::WriteFunctionValue::toCvString(*formatted, true, ctx()), R"("s")");
  // The 80 must not be taken as a bool: it would count as true and drop the schema, as in the
  // check above.
  EXPECT_EQ(core::WriteFunctionValue::toCvString(*formatted, 80, ctx()), R"("s" as String {format: "x"})");
  bool read = false;
  // The comma operator sets the flag before reporting the end, so even one attempt to read is
  // noticed. The array is in fact empty, but the text shows [...] because nobody looked.
  const ValueRef once = makeRef<const model::IteratorArrayValue>(model::makeFunctionIterator<ValueRef>(
      [&read]() -> std::optional<ValueRef> { return read = true, std::nullopt; }));
  EXPECT_EQ(core::WriteFunctionValue::toCvString(*array({once}), false, ctx()), "[[...]]");
  EXPECT_FALSE(read);
}

TEST_F(CorvWriterTest, DeclaresItsOptionsInOrder) {
  // The vectors are compared element by element, so moving an option fails the test just as adding
  // or removing one does.
  EXPECT_EQ(module::builtInFormat<kCorvDataFormat>().writerSettingsDefinition()->optionNames(),
            (std::vector<std::string>{"bufferSize", "deferred", "onlyData", "indent", "ignoreSchema",
                                      "maxCollectionSize"}));
  EXPECT_EQ(module::builtInFormat<kCorvDataFormat>().readerSettingsDefinition()->optionNames(),
            (std::vector<std::string>{"onlyData", "externalResources", "hostModule", "astMode", "privileges"}));
  const module::ModuleOptionRef onlyData = module::builtInFormat<kCorvDataFormat>().readerOptions().find("onlyData");
  EXPECT_EQ(std::get<bool>(onlyData->defaultValue()), true);
  EXPECT_TRUE(module::builtInFormat<kCorvDataFormat>().readerOptions().find("privileges")->isSecurityKind());
  EXPECT_TRUE(module::builtInFormat<kCorvDataFormat>().readerOptions().find("astMode")->internal());
  EXPECT_TRUE(module::builtInFormat<kCorvDataFormat>().acceptsMimeType(parser::MimeType("text", "cv")));
  EXPECT_FALSE(module::builtInFormat<kCorvDataFormat>().acceptsMimeType(parser::MimeType("application", "json")));
}

}  // namespace
}  // namespace corvane::interpreted
