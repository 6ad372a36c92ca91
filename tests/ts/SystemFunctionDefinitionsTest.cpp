/*
 * Pins down the one shared table of built-in operator and selector signatures that
 * SystemFunctionDefinitions::instance() hands out. The expected names and printed signatures sit
 * in one list, entries(), which the first tests and the sharing test walk; the remaining tests
 * reach single entries through their accessors. Texts are compared for what a signature says,
 * addresses for which object it is, since rules, overloads and type objects must be the very same
 * or distinct instances. The last test has threads make the first use of the table together, so it
 * builds its expectations from the accessors after joining them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ts/narrowing/VariableConstraints.h"
#include "ts/printer/CorvTypeEmitter.h"
#include "ts/resolvers/NotTypeResolver.h"
#include "ts/resolvers/ObjectSubtractionTypeResolver.h"
#include "ts/resolvers/SelectorTypeRules.h"
#include "ts/resolvers/SystemFunctionDefinitions.h"

namespace corvane::ts {
namespace {

using Defs = SystemFunctionDefinitions;

// Both tests that compare signature text print through here, so one emitter setting governs the
// texts on both sides of a new row and its check.
std::string printed(const FunctionType& function) {
  CorvTypeEmitterConfig config;
  config.printFunctionConstrains = true;
  return function.toString(config);
}

// What call typing sees of an entry: its overloads, or the entry itself when it has none.
std::vector<std::string> signatures(const FunctionType& entry) {
  // An entry with overloads gives their texts alone: "+" gives twelve, not thirteen, because its
  // own Any signature is left out. An entry without overloads gives exactly one text, so the
  // result is never empty.
  std::vector<std::string> texts;
  if (entry.overloads().empty()) texts.push_back(printed(entry));
  for (const FunctionType* overload : entry.overloads()) texts.push_back(printed(*overload));
  return texts;
}

// The function pointer does not own anything; it points into the table behind Defs::instance().
// The signature list must hold at least one text, since a failure message reads its front().
struct Entry {
  const FunctionType* function;
  const char* name;
  std::vector<std::string> signatures;
};

// Every entry in table order, with its name and its candidates in the order call typing tries them.
const std::vector<Entry>& entries() {
  const Defs& d = Defs::instance();
  // Built on the first call and kept for the rest of the process, so the addresses taken here rely
  // on the definitions staying where they are. A new definition needs a row here to be covered by
  // the tests that loop over the list.
  static const std::vector<Entry> table{
      {&d.additionFunctionDefinition(),
       "+",
       {"(lhs: Number, rhs: Number) -> Number", "(lhs: Date, rhs: Period) -> Date", "(lhs: Period, rhs: Date) -> Date",
        "(lhs: LocalDateTime, rhs: Period) -> LocalDateTime", "(lhs: Period, rhs: LocalDateTime) -> LocalDateTime",
        "(lhs: DateTime, rhs: Period) -> DateTime", "(lhs: Period, rhs: DateTime) -> DateTime",
        "(lhs: Time, rhs: Period) -> Time", "(lhs: Period, rhs: Time) -> Time",
        "(lhs: LocalTime, rhs: Period) -> LocalTime", "(lhs: Period, rhs: LocalTime) -> LocalTime",
        "<T, E>(lhs: Array<T>, rhs: E) -> Array<T | E>"}},
      {&d.multiplyFunctionDefinition(), "*", {"(lhs: Number, rhs: Number) -> Number"}},
      {&d.divideFunctionDefinition(), "/", {"(lhs: Number, rhs: Number) -> Number"}},
      {&d.minusFunctionDefinition(),
       "-",
       {"(lhs: Number, rhs: Number) -> Number", "(lhs: Object, keyToRemove: Key) -> Object",
        "(lhs: Object, rhs: String) -> Object", "<T>(lhs: Array<T>, rhs: Any) -> Array<T>",
        "(lhs: Date, rhs: Date) -> Period", "(lhs: Date, rhs: Period) -> Date", "(lhs: Period, rhs: Date) -> Date",
        "(lhs: LocalDateTime, rhs: Period) -> LocalDateTime", "(lhs: Period, rhs: LocalDateTime) -> LocalDateTime",
        "(lhs: DateTime, rhs: Period) -> DateTime", "(lhs: Period, rhs: DateTime) -> DateTime",
        "(lhs: Time, rhs: Period) -> Time", "(lhs: Period, rhs: Time) -> Time",
        "(lhs: LocalTime, rhs: Period) -> LocalTime", "(lhs: Period, rhs: LocalTime) -> LocalTime",
        "(lhs: LocalDateTime, rhs: LocalDateTime) -> Period", "(lhs: DateTime, rhs: DateTime) -> Period",
        "(lhs: Time, rhs: Time) -> Period", "(lhs: LocalTime, rhs: LocalTime) -> Period"}},
      {&d.rightShiftFunctionDefinition(),
       ">>",
       {"(lhs: DateTime, rhs: TimeZone) -> DateTime", "(lhs: E, rhs: Array<T>) -> Array<E | T>"}},
      {&d.leftShiftFunctionDefinition(), "<<", {"<T, E>(lhs: Array<T>, rhs: E) -> Array<T | E>"}},
      {&d.comparisonFunctionDefinition(), "Comparator >= <= > <", {"(lhs: Any, rhs: Any) -> Boolean"}},
      {&d.logicalFunctionDefinition(), "Logical Operator AND/OR", {"(lhs: Boolean, rhs: Boolean) -> Boolean"}},
      {&d.asFunctionDefinition(), "as", {"<T>(lhs: Any, rhs: Type<T>) -> T"}},
      {&d.metadataObjectFunctionDefinition(), "<~", {"(lhs: T, rhs: Object) -> T"}},
      {&d.metadataValueFunctionDefinition(), "<~", {"(lhs: T, rhs: Any) -> T"}},
      {&d.schemaSelectorFunctionDefinition(), "Schema Selector", {"(lhs: Any, rhs: Name) -> Any"}},
      {&d.valueSelectorFunctionDefinition(),
       "Value Selector",
       {"(lhs: Object, rhs: Name) -> Any", "(lhs: Object, rhs: String) -> Any", "(lhs: Array<Any>, rhs: Name) -> Any",
        "(lhs: Array<Any>, rhs: String) -> Any", "(lhs: Date, rhs: Name) -> Number",
        "(lhs: DateTime, rhs: Name) -> Number | TimeZone", "(lhs: LocalDateTime, rhs: Name) -> Number",
        "(lhs: Time, rhs: Name) -> Number | TimeZone", "(lhs: LocalTime, rhs: Name) -> Number",
        "(lhs: Period, rhs: Name) -> Number", "(lhs: Null, rhs: Name) -> Null"}},
      {&d.keyValueSelectorFunctionDefinition(),
       "Value Selector",
       {"(lhs: Object, rhs: Name) -> Object", "(lhs: Object, rhs: String) -> Object",
        "(lhs: Object, rhs: Number) -> Object", "(lhs: Array<Any>, rhs: Name) -> Any",
        "(lhs: Array<Any>, rhs: String) -> Any"}},
      {&d.descendantsSelectorFunctionDefinition(),
       "Descendant Selector",
       {"(lhs: Object) -> Array<Any>", "(lhs: Array<Any>) -> Array<Any>", "(lhs: Null, rhs: Name) -> Null"}},
      {&d.multiValueSelectorFunctionDefinition(),
       "Multi Value Selector",
       {"(lhs: Object, rhs: Name) -> Any", "(lhs: Object, rhs: String) -> Any", "(lhs: Array<Any>, rhs: Name) -> Any",
        "(lhs: Array<Any>, rhs: String) -> Any", "(lhs: Null, rhs: Name) -> Null"}},
      {&d.attributeSelectorFunctionDefinition(),
       "Attribute Selector",
       {"(lhs: Array<Any>, rhs: Name) -> Any", "(lhs: Array<Any>, rhs: String) -> Any", "(lhs: Any, rhs: Name) -> Any",
        "(lhs: Any, rhs: String) -> Any", "(lhs: Null, rhs: Name) -> Null"}},
      {&d.multiAttributeSelectorFunctionDefinition(),
       "Multi Attribute Selector",
       {"(lhs: Array<Any>, rhs: Name) -> Any", "(lhs: Array<Any>, rhs: String) -> Any", "(lhs: Any, rhs: Name) -> Any",
        "(lhs: Any, rhs: String) -> Any", "(lhs: Null, rhs: Name) -> Null"}},
      {&d.rangeSelectorFunctionDefinition(),
       "Range Selector",
       {"<T>(lhs: Array<T>, rhs: Range) -> Array<T>", "(lhs: Null, rhs: Range) -> Null",
        "(lhs: String, rhs: Range) -> String", "(lhs: Binary, rhs: Range) -> Binary"}},
      {&d.indexSelectorFunctionDefinition(),
       "Index Selector",
       {"(lhs: String, rhs: Number) -> String", "(lhs: Object, rhs: Number) -> Any",
        "<T>(lhs: Array<T>, rhs: Number) -> T", "(lhs: Range, rhs: Number) -> Number",
        "(lhs: Binary, rhs: Number) -> Binary", "(lhs: Null, rhs: Number) -> Null"}},
      {&d.filterSelectorFunctionDefinition(),
       "Filter Selector",
       {"<T>(lhs: Array<T>, rhs: <T>(lhs: T, rhs: Number) -> Boolean | String) -> Array<T>",
        "<K, V>(lhs: { K?: V }, rhs: <K, V>(value: V, key: K) -> Boolean) -> Object"}},
      {&d.negationFunctionDefinition(), "-", {"(lhs: Number) -> Number"}},
      {&d.allSchemaSelectorFunctionDefinition(), "All Schema Selector", {"(lhs: Any) -> Object"}},
      {&d.allAttributesSelectorFunctionDefinition(), "All Attribute Selector", {"(lhs: Any) -> Object"}},
      {&d.namespaceSelectorFunctionDefinition(), "Namespace Selector", {"(lhs: Any) -> Namespace | Null"}},
      {&d.notFunctionDefinition(), "not", {"(lhs: Boolean) -> Boolean"}},
  };
  return table;
}

TEST(SystemFunctionDefinitionsTest, EachEntryHasItsNameAndItsCandidatesInOrder) {
  for (const Entry& entry : entries()) {
    const FunctionType& function = *entry.function;
    // Names repeat in the table: "-" stands for both subtraction and negation, and "<~" and "Value
    // Selector" occur twice as well. The message therefore shows the first signature, which tells
    // such entries apart better than the name would.
    EXPECT_EQ(function.name(), std::optional<std::string>(entry.name)) << entry.signatures.front();
    // Comparing whole vectors checks number, text and order at once, so an overload added in the
    // middle fails here even if each old one is still present.
    EXPECT_EQ(signatures(function), entry.signatures) << entry.name;
  }
}

// Overloaded entries are `(lhs: Any, rhs: Any) -> Any` (one operand for descendants), carry no
// type parameters and no rule; only their overloads are candidates.
TEST(SystemFunctionDefinitionsTest, OverloadedEntriesShowAnyOverTheirOverloads) {
  const Defs& defs = Defs::instance();
  for (const Entry& entry : entries()) {
    const FunctionType& function = *entry.function;
    // Entries without overloads are candidates themselves and have real operand types, so the Any
    // signature is not expected of them.
    if (function.overloads().empty()) continue;
    // The descendants entry is picked by address, not by looking at its overloads: it shows one
    // operand although its Null overload takes two.
    const bool unary = &function == &defs.descendantsSelectorFunctionDefinition();
    EXPECT_EQ(printed(function), unary ? "(lhs: Any) -> Any" : "(lhs: Any, rhs: Any) -> Any") << entry.name;
    EXPECT_EQ(function.customReturnTypeResolver(), nullptr) << entry.name;
  }
  // The dynamic selector is not a row of entries(), so the loop above does not reach it and its
  // name and signature are checked here.
  EXPECT_EQ(printed(defs.selectorFunctionDefinition()), "(lhs: Any, rhs: Any) -> Any");
  EXPECT_EQ(defs.selectorFunctionDefinition().name(), std::optional<std::string>("selector"));
}

TEST(SystemFunctionDefinitionsTest, TheDynamicSelectorHoldsTheVeryOverloadsOfValueRangeAndIndex) {
  const Defs& defs = Defs::instance();
  // The expected list joins the overloads of the three entries in the order value, range, index:
  // 11 + 4 + 6 = 21 pointers. Changing the order of the three would change which candidate comes
  // first.
  std::vector<const FunctionType*> expected;
  for (const FunctionType* entry : {&defs.valueSelectorFunctionDefinition(), &defs.rangeSelectorFunctionDefinition(),
                                    &defs.indexSelectorFunctionDefinition()}) {
    expected.insert(expected.end(), entry->overloads().begin(), entry->overloads().end());
  }
  // The elements are pointers, so equal text is not enough: a selector holding its own copies of
  // the same overloads would fail.
  EXPECT_EQ(defs.selectorFunctionDefinition().overloads(), expected);
}

// Which overloads carry which rule; every other overload and single entry carries none.
TEST(SystemFunctionDefinitionsTest, RulesSitOnTheirOverloads) {
  const Defs& defs = Defs::instance();
  // The rules are compared by address, so each accessor has to return the same object that was
  // attached when the table was built.
  const CustomTypeResolver* value = &valueSelectorCustomTypeResolver();
  const CustomTypeResolver* zoned = &zonedInstantValueSelectorTypeResolver();
  const CustomTypeResolver* keyValue = &objectKeyValueSelectorTypeResolver();
  const CustomTypeResolver* pairIndex = &objectKeyValuePairIndexSelector();
  const CustomTypeResolver* descendants = &descendantsSelectorTypeResolver();
  const CustomTypeResolver* multiValue = &multiValueSelectorCustomTypeResolver();
  const CustomTypeResolver* attribute = &attributeSelectorCustomTypeResolver();
  const CustomTypeResolver* multiAttribute = &multiAttributeSelectorCustomTypeResolver();
  const CustomTypeResolver* objectIndex = &objectIndexSelectorCustomTypeResolver();
  const CustomTypeResolver* subtraction = &ObjectSubtractionTypeResolver::instance();
  // byOverload is matched by position and may be shorter than the overload list; overloads past
  // its end are expected to carry no rule.
  struct Rules {
    const FunctionType& entry;
    std::vector<const CustomTypeResolver*> byOverload;
  };
  // For the value selector, positions 6 and 8 carry the zoned rule: these are DateTime and Time,
  // the two whose printed result is Number | TimeZone. The list stops after eight of eleven, so
  // LocalTime, Period and Null are expected to have none. Inserting an overload shifts the
  // positions and needs the row changed with it.
  const Rules cases[] = {
      {defs.minusFunctionDefinition(), {nullptr, subtraction, subtraction}},
      {defs.valueSelectorFunctionDefinition(), {value, value, value, value, nullptr, zoned, nullptr, zoned}},
      {defs.keyValueSelectorFunctionDefinition(), {keyValue, keyValue, pairIndex, keyValue, keyValue}},
      {defs.descendantsSelectorFunctionDefinition(), {descendants, descendants, nullptr}},
      {defs.multiValueSelectorFunctionDefinition(), {multiValue, multiValue, multiValue, multiValue, nullptr}},
      {defs.attributeSelectorFunctionDefinition(), {attribute, attribute, attribute, attribute, nullptr}},
      {defs.multiAttributeSelectorFunctionDefinition(),
       {multiAttribute, multiAttribute, multiAttribute, multiAttribute, nullptr}},
      {defs.indexSelectorFunctionDefinition(), {nullptr, objectIndex}},
  };
  for (const Rules& rules : cases) {
    const auto& overloads = rules.entry.overloads();
    for (std::size_t i = 0; i < overloads.size(); ++i) {
      // The index is checked before the read: for "-" the list has three places, so from the
      // fourth overload on the expectation is nullptr.
      const CustomTypeResolver* expected = i < rules.byOverload.size() ? rules.byOverload[i] : nullptr;
      // Overloads are numbered from one in the message. Dereferencing the name needs the entry to
      // have one, which the rows of this table do.
      EXPECT_EQ(overloads[i]->customReturnTypeResolver(), expected) << *rules.entry.name() << " overload " << i + 1;
    }
  }
  // Entries without overloads carry their rule on the entry itself, unlike the overloaded ones,
  // whose rules sit on the candidates.
  EXPECT_EQ(defs.notFunctionDefinition().customReturnTypeResolver(), &NotTypeResolver::instance());
  EXPECT_EQ(defs.allAttributesSelectorFunctionDefinition().customReturnTypeResolver(),
            &allAttributesSelectorCustomTypeResolver());
  for (const FunctionType* single : {&defs.multiplyFunctionDefinition(), &defs.comparisonFunctionDefinition(),
                                     &defs.asFunctionDefinition(), &defs.negationFunctionDefinition()}) {
    EXPECT_EQ(single->customReturnTypeResolver(), nullptr) << *single->name();
  }
  // Named overloads: the first of "+" and the two filters.
  EXPECT_EQ(defs.additionFunctionDefinition().overloads()[0]->name(), std::optional<std::string>("+"));
  // The same text, (lhs: Number, rhs: Number) -> Number, comes first under both operators but is
  // named only under "+", which also shows that the two are separate objects.
  EXPECT_EQ(defs.minusFunctionDefinition().overloads()[0]->name(), std::nullopt);
  EXPECT_EQ(defs.filterSelectorFunctionDefinition().overloads()[0]->name(),
            std::optional<std::string>("Array Filter Selector"));
  EXPECT_EQ(defs.filterSelectorFunctionDefinition().overloads()[1]->name(),
            std::optional<std::string>("Object Filter Selector"));
}

// Every type object has one place, except a type parameter, which is one object within its
// signature and belongs to no other. Parameters are required and have no default.
TEST(SystemFunctionDefinitionsTest, NoTypeObjectIsSharedBetweenPlaces) {
  // Counts how often the walk reaches each type object. Keys are addresses, so two equal but
  // separate types, such as two plain Number operands, count as two places.
  std::unordered_map<const CorvType*, int> places;
  // Remembers the signature in which a type parameter was first met; later meetings are compared
  // with that one.
  std::unordered_map<const CorvType*, const FunctionType*> parameterOwner;
  // Faults are collected instead of asserted one at a time, so a failing run lists them together.
  std::vector<std::string> faults;
  // A std::function is needed because the lambda calls itself through this variable. The walk does
  // not stop at an object it has seen before, so it relies on signatures whose types form no
  // cycle.
  std::function<void(const CorvType&, const FunctionType*)> visit = [&](const CorvType& type,
                                                                        const FunctionType* signature) {
    // Type parameters are handled before the counting, since one object may fill several places of
    // its signature. In <T>(lhs: Array<T>, rhs: Number) -> T the parameter is met in an operand
    // and in the result. Returning here also leaves whatever hangs below the parameter out of the
    // count.
    if (type.is<TypeParameter>()) {
      // emplace keeps an existing owner and reports fresh as false, so the same parameter met
      // again under its own signature passes and under another one becomes a fault.
      auto [owner, fresh] = parameterOwner.emplace(&type, signature);
      if (!fresh && owner->second != signature) faults.push_back("parameter shared: " + type.toString());
      return;
    }
    if (++places[&type] > 1) faults.push_back("type shared: " + type.toString());
    if (const auto* function = type.as<FunctionType>()) {
      for (const FunctionTypeParameter& parameter : function->params()) {
        if (parameter.optional || parameter.defaultValueType) faults.push_back("optional: " + parameter.name);
      }
    }
    // A callback belongs to the signature that holds it.
    const FunctionType* owner = signature ? signature : type.as<FunctionType>();
    forEachChild(type, [&](const CorvType& child) { visit(child, owner); });
  };
  // The dynamic selector must stay out of this walk: it holds the overloads of three other
  // entries, which would each be reported as shared.
  for (const Entry& entry : entries()) {
    const FunctionType& function = *entry.function;
    if (function.overloads().empty()) {
      visit(function, nullptr);
      continue;
    }
    // An overloaded entry is taken apart by hand. Counting it here means it would be reported if
    // it turned up as a type elsewhere, and visiting each overload with a null signature makes
    // that overload the owner of its own type parameters.
    ++places[&function];
    for (const FunctionTypeParameter& parameter : function.params()) visit(*parameter.wtype, &function);
    visit(*function.returnType(), &function);
    for (const FunctionType* overload : function.overloads()) visit(*overload, nullptr);
  }
  EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST(SystemFunctionDefinitionsTest, BooleansHaveNoLiteralAndEmptyFactsOfTheirOwn) {
  const Defs& defs = Defs::instance();
  const FunctionType& logical = defs.logicalFunctionDefinition();
  // Five places where the table needs a plain Boolean: both operands and the result of the logical
  // operators, and the results of comparison and negation.
  const CorvType* booleans[] = {logical.params()[0].wtype, logical.params()[1].wtype, logical.returnType(),
                                defs.comparisonFunctionDefinition().returnType(),
                                defs.notFunctionDefinition().returnType()};
  std::vector<const VariableConstraints*> facts;
  for (const CorvType* type : booleans) {
    const auto* boolean = type->as<BooleanType>();
    // Stops the test on a type that is no Boolean, because the lines below dereference the
    // pointer.
    ASSERT_TRUE(boolean);
    EXPECT_FALSE(boolean->value());
    ASSERT_TRUE(boolean->constraints());
    EXPECT_FALSE(boolean->constraints()->positive());
    EXPECT_FALSE(boolean->constraints()->negative());
    // Compared with the ones seen so far and added only afterwards, so five places give ten pairs
    // and none is compared with itself.
    for (const VariableConstraints* other : facts) EXPECT_NE(other, boolean->constraints());
    facts.push_back(boolean->constraints());
  }
}

// Each test runs in a process of its own: here eight threads make the first use together.
TEST(SystemFunctionDefinitionsTest, ThreadsRacingTheFirstUseSeeOneCompleteTable) {
  constexpr int kThreads = 8;
  // The latch opens when all eight threads have arrived, so its count must match the number of
  // threads started; with fewer, those waiting would never go on.
  std::latch start(kThreads);
  // Sized before the threads start, so each one writes its own slot without a lock and nothing is
  // reallocated meanwhile.
  std::vector<const Defs*> seen(kThreads);
  std::vector<std::size_t> candidates(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes its variable while the threads run.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      const Defs& defs = Defs::instance();
      seen[i] = &defs;
      // Read inside the thread, right after its first access: a thread that got the table half
      // built would record fewer than the 21 candidates.
      candidates[i] = defs.selectorFunctionDefinition().overloads().size();
    });
  }
  // Joining comes before the slots are read; without it the checks below would race the writes.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], &Defs::instance());
    EXPECT_EQ(candidates[i], Defs::instance().valueSelectorFunctionDefinition().overloads().size() +
                                 Defs::instance().rangeSelectorFunctionDefinition().overloads().size() +
                                 Defs::instance().indexSelectorFunctionDefinition().overloads().size());
  }
}

}  // namespace
}  // namespace corvane::ts
