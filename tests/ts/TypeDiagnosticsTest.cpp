/*
 * Checks the diagnostics of the type phase from three sides: the exact text of each message, the
 * order and cut-off of the reasons listed for rejected call candidates, and the kind tag that
 * tells the classes apart. The first two tests build messages from types declared in a small
 * script. The last needs no script: the two catalogue macros expand to one record for each class,
 * made with blank fields, and every record's tag test is then run against every record's message
 * and compared with dynamic_cast. In the script tests the script is the first local, so its arena
 * is destroyed after the messages that point into it.
 */
#include "ts/TypeDiagnostics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Casting.h"
#include "parser/location/CorvLocation.h"
#include "parser/messages/Diagnostics.h"
#include "ts/TypeFixture.h"

namespace corvane::ts {
namespace {

using testing::TypeScript;

TEST(TypeDiagnosticsTest, TextsOfTheCoercionSelectionAndCallDiagnostics) {
  TypeScript script(
      "type S = String\ntype N = Number\ntype D = Date\ntype O = {| name: String |}\n"
      "type F = (a: String) -> Number\ntype G = (a: Number, b: Number) -> String");
  // Copies without the declarations' labels, so that messages print the structure.
  TypeArena& arena = script.resolver->typeArena();
  const CorvType* s = script.declared("S").cloneType(arena);
  const CorvType* n = script.declared("N").cloneType(arena);
  const CorvType* d = script.declared("D").cloneType(arena);
  const auto* o = script.declared("O").cloneType(arena)->as<ObjectType>();
  const auto* f = script.declared("F").cloneType(arena)->as<FunctionType>();
  const auto* g = script.declared("G").cloneType(arena)->as<FunctionType>();
  auto* t = script.resolver->typeArena().make<TypeParameter>("T");
  // For `Name` the expected hint holds five of these eight: the exact match, then `name`, `fame`
  // and `game` (one letter away, in this order), then `names`. `nam` and `nme` are as far from
  // `Name` as `names` is but come later, so this list's order is part of the expectation.
  const std::vector<std::string> names{"name", "Name", "names", "nam", "fame", "game", "value", "nme"};
  struct Case {
    parser::MessageRef message;
    std::string text;
  };
  // The argument order differs between classes: NoCoercionAvailableMessage takes the source type
  // first, while TypeCoercedMessage and TypeMismatch take the target or expected type first. The
  // `~=` tip is expected for String with Number but not for an object with Number.
  const Case cases[] = {
      {IncorrectTypeForTypeSelection::make(s), "Type selection is not allowed on type: `String`."},
      {TypeSelectorKeyNotFound::make("id", o), "Key with name `id` was not found on type: `{| name: String |}`."},
      {InvalidKeyType::make(n), "Type `Number` cannot be used as Key"},
      {InvalidNameType::make(n), "Type `Number` cannot be used as Name"},
      {NoCoercionAvailableMessage::make(d, n), "No coercion available from: `Date` to: `Number`."},
      {TypeCoercedMessage::make(s, n), "Auto-Coercing type from: `Number` to: `String`."},
      {PropertyNotDefined::make("name", {}, o), "Property: `name` was not found in: `{| name: String |}`."},
      {PropertyNotDefined::make("Name", names, o),
       "Property: `Name` was not found in: `{| name: String |}`. Similar options are: \n\t- Name\n\t- name\n\t- "
       "fame\n\t- game\n\t- names"},
      {InvalidAmountTypeParametersMessage::make(2, 1, f, f), "Function expects 2 type parameters but got 1"},
      {MultipleValidFunctions::make({s, n}, {f, g}),
       "Multiple valid coercion functions: \n(a: String) -> Number\n\t-(a: Number, b: Number) -> String\nArguments: "
       "String, Number.\nHINT: To avoid this warning please coerce the argument to match the one wanted"},
      {NestedTypeMessage::make(t, script.resolver->typeArena().make<ArrayType>(t)),
       "Type: T. Is nested inside: Array<T>"},
      {InvalidEqualComparison::make(s, n, nullptr),
       "Comparing `String` with `Number` always returns false.\nTIP: Try using `~=` for comparing types that can be "
       "coerced."},
      {InvalidEqualComparison::make(o, n, nullptr), "Comparing `{| name: String |}` with `Number` always returns false."},
      {UnfulfilledConstraint::make(TypeMismatch::make(n, s, nullptr)),
       "`String` does not satisfy `Number` constraint. \t\n\t- Expecting Type: `Number`, but got: `String`."},
      {ShouldTypeDynamicGenericFunction::make(f),
       "An untyped lambda is being returned. This may generate errors when using this function, please consider "
       "either inserting the return type of the function or typing the lambda."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message->message(), c.text) << c.message->kind();
  // The excerpts of the untyped functions inside the type, taken when the diagnostic is made.
  auto* untyped = arena.make<FunctionType>(
      std::vector<const TypeParameter*>{},
      std::vector<FunctionTypeParameter>{{"x", arena.make<TypeParameter>("_Undefined1"), false, nullptr}}, n);
  // The location has to be set before the diagnostic is made, since the excerpt is read at that
  // moment; F's location is borrowed so that the expected excerpt is known.
  untyped->withLocation(script.declared("F").location());
  // The untyped function is only the return type of this one, so the excerpt shows that nested
  // functions are searched too.
  const auto* outer = arena.make<FunctionType>(std::vector<const TypeParameter*>{}, std::vector<FunctionTypeParameter>{},
                                               untyped);
  const std::string excerpt = script.declared("F").location()->noErrorMarkerLocationString();
  // With an empty excerpt the next check would pass on the bare `At:` ending.
  ASSERT_FALSE(excerpt.empty());
  EXPECT_TRUE(ShouldTypeDynamicGenericFunction::make(outer)->message().ends_with(
      "typing the lambda.\n At: " + excerpt));
  // The unlabelled copy and the labelled declaration are different objects, so equality here rests
  // neither on the pointer nor on the label.
  EXPECT_TRUE(InvalidKeyType::make(n)->equals(*InvalidKeyType::make(&script.declared("N"))));
  // The context takes part in equality: the same two types with a null and a non-null context
  // differ. The address of `names` merely supplies a non-null value.
  EXPECT_FALSE(InvalidEqualComparison::make(s, n, nullptr)->equals(
      *InvalidEqualComparison::make(s, n, reinterpret_cast<const CorvTypeResolutionContext*>(&names))));
}

TEST(TypeDiagnosticsTest, RejectedCandidatesListTheFewestReasonsFirst) {
  TypeScript script("type S = String\ntype F = (a: Number) -> Number\ntype G = (a: Boolean) -> Number");
  TypeArena& arena = script.resolver->typeArena();
  const CorvType* s = script.declared("S").cloneType(arena);
  const auto* f = script.declared("F").cloneType(arena)->as<FunctionType>();
  const auto* g = script.declared("G").cloneType(arena)->as<FunctionType>();
  const auto& unknown = parser::UnknownLocation::ref();
  auto entry = [&](const char* text) {
    return parser::MessageEntry{unknown, parser::DefaultMessage::make("m", text, parser::TypePhaseCategory::instance())};
  };
  using Problems = std::vector<parser::CandidateProblem>;
  // A single candidate gives its bare reasons, without the "Unable to call" heading or a
  // signature.
  EXPECT_EQ(InvalidMethodTypesMessage::make("f", {s}, Problems{{f, {entry("one")}}}, 0)->errorMessage(), "one");
  EXPECT_EQ(InvalidMethodTypesMessage::make("f", {s}, Problems{{f, {entry("a"), entry("b")}}}, 0)->errorMessage(),
            "- a\n- b");
  // G is given second but has one reason against F's two, so it is printed first.
  const std::string two = InvalidMethodTypesMessage::make("f", {s}, Problems{{f, {entry("a"), entry("b")}},
                                                                              {g, {entry("c")}}},
                                                    0)
                              ->errorMessage();
  EXPECT_EQ(two,
            "Unable to call: `f` with arguments: (`String`).\n Reasons:\n\t- c\t\n\t\t|- From: f(a: Boolean) -> "
            "Number\t\tUnknown location\n\t- a\n\t- b\t\n\t\t|- From: f(a: Number) -> Number\t\tUnknown location");
  // Two candidates are written out and the rest are counted: three held and none past them leave 3
  // - 2 = 1.
  const std::string three =
      InvalidMethodTypesMessage::make("f", {s}, Problems{{f, {entry("a")}}, {g, {entry("b")}}, {f, {entry("c")}}}, 0)
          ->errorMessage();
  EXPECT_TRUE(three.ends_with("\n\t- 1 more options ...")) << three;
  // The problems counted past the held ones are among the others.
  const std::string counted =
      InvalidMethodTypesMessage::make("f", {s}, Problems{{f, {entry("a")}}, {g, {entry("b")}}}, 5)->errorMessage();
  EXPECT_TRUE(counted.ends_with("\n\t- 5 more options ...")) << counted;
  EXPECT_NE(counted.find("- a"), std::string::npos) << counted;
  EXPECT_EQ(InvalidMethodTypesMessage::make("f", {}, Problems{}, 0)->errorMessage(),
            "Unable to call: `f` with arguments: ().\n \t");
  EXPECT_TRUE(InvalidMethodTypesMessage::make("f", {}, Problems{}, 0)->expectedType()->is<NullType>());
}

// A record diagnostic of the class with every field value-initialized (names get a text).
template <class F>
F blankField() {
  // The branch not taken is not instantiated, so F{} is never asked of ResourceIdentifier.
  if constexpr (std::is_same_v<F, parser::ResourceIdentifier>) {
    return parser::ResourceIdentifier("x");
  } else {
    return F{};
  }
}
// The pointer is never read. It lets the compiler deduce the class and its field types from the
// RecordMessage base.
template <class D, class I, class... F>
parser::MessageRef blankRecord(const parser::RecordMessage<D, I, F...>*) {
  return D::make(blankField<F>()...);
}

// One class of the catalogue: its name, its kind, the tests by the tag and by dynamic_cast.
struct ListedDiagnostic {
  std::string name;
  // Makes another record with the same blank fields, to compare with `blank` as a separate object.
  std::function<parser::MessageRef()> make;
  parser::MessageRef blank;
  parser::DiagnosticKind kind;
  std::function<bool(const Message*)> byTag;
  std::function<bool(const Message*)> byCast;
};

template <class C>
ListedDiagnostic listed(const char* name) {
  // A null C* converts to its RecordMessage base, which is what lets blankRecord deduce the
  // fields.
  auto make = [] { return blankRecord(static_cast<const C*>(nullptr)); };
  return {name, make, make(), C::kDiagnosticKind,
          [](const Message* m) { return core::isa<C>(m); },
          [](const Message* m) { return dynamic_cast<const C*>(m) != nullptr; }};
}

// The kind byte sits in the room the count leaves.
static_assert(sizeof(parser::Message) == sizeof(core::RefCounted));

TEST(TypeDiagnosticsTest, EveryCatalogueClassIsToldByItsKind) {
  std::vector<ListedDiagnostic> classes;
// The name is turned into text as written, without the namespace, and must match what kind()
// answers. The catalogue's further arguments are ignored.
#define LISTED_PARSER(Name, ...) classes.push_back(listed<parser::Name>(#Name));
#define LISTED_TS(Name, ...) classes.push_back(listed<Name>(#Name));
  CORVANE_DIAGNOSTICS(LISTED_PARSER)
  CORVANE_TYPE_DIAGNOSTICS(LISTED_TS)
#undef LISTED_PARSER
#undef LISTED_TS
  const parser::MessageRef other = parser::DefaultMessage::make("K", "text", parser::TypePhaseCategory::instance());
  // A message class outside the catalogues has the kind Other, which no listed class may use.
  EXPECT_EQ(other->diagnosticKind(), parser::DiagnosticKind::Other);
  EXPECT_EQ(other->asTypeMessage(), nullptr);

  for (const ListedDiagnostic& c : classes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.blank->kind(), c.name);
    EXPECT_EQ(c.blank->diagnosticKind(), c.kind);
    EXPECT_NE(c.kind, parser::DiagnosticKind::Other);
    const Message* message = c.blank.get();
    // Holds for both sorts of class: where the cast gives null, the tag must give null as well.
    EXPECT_EQ(message->asTypeMessage(), dynamic_cast<const TypeMessage*>(message));
    EXPECT_EQ(core::dynCast<TypeMessage>(message), dynamic_cast<const TypeMessage*>(message));
    EXPECT_FALSE(c.byTag(other.get()));
    // Equal fields make equal records only within one class.
    EXPECT_TRUE(c.blank->equals(*c.make()));
    EXPECT_FALSE(c.blank->equals(*other));
    // Each message meets the test of every class, its own included, so a kind shared by two
    // classes or a wrong range of kinds shows up as a disagreement with the cast.
    for (const ListedDiagnostic& test : classes) {
      EXPECT_EQ(test.byTag(message), test.byCast(message)) << "tested for " << test.name;
      if (&test != &c) {
        EXPECT_FALSE(c.blank->equals(*test.blank)) << "against " << test.name;
      }
    }
  }
}

}  // namespace
}  // namespace corvane::ts
