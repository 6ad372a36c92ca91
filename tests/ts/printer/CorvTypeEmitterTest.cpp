/*
 * Pins down the exact text CorvTypeEmitter prints for a type, down to spaces and line breaks.
 * Types come either from short scripts, parsed and looked up by declared name, or from hand-built
 * nodes in a TypeArena where a test needs a shape or a cycle that is easier to make directly. A
 * config chooses the form of the text and is handed to a printer, which also remembers the
 * namespace prefixes it has given out. Later tests turn to labels: how deep they go, how they are
 * shortened and when they replace the structure.
 */
#include "ts/printer/CorvTypeEmitter.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "parser/ast/variables/NameIdentifier.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeFixture.h"
#include "ts/Types.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

using Tweak = std::function<void(CorvTypeEmitterConfig&)>;
void none(CorvTypeEmitterConfig&) {}
void pretty(CorvTypeEmitterConfig& c) { c.prettyPrint = true; }
// Literals widen to their base types, so `"hi" | 42 | false` prints as `String | Number |
// Boolean`.
void noLiterals(CorvTypeEmitterConfig& c) { c.useLiteralType = false; }
// A reference prints as it is written, `Person.name`, where the default expands its target to `{
// name: String }.name`.
void noFollow(CorvTypeEmitterConfig& c) { c.followReference = false; }
// Matters for the closed `{| |}`, which otherwise prints as `{|  |}`; a plain `{}` prints as
// `Object` even without it.
void emptyAsText(CorvTypeEmitterConfig& c) { c.emptyObjectWithText = true; }
// The outer object keeps its braces and each property below it collapses, so two properties give
// `{..., ...}`.
void depthZero(CorvTypeEmitterConfig& c) { c.maxDepth = 0; }
void nameOnly(CorvTypeEmitterConfig& c) { c.nameOnly = true; }
// Drops what follows `<~` but not the braces written directly after the type: `String {format:
// "yyyy"}` keeps its format.
void skipMetadata(CorvTypeEmitterConfig& c) { c.skipCorvTypeMetadata = true; }
// Merges only where a simpler type exists: `String & Any` becomes `String`, while `String &
// Number` stays as it is. It also reaches into type arguments, as in `Array<"a" & String>`.
void simplify(CorvTypeEmitterConfig& c) { c.simplifyTypes = true; }
// Leaves out a property that leads back to the type being printed, so a Tree holding nothing but
// its children prints as `{}`.
void skipRecursive(CorvTypeEmitterConfig& c) { c.skipRecursive = true; }

