// The selector result-type rules on types declared by `type` directives: one table per rule. Every
// case also checks that the declared types are exactly as before (no mark, no parent key moved).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "parser/ast/CommentNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "support/ScopeEngine.h"
#include "ts/ScopeGraphTypeReferenceResolver.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/resolvers/SelectorRules.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {
namespace selector_rules_test {

using scope::testing::ScopeEngine;

// A type as the tests compare it: its text, "?" for the optional mark (the printer shows none),
// array items likewise, and "Null(miss)" for a selection miss; "none" for no type.
std::string shown(const CorvType* type) {
  // A rule without an answer returns a null pointer, which the tables write as "none", so this
  // test has to come before the first dereference.
  if (!type) return "none";
  std::string text;
  // Arrays are printed by recursion so that the marks of their items show. An optional array of
  // optional strings gives "String?" for the item, then "Array<String?>", then "Array<String?>?".
  // An array that is a member of a union goes through toString instead, and marks inside it stay
  // invisible.
  if (const auto* array = type->as<ArrayType>()) {
    text = "Array<" + shown(array->of()) + ">";
  } else if (const auto* null = type->as<NullType>(); null && null->selectionMiss()) {
    text = "Null(miss)";
  } else {
    text = type->toString(false, true);
  }
  // The mark is added last, to the finished text. A text with a space is put in parentheses so
  // that the mark clearly covers the whole: "Number" becomes "Number?", while "String | Number"
  // becomes "(String | Number)?".
  if (!type->isOptional()) return text;
  return text.find(' ') == std::string::npos ? text + "?" : "(" + text + ")?";
}

// The common state of a type and of every part of it (references not followed): what a rule
// must never change.
std::string stateOf(const CorvType& root) {
  std::string state = root.toString();
  // Keyed by address, so a part that is reached twice is recorded once, and a type that leads back
  // to itself does not recurse forever.
  std::unordered_set<const CorvType*> seen;
  // A std::function, because a lambda held in an auto variable could not name itself in its own
  // body.
  std::function<void(const CorvType&)> visit = [&](const CorvType& type) {
    if (!seen.insert(&type).second) return;
    // The parent key enters as an address, not as text: a key swapped for an equal-looking copy
    // still changes the state. States are therefore comparable only within one run and for the
    // same declared types.
    state += "|" + std::string(type.productPrefix()) + (type.isOptional() ? "?" : "") + "^" +
             std::to_string(reinterpret_cast<std::uintptr_t>(type.parentKey()));
    forEachChild(type, visit);
  };
  visit(root);
  return state;
}

// A script whose type directives declare the types (under the version directive, none when empty),
// and a resolution context over it with one running executor and one node.
struct Selections {
  // The order of these members matters. Each is initialized from earlier ones (context from
  // engine, scoped from context, resolver from the scope) and they are destroyed in reverse, so
  // the engine goes last.
  ScopeEngine engine;
  parser::ParsingContext& context;
  parser::ScopeGraphResult scoped;
  ScopeGraphTypeReferenceResolver resolver;
  // Set before the constructor body runs, which already allocates from it. The selectors, the
  // marked copies and the node are made here, and the graph shares ownership, so the raw pointers
  // handed out by the methods below are good only during the life of this object.
  std::shared_ptr<core::Arena> arena = std::make_shared<core::Arena>();
  TypeNode* node;
  std::unique_ptr<TypeGraph> graph;
  std::unique_ptr<CorvTypeResolutionContext> resolution;

  // With version "2.11" the script is the line "%cv 2.11", the ns0 declaration, the header, the
  // separator and the body null. The ns0 line precedes the header so that the types can use keys
  // such as ns0#a. The body selects nothing, because the tests call the rules directly.
  explicit Selections(const std::string& header, const std::string& version = "2.0")
      : context(engine.context()),
        scoped(engine.script((version.empty() ? "" : "%cv " + version + "\n") + "ns ns0 http://ns0\n" + header +
                                 "\n---\nnull",
                             &context)),
        resolver(*scoped.scope()) {
    // The one node stands in for the place of the selection: apply passes it to the rules, and
    // warnings() clears the messages held for it. It hangs on the script's root, and its own
    // resolver plays no part in the tables.
    node = arena->make<TypeNode>(scoped.astNode(), &UnknownTypeResolver::instance());
    graph = std::make_unique<TypeGraph>(std::vector<TypeNode*>{node}, nullptr, arena, nullptr);
    resolution = std::make_unique<CorvTypeResolutionContext>(*graph, context);
    // Paired with endContext in the destructor.
    resolution->newExecutorWithContext(*scoped.scope(), *graph, context);
  }
  // The body of a destructor runs before the members are destroyed, so the context ends while the
  // graph, the scope and the engine still exist.
  ~Selections() { resolution->endContext(); }