// Type directives parsed, converted through the unit's resolver and printed with the builder's
// defaults changed by the tweak.
TEST(CorvTypeEmitterTest, PrintsConvertedTypeDirectives) {
  struct Case {
    const char* header;  // declares T
    // Applied to a config already built, so a row shows the effect of one changed setting against
    // the defaults.
    Tweak tweak;
    const char* expected;
  };
  // Whitespace is part of each expectation. A lone property with a simple value is padded, `{ a*?:
  // String }`, while two properties, or one holding a larger object, print tight. Pretty printing
  // leaves a space after the comma before the line break, and inside `Array<...>` the breaks
  // vanish but the indents remain. Unnamed function parameters are named by position, `$` then
  // `$$`. The last row is a cycle of bare references, which ends in a name rather than in endless
  // expansion.
  const Case cases[] = {
      {"type T = {name: String, age?: Number}", none, "{name: String, age?: Number}"},
      {"type T = {name: String, age?: Number}", pretty, "{\n  name: String, \n  age?: Number\n}"},
      {"type T = {| id: Number |}", none, "{| id: Number |}"},
      {"type T = {-| id: Number |-}", none, "{-| id: Number |-}"},
      {"type T = {}", none, "Object"},
      {"type T = {| |}", none, "{|  |}"},
      {"type T = {| |}", emptyAsText, "Object"},
      {"type T = {a: {b: String, c: String}}", none, "{a: {b: String, c: String}}"},
      {"type T = Array<{a: String, b: Number}>", pretty, "Array<{  a: String,   b: Number}>"},
      {"type T = { a @(x: String): Number }", none, "{ a @(x: String): Number }"},
      {"type T = { a*?: String }", none, "{ a*?: String }"},
      {"type T = { \"first-name\": String }", none, "{ \"first-name\": String }"},
      {"ns a urn:a\ntype T = { a#id: String }", none, "{ ns0#id: String } \nns ns0 urn:a\n"},
      {"type T = \"hi\"", none, "\"hi\""},
      {"type T = 42", none, "42"},
      {"type T = true", none, "true"},
      {"type T = \"hi\" | 42 | false", noLiterals, "String | Number | Boolean"},
      {"type T = String | Null", none, "String | Null"},
      {"type T = String | Null <~ {a: 1}", none, "(String | Null) <~ { \"a\": 1}"},
      {"type T = String {format: \"yyyy\"}", skipMetadata, "String {\"format\": \"yyyy\"}"},
      {"type T = String {format: \"yyyy\"} <~ {a: [1, true, \"x\"], d: |2020-01-01|, r: /a.b/, s: \"q\\\"\"}", none,
       "String {\"format\": \"yyyy\"} <~ { \"a\": [1, true, \"x\"],\n\"d\": |2020-01-01|,\n\"r\": /a.b/,\n\"s\": \"q\\\"\"}"},
      {"type T = String <~ {o: {}, p: {a: 1}, q: {a: 1, b: 2}}", none,
       "String <~ { \"o\": {  },\n\"p\": { \"a\": 1 },\n\"q\": {\"a\": 1, \"b\": 2}}"},
      {"type T = String <~ {q: {a: 1, b: 2}}", pretty, "String <~ { \"q\": {\n  \"a\": 1, \n  \"b\": 2\n}}"},
      {"type T = (a: String, b?: Number) -> Boolean", none, "(a: String, b?: Number) -> Boolean"},
      {"type T = (String, Number, x: Boolean) -> Null", none, "($: String, $$: Number, x: Boolean) -> Null"},
      {"type T = Array", none, "Array<Any>"},
      {"type T = Array<String, Number>", none, "Array<String>"},
      {"type T = Type", none, "Type<Any>"},
      {"type T = Date | Key | Namespace | Uri | Regex | Binary | Period | TimeZone", none,
       "Date | Key | Namespace | Uri | Regex | Binary | Period | TimeZone"},
      {"type T = String & {a: Number}", none, "String & { a: Number }"},
      {"type T = {a: String, b: Number}", depthZero, "{..., ...}"},
      {"type T = String | String", simplify, "String"},
      {"type T = String & Any", simplify, "String"},
      {"type T = String & Any", none, "String & Any"},
      {"type T = {a: String} & {b: Number}", simplify, "{a: String, b: Number}"},
      {"type T = String & Number", simplify, "String & Number"},
      {"type T = Array<\"a\" & String>", simplify, "Array<\"a\">"},
      {"type Person = {name: String}\ntype T = Person.name", noFollow, "Person.name"},
      {"type Person = {name: String}\ntype T = Person.\"first-name\"", noFollow, "Person.\"first-name\""},
      {"type Person = {name: String}\ntype T = Person.name", none, "{ name: String }.name"},
      {"type User = {name: String, id: Number}\ntype T = User", nameOnly, "T"},
      {"type Map<K, V> = {k: K, v: V}\ntype T = Map<String, Number>", noFollow, "Map<String,Number>"},
      {"type Map<K, V> = {k: K, v: V}\ntype T = Map<String, Number>", pretty, "Map<String, Number>"},
      {"type Map<K, V> = {k: K, v: V}\ntype T = Map<String, Number>", none, "{k: String, v: Number}"},
      {"type Tree = {children: Array<Tree>}\ntype T = Tree", skipRecursive, "{}"},
      {"type A = B\ntype B = A\ntype T = A", none, "B"},
  };
  for (const auto& c : cases) {
    TypeScript script(c.header);
    CorvTypeEmitterConfig config = CorvTypeEmitterConfigBuilder().build();
    c.tweak(config);
    // A new printer per row restarts prefix numbering at ns0; a shared one would carry prefixes
    // from one row into the next.
    EXPECT_EQ(CorvTypeEmitter(config).toString(script.declared("T")), c.expected) << c.header;
  }
}