  const CorvType& declared(const std::string& name) {
    for (auto* type : parser::AstNodeHelper::collectChildrenWith<parser::TypeDirective>(scoped.astNode())) {
      // The first directive with the name decides. Its expression is resolved on each call, and
      // the state checks rely on repeated calls giving types with the same parent keys.
      if (type->variable()->name() == name) return *resolver.resolveType(*type->typeExpression(), name, std::nullopt);
    }
    // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
    // and a placeholder type returned, so the caller still has a valid reference.
    ADD_FAILURE() << "no type " << name;
    return *arena->make<NothingType>();
  }
  // Covers each type directive, not just L, because stateOf does not follow references: with "type
  // T = {a: Number}" and "type L = T", a change inside T would not show in the state of L.
  std::string declaredState() {
    std::string state;
    for (auto* type : parser::AstNodeHelper::collectChildrenWith<parser::TypeDirective>(scoped.astNode())) {
      state += stateOf(declared(type->variable()->name())) + "\n";
    }
    return state;
  }

  // A selector written as: a name (`a`, `{uri}a` with a namespace), a String literal (`"a"`),
  // `String`, `Name`, `Number` (no literal), a number literal (`1`, `-2`, `1.5`).
  const CorvType* selector(const std::string& text) {
    // The three words are tested before anything else, so a property with one of these names has
    // to be written as a literal, such as "\"String\"". The text must not be empty, since front()
    // is called on it below; the unary rules pass a null selector instead.
    if (text == "String") return arena->make<StringType>();
    if (text == "Name") return arena->make<NameType>();
    if (text == "Number") return arena->make<NumberType>();
    // Drops the first and last characters: the three characters of "\"a\"" give substr(1, 1),
    // which is a.
    if (text.front() == '"') return arena->make<StringType>(text.substr(1, text.size() - 2));
    // The cast is needed because isdigit is undefined for negative char values. The text is passed
    // on unparsed, so "+1", "+-1" and "4294967297" reach the rule as written and the rule must
    // judge them.
    if (text.front() == '-' || text.front() == '+' || std::isdigit(static_cast<unsigned char>(text.front()))) {
      return arena->make<NumberType>(text);
    }
    if (text.front() == '{') {
      // For "{uri}a" the brace closes at 4, so the local name is substr(5), a, and the namespace
      // is substr(1, 3), uri. QName takes the name first.
      auto close = text.find('}');
      return arena->make<NameType>(parser::QName{text.substr(close + 1), text.substr(1, close - 1)});
    }
    return arena->make<NameType>(parser::QName{text});
  }

  // `L`, or `L` followed by value steps: `L.a`, `L.*a` (multi-value), `L.a.b`.
  const CorvType* operand(const std::string& path) {
    // For "L.a.b" the first dot is at 1 and the next at 3, so the first step is substr(2, 1), a;
    // the second has no dot after it and takes the rest, b. A plain "L" skips the loop and gives
    // the declared type itself.
    auto dot = path.find('.');
    const CorvType* type = &declared(path.substr(0, dot));
    // A step without an answer ends the walk and returns null, which runTable reports as a failed
    // assertion.
    while (dot != std::string::npos && type) {
      auto next = path.find('.', dot + 1);
      std::string step = path.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
      bool multi = step.front() == '*';
      // The steps go through the real value rules, not a shortcut, because a selected value
      // carries the key it was found under. The attribute rules read that key: on "L.a" they find
      // id, on "L" they answer "none".
      const CustomTypeResolver& rule =
          multi ? multiValueSelectorCustomTypeResolver() : valueSelectorCustomTypeResolver();
      type = apply(rule, type, selector(multi ? step.substr(1) : step));
      dot = next;
    }
    return type;
  }

  const CorvType* apply(const CustomTypeResolver& rule, const CorvType* lhs, const CorvType* rhs = nullptr) {
    // One argument for the unary rules, two for the others: a null rhs is left out, not passed as
    // a null argument.
    std::vector<const CorvType*> arguments{lhs};
    if (rhs) arguments.push_back(rhs);
    // The last argument is the declared result type. FrameworkOutcomes checks that it does not
    // influence the answer, so any type would do here.
    return rule.resolve(arguments, *resolution, *node, arena->make<AnyType>());
  }

  // The warnings reported since the last call.
  std::vector<std::string> warnings() {
    std::vector<std::string> texts;
    // The texts are copied out as strings before the collector is cleared, since the entries may
    // not be used afterwards.
    for (const auto& entry : resolution->currentNodeMessageCollector().nodeWarnings()) {
      texts.push_back(entry.message->message());
    }
    resolution->currentNodeMessageCollector().clearMessagesFor(*node);
    return texts;
  }
};

// Rows are written by position, so the order of the fields is part of every table. New fields
// belong at the end with a default, or the existing rows shift.
struct Case {
  std::string header;    // type directives; `L` is the operand's type
  std::string operand;   // L, or a path of value steps from L
  std::string selector;  // empty for the unary rules
  std::string expected;
  // Compared exactly and in order: a row that lists no warnings also asserts that the rule reports
  // none.
  std::vector<std::string> warnings = {};
  std::string version = "2.0";
  bool optionalOperand = false;  // select from a copy of the operand marked optional
};

void runTable(const CustomTypeResolver& rule, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + " | " + c.operand + " | " + c.selector + " | " + c.version);
    // A fresh script, arena and context for each case, so no warning or cached answer can carry
    // over from one row to the next.
    Selections s(c.header, c.version);
    const std::string before = s.declaredState();
    const CorvType* lhs = s.operand(c.operand);
    // A failure here returns from runTable, so the remaining rows of the table are not run either.
    ASSERT_TRUE(lhs);
    // Throws away what the steps of the operand reported, so that only the warnings of the rule
    // under test are compared.
    s.warnings();
    // The mark goes on a copy. Set on the declared type itself, it would show up in the state
    // comparison at the end of the case.
    if (c.optionalOperand) lhs = CorvTypeCloneHelper::copy(*s.arena, *lhs)->markOptional();
    const CorvType* result = s.apply(rule, lhs, c.selector.empty() ? nullptr : s.selector(c.selector));
    EXPECT_EQ(shown(result), c.expected);
    // Read before the second selection, whose repeated warnings would otherwise be counted too.
    EXPECT_EQ(s.warnings(), c.warnings);
    // Selecting again gives the same answer: nothing the first selection did stayed behind.
    EXPECT_EQ(shown(s.apply(rule, lhs, c.selector.empty() ? nullptr : s.selector(c.selector))), c.expected);
    // Taken after the operand steps and both selections, so a change made by any of them is
    // caught.
    EXPECT_EQ(s.declaredState(), before);
  }
}

// The object is spelled out because it is the anonymous type of L.x; a miss on L itself names it
// `L`.
const std::string kClosedMissB = "Property: `b` was not found in: `{| a: String |}`. Similar options are: \n\t- a";

TEST(SelectorTypeRulesTest, ValueSelector) {
  // Four outcomes recur. A hit gives the property's type; a miss on a closed object, {| |}, gives
  // "Null(miss)" with a warning; a miss on an open object gives Any without one, as it may hold
  // more than it declares; and an operand or selector the rule cannot judge gives "none". With a
  // selector of no known name the union of the values is optional, because the name may match none
  // of them.
  runTable(valueSelectorCustomTypeResolver(),
           {
               {"type L = {a: String}", "L", "a", "String"},
               {"type L = {a?: String}", "L", "a", "String?"},
               {"type L = {a: String}", "L", "\"a\"", "String"},
               // From 2.11 an optional object makes the selected value optional.
               {"type L = {a: String}", "L", "a", "String", {}, "2.10", true},
               {"type L = {a: String}", "L", "a", "String?", {}, "2.11", true},
               {"type L = {a: String}", "L", "a", "String?", {}, "2.12", true},
               {"type L = {a: String}", "L", "a", "String", {}, "2.11", false},
               // A script without a version directive is of the default version, 2.0.
               {"type L = {a: String}", "L", "a", "String", {}, "", true},
               {"type L = {a: String, a: Number}", "L", "a", "String"},
               // A named property wins over a pattern property declared before it.
               {"type L = {_: Number, a: String}", "L", "a", "String"},
               {"type L = {_: Number, a: String}", "L", "b", "Number"},
               {"type L = {| _: Number, a: String |}", "L", "b", "Number"},
               {"type L = {x: {| a: String |}}", "L.x", "b", "Null(miss)", {kClosedMissB}},
               // A declared type is named by its name.
               {"type L = {| a: String |}", "L", "b", "Null(miss)",
                {"Property: `b` was not found in: `L`. Similar options are: \n\t- a"}},
               {"type L = {a: String}", "L", "b", "Any"},
               {"type L = {x: {| |}}", "L.x", "b", "Null(miss)", {"Property: `b` was not found in: `Object`."}},
               // The selector's namespace constrains the key; a key's namespace does not.
               {"type L = {ns0#a: String}", "L", "a", "String"},
               {"type L = {ns0#a: String}", "L", "{http://ns0}a", "String"},
               {"type L = {a: String}", "L", "{http://ns0}a", "Any"},
               {"type L = {x: {| a: String |}}", "L.x", "{http://other}a", "Null(miss)",
                {"Property: `a` was not found in: `{| a: String |}`. Similar options are: \n\t- a"}},
               // No particular name.
               {"type L = {| a: String, b: Number |}", "L", "String", "(String | Number)?"},
               {"type L = {| |}", "L", "String", "Null(miss)"},
               {"type L = {a: String}", "L", "String", "Any"},
               {"type L = {_: Number, a: String}", "L", "Name", "(Number | String)?"},
               {"type L = {| a: String |}", "L", "String", "String?"},
               // Undecidable.
               {"type L = {a: String}", "L", "1", "none"},
               {"type L = String", "L", "a", "none"},
               // Through arrays, unions, intersections and references.
               {"type L = Array<{a: String}>", "L", "a", "Array<String>"},
               {"type L = Array<{a?: String}>", "L", "a", "Array<String?>?"},
               {"type L = Array<{b: Number}>", "L", "a", "Array<Any>?"},
               {"type L = Array<{| b: Number |}>", "L", "a", "Null(miss)",
                {"Property: `a` was not found in: `{| b: Number |}`. Similar options are: \n\t- b"}},
               {"type L = Array<{a: String} | String>", "L", "a", "Array<String>"},
               {"type L = {a: String} | Null", "L", "a", "String"},
               {"type L = String | {a: String}", "L", "a", "String"},
               {"type L = {a: String} & {b: Number}", "L", "a", "String"},
               {"type T = {a: Number}\ntype L = T", "L", "a", "Number"},
               {"type Node = {name: String, children: Array<Node>}\ntype L = Node", "L", "name", "String"},
               {"type Node = {name: String, children: Array<Node>}\ntype L = Node", "L.children", "name",
                "Array<String>"},
               // A type that holds itself only through arrays ends (no result).
               {"type T = Array<T>\ntype L = T", "L", "a", "none"},
               {"type T = Array<T> | {a: String}\ntype L = T", "L", "a", "Array<String> | String"},
               // The selected value keeps the key it was found under.
               {"type L = {a @(id: Number): {b: String}}", "L.a", "b", "String"},
           });
}