TEST(CorvTypeEmitterTest, APrinterKeepsItsNamespacePrefixesAcrossCalls) {
  TypeScript script("ns a urn:a\nns b urn:b\ntype A = { a#id: String }\ntype B = { b#id: String, a#x: Number }");
  CorvTypeEmitter printer;
  // The script's own prefix `a` is not reused: the printer numbers URIs in the order it meets
  // them, so urn:a becomes ns0.
  EXPECT_EQ(printer.toString(script.declared("A")), "{ ns0#id: String } \nns ns0 urn:a\n");
  // urn:b is met first here but gets ns1, because ns0 was taken by the call above. Swapping the
  // two calls would swap the numbers.
  EXPECT_EQ(printer.toString(script.declared("B")), "{ns1#id: String, ns0#x: Number} \nns ns0 urn:a\nns ns1 urn:b\n");
  EXPECT_EQ(printer.getPrefixFor("urn:b"), "ns1");
  // Asking for the prefix of a known URI added no third entry.
  EXPECT_EQ(printer.namespacePrefixes().size(), 2u);
}

TEST(CorvTypeEmitterTest, PrintsTheKindsNoDirectiveWrites) {
  TypeArena arena;
  auto* string = arena.make<StringType>();
  auto* number = arena.make<NumberType>();
  // The second argument is the upper bound, printed as `T <: String`.
  auto* t = arena.make<TypeParameter>("T", string);
  const FunctionType* generic = arena.make<FunctionType>(std::vector<const TypeParameter*>{t},
                                                         std::vector<FunctionTypeParameter>{{"value", t, false, nullptr}}, t);
  CorvTypeEmitterConfig bounded;
  bounded.printFunctionConstrains = true;
  EXPECT_EQ(CorvTypeEmitter(bounded).toString(*generic), "<T <: String>(value: T) -> T");
  // Without printFunctionConstrains the whole `<...>` list goes, not just the bound.
  EXPECT_EQ(CorvTypeEmitter().toString(*generic), "(value: T) -> T");

  auto* both = arena.make<TypeParameter>("T", string, number, 7);
  CorvTypeEmitterConfig ids;
  ids.printTypeBounds = true;
  ids.printTypeParamInstanceId = true;
  // With both bounds set only the lower one, Number, is printed; the instance id 7 follows the
  // name as `@7`.
  EXPECT_EQ(CorvTypeEmitter(ids).toString(*both), "T@7 :> Number");

  auto* dynamic = arena.make<TypeParameter>("_Undefined0");
  const auto* untyped = arena.make<FunctionType>(
      std::vector<const TypeParameter*>{}, std::vector<FunctionTypeParameter>{{"x", dynamic, false, nullptr}},
      arena.make<DynamicReturnType>(std::vector<FunctionTypeParameter>{}, nullptr));
  // A parameter whose type is dynamic, marked by the `_Undefined` name, prints without a type, and
  // a dynamic return prints as `?`.
  EXPECT_EQ(CorvTypeEmitter().toString(*untyped), "(x) -> ?");

  auto* key = arena.make<KeyType>(arena.make<NameType>());
  EXPECT_EQ(CorvTypeEmitter().toString(*key), "Key");
  EXPECT_EQ(CorvTypeEmitter().toString(*key, true), "_");
  EXPECT_EQ(CorvTypeEmitter().toString(*arena.make<NameType>()), "Name");
}

// A reference whose target holds the reference itself prints its name where it meets itself.
class FixedTarget final : public TypeRef {
 public:
  const CorvType* ref() const override { return target; }
  // Not owned, and null until a test sets it. Being settable after the reference exists is what
  // allows a type to contain a reference to itself.
  const CorvType* target = nullptr;
};