TEST(SelectorTypeRulesTest, MultiValueSelector) {
  // Differs from the single value selector in several ways: a miss on a closed object reports no
  // warning, a pattern property does not answer for a given name, and an empty closed object with
  // an unknown name gives "Array<Any?>" instead of a miss. Of two properties with the same name
  // only the first counts, so {a: String, a: Number} gives "Array<String>".
  runTable(multiValueSelectorCustomTypeResolver(),
           {
               {"type L = {a: String}", "L", "a", "Array<String>"},
               {"type L = {a?: String}", "L", "a", "Array<String>?"},
               {"type L = {a: String, a: Number}", "L", "a", "Array<String>"},
               {"type L = {a*: String}", "L", "a", "Array<String>"},
               {"type L = {| a: String |}", "L", "b", "Null(miss)"},
               {"type L = {a: String}", "L", "b", "Any"},
               // A key's namespace constrains the selector; the selector's does not.
               {"type L = {ns0#a: String}", "L", "a", "Any"},
               {"type L = {ns0#a: String}", "L", "{http://ns0}a", "Array<String>"},
               {"type L = {a: String}", "L", "{http://ns0}a", "Array<String>"},
               {"type L = {| _: String |}", "L", "a", "Null(miss)"},
               {"type L = {a: String}", "L", "String", "Array<String?>"},
               {"type L = {a: String, b: Number}", "L", "String", "Array<(String | Number)?>"},
               {"type L = {| |}", "L", "String", "Array<Any?>"},
               {"type L = Array<{a: String}>", "L", "a", "Array<String>"},
               {"type L = Array<{| b: Number |}>", "L", "a", "Null(miss)"},
               {"type L = Array<{b: Number}>", "L", "a", "Array<Any>?"},
               {"type L = Array<String>", "L", "a", "none"},
               {"type L = {a: String}", "L", "1", "none"},
               {"type T = Array<T>\ntype L = T", "L", "a", "none"},
               // A union combines its members: the matched ones unified, else Null only when every member
               // definitely has none.
               {"type L = Array<{a: String}> | Array<{| b: Number |}>", "L", "a", "Array<String>"},
               {"type L = Array<{| b: Number |}> | Array<{| c: Number |}>", "L", "a", "Null(miss)"},
               {"type L = Array<{| b: Number |}> | String", "L", "a", "Any"},
           });
}

// One required and one optional attribute. The attributes belong to the key a, so the rows use the
// operand "L.a".
const std::string kAttributes = "type L = {a @(id: Number, lang?: String): String}\n";

TEST(SelectorTypeRulesTest, AttributeSelector) {
  // The rule goes from the value to its parent key and looks among that key's attributes. A miss
  // gives Any, without a warning. For "L.*a" it maps over the items: the multi-value step keeps
  // the first a only, so the result is "Array<Number>" and the String id of the second a does not
  // appear.
  runTable(attributeSelectorCustomTypeResolver(),
           {
               {kAttributes, "L.a", "id", "Number"},
               {kAttributes, "L.a", "lang", "String?"},
               {kAttributes, "L.a", "\"id\"", "Number"},
               {kAttributes, "L.a", "x", "Any"},
               {kAttributes, "L.a", "String", "(Number | String)?"},
               {"type L = {a @(a: String, a: Number): String}", "L.a", "a", "String"},
               {"type L = {a @(ns0#id: Number): String}", "L.a", "id", "Any"},
               {"type L = {a @(ns0#id: Number): String}", "L.a", "{http://ns0}id", "Number"},
               {"type L = {a @(id: Number): String}", "L.a", "{http://ns0}id", "Number"},
               {"type L = {a @(_: Number): String}", "L.a", "id", "Any"},
               {"type L = {a @(_: Number): String}", "L.a", "String", "Number?"},
               {"type L = {a @(k: \"v\"): String}", "L.a", "String", "\"v\"?"},
               {"type L = {a: String}", "L.a", "id", "Any"},
               {"type L = {a: String}", "L.a", "String", "Any"},
               // Without a parent key nothing is known.
               {kAttributes, "L", "id", "none"},
               {kAttributes, "L.a", "1", "none"},
               {"type L = {a @(id: Number): String, a @(id: String): String}", "L.*a", "id", "Array<Number>"},
               {"type L = {a @(id: Number): String} | Null", "L.a", "id", "Number"},
           });
}

TEST(SelectorTypeRulesTest, MultiAttributeSelector) {
  // Here a miss is "Null(miss)", where the single attribute selector gives Any, and repeated
  // attributes are all used: (a: String, a: Number) gives "Array<String | Number>". With an
  // unknown name, the literal "v" widens to String. An array operand gives one flat array, not an
  // array of arrays.
  runTable(multiAttributeSelectorCustomTypeResolver(),
           {
               {kAttributes, "L.a", "id", "Array<Number>"},
               {kAttributes, "L.a", "x", "Null(miss)"},
               {"type L = {a @(a: String, a: Number): String}", "L.a", "a", "Array<String | Number>"},
               {kAttributes, "L.a", "String", "Array<(Number | String)?>"},
               {"type L = {a @(k: \"v\"): String}", "L.a", "String", "Array<String?>"},
               {"type L = {a: String}", "L.a", "String", "Null(miss)"},
               {"type L = {a @(ns0#id: Number): String}", "L.a", "id", "Null(miss)"},
               {kAttributes, "L", "id", "none"},
               // Flat over arrays.
               {"type L = {a @(id: Number): String}", "L.*a", "id", "Array<Number>"},
           });
}

TEST(SelectorTypeRulesTest, AllAttributesSelector) {
  // The attributes become the properties of an object, repeated names included. The mark of b?
  // does not show in the expected text, because it sits inside an object, which the printer writes
  // without marks.
  runTable(allAttributesSelectorCustomTypeResolver(),
           {
               {"type L = {a @(a: String, b?: Number): String}", "L.a", "", "{a: String, b: Number}"},
               {"type L = {a @(a: String, a: Number): String}", "L.a", "", "{a: String, a: Number}"},
               {"type L = {a: String}", "L.a", "", "Object | Null"},
               {kAttributes, "L", "", "Object | Null"},
               {"type L = {a @(id: Number): String}", "L.*a", "", "Array<{ id: Number }>"},
               {"type L = Array<String>", "L", "", "Array<Object>"},
           });
}

TEST(SelectorTypeRulesTest, AllAttributesLeaveTheAttributesFoundAgain) {
  Selections s(kAttributes);
  // The same value object is used for all the selections that follow, so a change made to it by
  // the first would show in the later ones.
  const CorvType* value = s.operand("L.a");
  const CorvType* id = s.selector("id");
  // Has to run first: it puts the attribute values under new keys, and the lookups after it prove
  // that this happened on copies.
  EXPECT_EQ(shown(s.apply(allAttributesSelectorCustomTypeResolver(), value)), "{id: Number, lang: String}");
  EXPECT_EQ(shown(s.apply(attributeSelectorCustomTypeResolver(), value, id)), "Number");
  // Not even the attribute's own value type moved to the new key.
  const CorvType* lang = s.apply(attributeSelectorCustomTypeResolver(), value, s.selector("lang"));
  // The value of lang has no attributes of its own, and the answer must stay the one given for a
  // value without any.
  EXPECT_EQ(shown(s.apply(allAttributesSelectorCustomTypeResolver(), lang)), "Object | Null");
}