TEST(CorvTypeEmitterTest, AReferenceMetAgainPrintsItsName) {
  TypeArena arena;
  auto* name = arena.make<parser::NameIdentifier>("Tree");
  FixedTarget holder;
  const auto* tree = arena.make<SimpleReferenceType>(name, std::nullopt, &holder);
  auto* key = arena.make<KeyType>(arena.make<NameType>(parser::QName{"children", std::nullopt, false}));
  // Closes the cycle: tree refers to holder, holder to this object, and the object to tree again
  // through its array. Before this line the reference has no target.
  holder.target = arena.make<ObjectType>(Properties{KeyValuePairType::make(arena, key, arena.make<ArrayType>(tree))});

  // The outer reference is expanded once; the inner one, met while its own target is being
  // printed, falls back to its name.
  EXPECT_EQ(CorvTypeEmitter().toString(*tree), "{ children: Array<Tree> }");
  CorvTypeEmitterConfig c;
  c.skipRecursive = true;
  EXPECT_EQ(CorvTypeEmitter(c).toString(*tree), "{}");
  // Resets the config so that skipRecursive does not leak into the next check.
  c = {};
  c.prettyPrint = true;
  EXPECT_EQ(CorvTypeEmitter(c).toString(*tree), "Tree");
  c = {};
  c.followReference = false;
  EXPECT_EQ(CorvTypeEmitter(c).toString(*tree), "Tree");
}

// A reference's label prints its arguments 10 levels deep in all, the labels of arguments that are
// references included: a label does not grow with the depth of its arguments.
TEST(CorvTypeEmitterTest, ALabelsDepthLimitHoldsThroughTheLabelsOfItsArguments) {
  TypeArena arena;
  auto* name = arena.make<parser::NameIdentifier>("T");
  FixedTarget holder;
  holder.target = arena.make<NumberType>();
  const CorvType* type = arena.make<SimpleReferenceType>(name, std::nullopt, &holder);
  // Each pass wraps the previous type as the only argument, giving 1000 levels around a plain `T`.
  for (int i = 0; i < 1000; ++i) type = arena.make<SimpleReferenceType>(name, Types{type}, &holder);
  // Builds the expected text: nested(2) is `T<T<...>>`.
  const auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "T<";
    text += "...";
    for (int i = 0; i < levels; ++i) text += ">";
    return text;
  };
  EXPECT_EQ(type->label(), nested(12));
  const auto* pair = arena.make<SimpleReferenceType>(name, Types{type, arena.make<StringType>()}, &holder);
  // The pair's own `T<` uses up one level, so its argument shows 11 where the same type on its own
  // shows 12. The limit is shared, not restarted per argument.
  EXPECT_EQ(pair->label(), "T<" + nested(11) + ", String>");
  EXPECT_EQ(CorvTypeEmitter::toPresentableString(*pair, "", "", 1000), *pair->label());
}

// Arguments nested as deep as a chain of bounded type directives makes them label on a small
// thread: the label prints "..." where it stops, not past the stack's end.
TEST(CorvTypeEmitterTest, ArgumentsNestedBeyondTheStackPrintAnEllipsis) {
  TypeArena arena;
  auto* name = arena.make<parser::NameIdentifier>("T");
  FixedTarget holder;
  holder.target = arena.make<NumberType>();
  const CorvType* type = arena.make<SimpleReferenceType>(name, std::nullopt, &holder);
  // Built in a loop, so only the labelling can recurse 20000 levels deep.
  for (int i = 0; i < 20000; ++i) type = arena.make<SimpleReferenceType>(name, Types{type}, &holder);
  struct Work {
    const CorvType* type;
    std::string label;
  } work{type, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // 512 KiB.
  pthread_attr_setstacksize(&attributes, std::size_t{512} << 10);
  pthread_t thread;
  // A failed creation ends the test here, before the join could use a thread that never started.
  // The lambda captures nothing, as a pthread start routine requires, and reaches its data through
  // the pointer to `work`.
  ASSERT_EQ(pthread_create(&thread, &attributes, [](void* argument) -> void* {
              auto* w = static_cast<Work*>(argument);
              w->label = w->type->label().value_or("");
              return nullptr;
            }, &work), 0);
  // The thread writes into `work` on this stack frame, so it must finish before the label is read
  // or the frame ends.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  // rfind from position 0 can match only at the start, which makes this a prefix check. The exact
  // depth reached is left open.
  EXPECT_EQ(work.label.rfind("T<T<T<", 0), 0u);
  EXPECT_NE(work.label.find("..."), std::string::npos);
}

TEST(CorvTypeEmitterTest, PresentableTextsAreOneLineShortenedAndNamed) {
  TypeScript script(
      "type User = {name: String, id: Number}\n"
      "type I = {| a: Number |} & String\n"
      "type F = (aVeryLongParameterName: String, anotherVeryLongParameterName: Number) -> Boolean\n"
      "type O = {first: String, second: Number, third: Boolean, fourth: Null}");
  // The declared name `I` is not used for this intersection, whereas the object type User below
  // prints as its name.
  EXPECT_EQ(CorvTypeEmitter::toPresentableString(script.declared("I")), "`{| a: Number |} & String`");
  EXPECT_EQ(CorvTypeEmitter::toPresentableString(script.declared("User")), "`User`");
  TypeArena& arena = script.resolver->typeArena();
  // The clone has no label, so the structure is printed. Its 81 characters stay whole, unlike the
  // object's text below.
  EXPECT_EQ(CorvTypeEmitter::toPresentableString(*script.declared("F").cloneType(arena)),
            "`(aVeryLongParameterName: String, anotherVeryLongParameterName: Number) -> Boolean`");
  // Unlabelled: shortened to its first and last 20 characters.
  const CorvType& object = *script.declared("O").cloneType(arena);
  // 20 + 3 + 20 characters; the given delimiters are added outside that length.
  EXPECT_EQ(CorvTypeEmitter::toPresentableString(object, "<", ">"), "<{first: String, seco...olean, fourth: Null}>");
  // Many members still print (each share has shorten's minimum).
  Types many(8, arena.make<StringType>());
  EXPECT_EQ(CorvTypeEmitter::toPresentableString(*arena.make<IntersectionType>(many), "", ""),
            "String & String & String & String & String & String & String & String");
}

TEST(CorvTypeEmitterTest, TypeTextFormsFollowTheirSettings) {
  TypeScript script("type T = {a: String, b: Number}\ntype L = Date {format: \"yyyy\"} <~ {doc: 1}");
  // Without arguments toString prints the structure in pretty form, even though the type has a
  // label; the second argument asks for the label instead.
  EXPECT_EQ(script.declared("T").toString(), "{\n  a: String, \n  b: Number\n}");
  EXPECT_EQ(script.declared("T").toString(false, true), "T");
  TypeScript named("type User = {name: String, id: Number}\ntype U = User");
  CorvTypeEmitterConfig labels;
  labels.nameOnly = true;
  EXPECT_EQ(CorvTypeEmitter(labels).toString(named.resolved("U")), "User");  // the copy keeps the declared label
  // The default text keeps the format but leaves out the `<~` metadata.
  EXPECT_EQ(script.declared("L").toString(), "Date {\"format\": \"yyyy\"}");
  TypeArena arena;
  auto* fresh = arena.make<LocalDateType>();
  fresh->label("Day");
  EXPECT_EQ(fresh->toString(), "Date");
  EXPECT_EQ(fresh->toString(false, true), "Day");
}

TEST(CorvTypeEmitterTest, FiltersMetadataByName) {
  TypeScript script("type T = String <~ {a: 1, b: 2}");
  CorvTypeEmitterConfig c;
  c.corvTypeMetadataToIgnore = {"a"};
  auto kept = CorvTypeEmitter(c).filterCorvTypeMetadata(script.declared("T"));
  // Must be an ASSERT: kept[0] is read next and an empty list has no such element.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].name, "b");
  // The ignore list still holds only `a`, so it is this flag that removes `b` as well.
  c.skipCorvTypeMetadata = true;
  EXPECT_TRUE(CorvTypeEmitter(c).filterCorvTypeMetadata(script.declared("T")).empty());
}

}  // namespace
}  // namespace corvane::ts