TEST(SelectorTypeRulesTest, DescendantsSelector) {
  // Each value below the operand is collected, then its own children, and equal types are listed
  // once. {a: String, b: {c: Number}} gives String and { c: Number } from the first level, then
  // Number from the second. Where nothing is found, as in {} or String, the item type is Any.
  runTable(descendantsSelectorTypeResolver(),
           {
               {"type L = {a: String, b: {c: Number}}", "L", "", "Array<String | { c: Number } | Number>"},
               {"type L = Array<String>", "L", "", "Array<String>"},
               {"type L = Array<Array<Number>>", "L", "", "Array<Array<Number> | Number>"},
               {"type L = {}", "L", "", "Array<Any>"},
               {"type L = {a: String, b: String}", "L", "", "Array<String>"},
               {"type L = {a: String} | {b: Number}", "L", "", "Array<{ a: String } | { b: Number } | String | Number>"},
               // A recursive type ends where its target comes round again.
               {"type Node = {name: String, children: Array<Node>}\ntype L = Node", "L", "",
                "Array<String | Array<Node> | Node>"},
               {"type P = {x: Number}\ntype L = {a: P, b: P}", "L", "", "Array<P | Number>"},
               {"type L = String", "L", "", "Array<Any>"},
           });
}

TEST(SelectorTypeRulesTest, KeyValueSelector) {
  // With two properties the printer puts no spaces inside the {| |} marks, unlike the one-property
  // text of kClosedMissB, and the similar options follow one per line.
  const std::string missC = "Property: `c` was not found in: `{|a: String, b: Number|}`. Similar options are: \n\t- "
                            "a\n\t- b";
  // The result keeps the pair, not just its value, and all pairs with the name: {a: String, a:
  // Number} comes back whole. It is an open object even when the operand is closed. A pattern
  // property does not count as a match, and a miss on an open object gives an optional Object.
  runTable(objectKeyValueSelectorTypeResolver(),
           {
               {"type L = {a: String, b: Number}", "L", "a", "{ a: String }"},
               {"type L = {| a: String, b: Number |}", "L", "a", "{ a: String }"},
               {"type L = {a: String, a: Number}", "L", "a", "{a: String, a: Number}"},
               {"type L = {a: String, b: Number}", "L", "c", "Object?"},
               {"type L = {x: {| a: String, b: Number |}}", "L.x", "c", "Null(miss)", {missC}},
               {"type L = {x: {| |}}", "L.x", "c", "Null(miss)", {"Property: `c` was not found in: `Object`."}},
               {"type L = {_: String}", "L", "a", "Object?"},
               {"type L = {ns0#a: String}", "L", "a", "Object?"},
               {"type L = {ns0#a: String}", "L", "{http://ns0}a", "{ ns0#a: String } \nns ns0 http://ns0\n"},
               {"type L = {a: String}", "L", "{http://ns0}a", "{ a: String }"},
               {"type L = {a: String}", "L", "String", "Object?"},
               {"type L = {a: String}", "L", "1", "none"},
               {"type L = String", "L", "a", "none"},
               {"type L = Array<{a: String}>", "L", "a", "Array<{ a: String }>"},
           });
}

TEST(SelectorTypeRulesTest, KeyValuePairIndexSelector) {
  const std::string two = "type L = {a: String, b: Number}";
  // A negative index counts from the end: of two pairs, -1 is b, -2 is a, and -3 is out of range
  // and gives Object. 4294967297 is 2^32 + 1, which would become 1 and pick b if it were cut to 32
  // bits; the row expects it to count as no index. The result is a closed object with the one
  // pair, and the * of a repeated key is dropped.
  runTable(objectKeyValuePairIndexSelector(),
           {
               {two, "L", "0", "{| a: String |}"},
               {two, "L", "1", "{| b: Number |}"},
               {two, "L", "-1", "{| b: Number |}"},
               {two, "L", "-2", "{| a: String |}"},
               {two, "L", "2", "Object"},
               {two, "L", "-3", "Object"},
               {two, "L", "+1", "{| b: Number |}"},
               {"type L = {a*?: String}", "L", "0", "{| a?: String |}"},
               // No index: the one pair of a one-pair object.
               {"type L = {a: String}", "L", "Number", "{| a: String |}"},
               {"type L = {a: String}", "L", "1.5", "{| a: String |}"},
               {two, "L", "1.5", "Object"},
               {two, "L", "4294967297", "Object"},
               {two, "L", "+-1", "Object"},
               {"type L = {a: String} | {b: Number}", "L", "0", "{| a: String |} | {| b: Number |}"},
               {"type L = {a: String} | {b: Number}", "L", "1", "Object"},
               {"type T = {x: Number}\ntype L = T", "L", "0", "{| x: Number |}"},
               {"type L = Array<{a: String}>", "L", "0", "Object"},
           });
}

TEST(SelectorTypeRulesTest, ObjectIndexSelector) {
  // The index does not change the answer in these rows: 0, -1 and a plain Number all give
  // "String?", as does 7 on a single property. What counts is whether the values of a closed
  // object share one type; String beside Number gives Any. The mark stands for an index out of
  // range.
  runTable(objectIndexSelectorCustomTypeResolver(),
           {
               {"type L = {| a: String, b: String |}", "L", "0", "String?"},
               {"type L = {| a: String, b: String |}", "L", "-1", "String?"},
               {"type L = {| a: String, b: String |}", "L", "Number", "String?"},
               {"type L = {| a: String, b: Number |}", "L", "0", "Any"},
               {"type L = {| a: String |}", "L", "7", "String?"},
               {"type L = {| |}", "L", "0", "Null(miss)"},
               {"type L = {a: String}", "L", "0", "Any"},
               {"type L = {}", "L", "0", "Any"},
               {"type L = {_: Number}", "L", "0", "Number?"},
               {"type L = {| a: String |} | String", "L", "0", "String?"},
               {"type L = String", "L", "0", "none"},
           });
}

TEST(SelectorTypeRulesTest, ZonedDateTimeFields) {
  // Only the exact local name timezone, in any namespace, gives TimeZone. Other selectors give
  // Number, including TimeZone in another case and a String of unknown value.
  runTable(zonedInstantValueSelectorTypeResolver(),
           {
               {"type L = DateTime", "L", "timezone", "TimeZone"},
               {"type L = Time", "L", "timezone", "TimeZone"},
               {"type L = DateTime", "L", "{http://ns0}timezone", "TimeZone"},
               {"type L = DateTime", "L", "\"timezone\"", "TimeZone"},
               {"type L = DateTime", "L", "year", "Number"},
               {"type L = Time", "L", "hour", "Number"},
               {"type L = DateTime", "L", "TimeZone", "Number"},
               {"type L = DateTime", "L", "String", "Number"},
           });
}

TEST(SelectorTypeRulesTest, FrameworkOutcomes) {
  // L is open and R closed, so that the same selector a can be found in one and definitely missing
  // in the other.
  Selections s("type L = {a: String}\ntype R = {| b: Number |}");
  const auto& rule = ValueSelectorCustomTypeResolver::instance();
  const CorvType* a = s.selector("a");
  // The walk's outcomes themselves, as the narrowing of selections reads them.
  EXPECT_EQ(rule.resolve(s.declared("L"), *a, *s.resolution, *s.node, false).toString(), "Matched(String)");
  EXPECT_EQ(rule.resolve(s.declared("R"), *a, *s.resolution, *s.node, false), SelectionResult::noMatch(true));
  EXPECT_EQ(rule.resolve(*s.selector("\"x\""), *a, *s.resolution, *s.node, false), SelectionResult::unknown());
  // Without this the noMatch(true) comparison above would prove little, since equality might
  // ignore the flag.
  EXPECT_NE(SelectionResult::noMatch(true), SelectionResult::noMatch(false));
  // The name a selector stands for.
  auto nameOf = [&](const CorvType* selector) {
    // Three answers to tell apart: a null pointer when the type cannot stand for a name, a
    // NameType without a value when the name is unknown, and one with a value when it is known.
    const NameType* name = BaseValueSelectorCustomTypeResolver::getSelectorNameType(*selector, *s.arena);
    return !name ? std::string("none") : name->value() ? name->value()->toString() : std::string("any");
  };
  EXPECT_EQ(nameOf(s.selector("\"a\"")), "QName(a,None)");
  EXPECT_EQ(nameOf(s.selector("String")), "any");
  EXPECT_EQ(nameOf(s.arena->make<KeyType>(a)), "none");
  // As a selector, a type parameter counts through its upper bound only: with just the lower
  // bound, as in the next line, there is no name. As an operand the lower bound does count, as
  // checked further down.
  EXPECT_EQ(nameOf(s.arena->make<TypeParameter>("T", a)), "QName(a,None)");
  EXPECT_EQ(nameOf(s.arena->make<TypeParameter>("T", nullptr, a)), "none");
  // A type parameter is selected as its upper bound, else its lower bound, else Any.
  const CorvType& object = s.declared("L");
  EXPECT_EQ(shown(s.apply(rule, s.arena->make<TypeParameter>("T", &object), a)), "String");
  EXPECT_EQ(shown(s.apply(rule, s.arena->make<TypeParameter>("T", nullptr, &object), a)), "String");
  EXPECT_EQ(shown(s.apply(rule, s.arena->make<TypeParameter>("T"), a)), "none");
  // The declared result type plays no part.
  std::vector<const CorvType*> arguments{&object, a};
  EXPECT_EQ(shown(rule.resolve(arguments, *s.resolution, *s.node, s.arena->make<NullType>())),
            shown(rule.resolve(arguments, *s.resolution, *s.node, nullptr)));
}

TEST(SelectorTypeRulesTest, DeeplyNestedArraysEndWithoutAnswer) {
  std::string type = "{a: String}";
  // Wraps from the inside out, one level per round: first Array<{a: String}>, in the end 200
  // arrays around the object.
  for (int i = 0; i < 200; ++i) type = "Array<" + type + ">";
  Selections s("type L = " + type);
  // One level would give "Array<String>". At this depth the walk is expected to give up with no
  // answer instead of recursing all the way down.
  EXPECT_EQ(shown(s.apply(valueSelectorCustomTypeResolver(), &s.declared("L"), s.selector("a"))), "none");
}

TEST(SelectorTypeRulesTest, ThreadsSelectFromSharedDeclaredTypes) {
  // L is open and has both an optional property and one with an attribute; U joins a closed object
  // with an array. Together they take the threads through marks, parent keys, arrays and unions,
  // the places where a rule might write to a shared type.
  Selections shared("type L = {a?: String, b @(id: Number): String}\ntype U = {| a: String |} | Array<{a: String}>");
  const std::string before = shared.declaredState();
  const CorvType& l = shared.declared("L");
  const CorvType& u = shared.declared("U");
  constexpr int kThreads = 8;
  std::vector<parser::ParsingContext*> contexts;
  // Fetched here, before a thread starts, so that the engine is not called from several threads at
  // once.
  for (int i = 0; i < kThreads; ++i) contexts.push_back(&shared.engine.context());
  // Sized up front: each thread assigns its own element and the vector is never resized, so no
  // lock is needed.
  std::vector<std::string> answers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop variable changes while the threads run. The
    // rest is captured by reference and outlives them, since they are joined below.
    threads.emplace_back([&, i] {
      // Each thread builds its own arena, node, graph and context. What they share is the script,
      // its scope and the declared types, which they must only read.
      auto arena = std::make_shared<core::Arena>();
      TypeNode* node = arena->make<TypeNode>(shared.scoped.astNode(), &UnknownTypeResolver::instance());
      TypeGraph graph({node}, nullptr, arena, nullptr);
      CorvTypeResolutionContext resolution(graph, *contexts[i]);
      resolution.newExecutorWithContext(*shared.scoped.scope(), graph, *contexts[i]);
      auto select = [&](const CustomTypeResolver& rule, const CorvType* lhs, const CorvType* rhs) {
        std::vector<const CorvType*> arguments{lhs};
        if (rhs) arguments.push_back(rhs);
        return rule.resolve(arguments, resolution, *node, nullptr);
      };
      std::string text;
      // Many rounds make it likelier that the threads overlap.
      for (int round = 0; round < 200; ++round) {
        const CorvType* any = arena->make<StringType>();
        // Selected anew in each round, because the attribute rules below need the value with its
        // parent key, the one holding id.
        const CorvType* b = select(valueSelectorCustomTypeResolver(), &l, arena->make<NameType>(parser::QName{"b"}));
        // Seven answers joined by spaces, in the order of the expected text below. The sixth
        // selects a from U, where the closed object gives String and the array Array<String>,
        // hence "String | Array<String>".
        text = shown(select(valueSelectorCustomTypeResolver(), &l, arena->make<NameType>(parser::QName{"a"}))) + " " +
               shown(select(valueSelectorCustomTypeResolver(), &l, any)) + " " +
               shown(select(multiValueSelectorCustomTypeResolver(), &l, any)) + " " +
               shown(select(attributeSelectorCustomTypeResolver(), b, any)) + " " +
               shown(select(allAttributesSelectorCustomTypeResolver(), b, nullptr)) + " " +
               shown(select(valueSelectorCustomTypeResolver(), &u, arena->make<NameType>(parser::QName{"a"}))) + " " +
               shown(select(descendantsSelectorTypeResolver(), &u, nullptr));
      }
      // Ended by hand, since no Selections destructor does it here, and while the graph and arena
      // of this thread still exist.
      resolution.endContext();
      answers[i] = text;
    });
  }
  // Joining first also makes the answers written by the threads visible to this one.
  for (auto& thread : threads) thread.join();
  for (const std::string& answer : answers) EXPECT_EQ(answer, answers.front());
  // Equal answers could all be wrong in the same way, so the first is also checked against the
  // full text.
  EXPECT_EQ(answers.front(),
            "String? Any Array<String?> Number? { id: Number } String | Array<String> Array<{| a: String |} | "
            "Array<{ a: String }> | { a: String } | String>");
  // Compared once no thread is running, against the state taken before the first one started.
  EXPECT_EQ(shared.declaredState(), before);
}

}  // namespace selector_rules_test
}  // namespace corvane::ts
