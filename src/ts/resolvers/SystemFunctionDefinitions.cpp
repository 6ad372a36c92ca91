// The built-in signature table: each entry built by one function below, in member order, into the
// table's own arena. Every call of a type maker gives a new object, so no two places share a type;
// a signature's type parameters are made once and passed to every place they occur.
#include "ts/resolvers/SystemFunctionDefinitions.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "ts/narrowing/VariableConstraints.h"
#include "ts/resolvers/NotTypeResolver.h"
#include "ts/resolvers/ObjectSubtractionTypeResolver.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {

namespace {

using Overloads = std::vector<const FunctionType*>;

// The five temporal kinds, in the order their period overloads are listed.
enum class Temporal { Date, LocalDateTime, DateTime, Time, LocalTime };
// The order here is the order in which addPeriodShifts lists its overloads. A kind added to the
// enum gets no period overloads until it is added here too.
constexpr Temporal kTemporals[] = {Temporal::Date, Temporal::LocalDateTime, Temporal::DateTime, Temporal::Time,
                                   Temporal::LocalTime};

// New type objects and signatures in the table's arena.
class Maker {
 public:
  // Holds nothing but a reference to the arena, so the builders below can take a Maker by value:
  // each copy still makes its objects in the same arena, which must outlive them.
  explicit Maker(TypeArena& arena) : a_(arena) {}

  const CorvType* any() { return a_.make<AnyType>(); }
  const CorvType* null() { return a_.make<NullType>(); }
  const CorvType* number() { return a_.make<NumberType>(); }
  const CorvType* string() { return a_.make<StringType>(); }
  const CorvType* binary() { return a_.make<BinaryType>(); }
  const CorvType* range() { return a_.make<RangeType>(); }
  const CorvType* period() { return a_.make<PeriodType>(); }
  const CorvType* timeZone() { return a_.make<TimeZoneType>(); }
  const CorvType* dateTime() { return a_.make<DateTimeType>(); }
  const CorvType* localDate() { return a_.make<LocalDateType>(); }
  const CorvType* localDateTime() { return a_.make<LocalDateTimeType>(); }
  const CorvType* time() { return a_.make<TimeType>(); }
  const CorvType* localTime() { return a_.make<LocalTimeType>(); }
  const CorvType* name() { return a_.make<NameType>(); }
  const CorvType* nameSpace() { return a_.make<NamespaceType>(); }
  const CorvType* object() { return a_.make<ObjectType>(); }
  const CorvType* key() { return a_.make<KeyType>(any()); }
  // A Boolean without literal whose narrowing facts are empty (its own facts object).
  const CorvType* boolean() { return a_.make<BooleanType>(std::nullopt, a_.make<VariableConstraints>()); }
  const CorvType* array(const CorvType* of) { return a_.make<ArrayType>(of); }
  // The members go into the union in the order given, which is why the builders differ in whether
  // they write the item or the array's type first.
  const CorvType* either(const CorvType* first, const CorvType* second) {
    return a_.make<UnionType>(Types{first, second});
  }
  // The type of an operand that is itself a type, as on the right of `as`; `denoted` is the type
  // it stands for.
  const CorvType* typeOf(const CorvType* denoted) { return a_.make<TypeType>(denoted); }
  const CorvType* temporal(Temporal kind) {
    switch (kind) {
      case Temporal::Date:
        return localDate();
      case Temporal::LocalDateTime:
        return localDateTime();
      case Temporal::DateTime:
        return dateTime();
      case Temporal::Time:
        return time();
      case Temporal::LocalTime:
        return localTime();
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here.
    return any();
  }
  // Two calls with the same name give two unrelated parameters: the `T` of one signature is not
  // the `T` of another. A builder therefore keeps the pointer and uses it for operands and result
  // alike, or the result would not follow the operand.
  const TypeParameter* parameter(std::string parameterName) { return a_.make<TypeParameter>(std::move(parameterName)); }

  // Static because a parameter is a plain value and needs no arena; the overload wrappers further
  // down use it without having a Maker.
  static FunctionTypeParameter param(std::string parameterName, const CorvType* type) {
    return FunctionTypeParameter{std::move(parameterName), type, false, nullptr};
  }

  // Makes a single signature with an empty overload list; signatures with overloads come from the
  // two wrapper functions of the table. A rule is kept as a bare pointer, so it has to live as
  // long as the table, as the singletons passed here do.
  const FunctionType* function(std::vector<const TypeParameter*> typeParams, std::vector<FunctionTypeParameter> params,
                               const CorvType* returnType, std::optional<std::string> functionName = std::nullopt,
                               const CustomTypeResolver* rule = nullptr) {
    return a_.make<FunctionType>(std::move(typeParams), std::move(params), returnType, Overloads{},
                                 std::move(functionName), rule);
  }
  // Shorthand for signatures without listed type parameters whose operands are called `lhs` and
  // `rhs`; those that list type parameters or name an operand otherwise go through `function`.
  const FunctionType* binaryOp(const CorvType* lhs, const CorvType* rhs, const CorvType* returnType,
                               const CustomTypeResolver* rule = nullptr) {
    return function({}, {param("lhs", lhs), param("rhs", rhs)}, returnType, std::nullopt, rule);
  }
  const FunctionType* unaryOp(const CorvType* lhs, const CorvType* returnType,
                              const CustomTypeResolver* rule = nullptr) {
    return function({}, {param("lhs", lhs)}, returnType, std::nullopt, rule);
  }

  TypeArena& arena() { return a_; }

 private:
  TypeArena& a_;
};

// A temporal value shifted by a period, the period on either side, for each temporal kind.
void addPeriodShifts(Maker& m, Overloads& overloads) {
  // Adds ten overloads, two for each kind: for Date, first (Date, Period) giving Date, then
  // (Period, Date) giving Date. The result is of the kind that was shifted.
  for (Temporal kind : kTemporals) {
    overloads.push_back(m.binaryOp(m.temporal(kind), m.period(), m.temporal(kind)));
    overloads.push_back(m.binaryOp(m.period(), m.temporal(kind), m.temporal(kind)));
  }
}

// Twelve overloads: the numbers, the ten period shifts, then appending to an array. The number
// overload is the only one with a name of its own, so it is made by `function` and not by
// `binaryOp`.
const FunctionType& addition(Maker m) {
  const TypeParameter* t = m.parameter("T");
  const TypeParameter* e = m.parameter("E");
  Overloads overloads;
  overloads.push_back(
      m.function({}, {Maker::param("lhs", m.number()), Maker::param("rhs", m.number())}, m.number(), "+"));
  addPeriodShifts(m, overloads);
  // The right operand is one item of type `E`, whatever it is: Array<String> + Number gives
  // Array<String | Number>, and an array on the right counts as a single item and is not spread.
  overloads.push_back(
      m.function({t, e}, {Maker::param("lhs", m.array(t)), Maker::param("rhs", e)}, m.array(m.either(t, e))));
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "+");
}

// A plain signature without overloads, shared by `*` and `/`. Each use makes its own object, so
// the two entries differ in identity as well as in name.
const FunctionType& numbersOnly(Maker m, std::string name) {
  return *m.function({}, {Maker::param("lhs", m.number()), Maker::param("rhs", m.number())}, m.number(),
                     std::move(name));
}

// Nineteen overloads: one for numbers, two for objects, one for arrays, one for two dates, ten
// period shifts and four for the other temporal kinds.
const FunctionType& minus(Maker m) {
  const CustomTypeResolver* subtraction = &ObjectSubtractionTypeResolver::instance();
  const TypeParameter* t = m.parameter("T");
  Overloads overloads;
  overloads.push_back(m.binaryOp(m.number(), m.number(), m.number()));
  // Spelled out with `function` because its second operand is called `keyToRemove`. This overload
  // and the String one below carry the same subtraction rule and declare a plain Object.
  overloads.push_back(m.function({}, {Maker::param("lhs", m.object()), Maker::param("keyToRemove", m.key())},
                                 m.object(), std::nullopt, subtraction));
  overloads.push_back(m.binaryOp(m.object(), m.string(), m.object(), subtraction));
  // The right operand is Any and has no part in the result: taking items away cannot bring in a
  // new item type, so Array<T> stays Array<T>.
  overloads.push_back(m.function({t}, {Maker::param("lhs", m.array(t)), Maker::param("rhs", m.any())}, m.array(t)));
  overloads.push_back(m.binaryOp(m.localDate(), m.localDate(), m.period()));
  addPeriodShifts(m, overloads);
  // Date is left out because its difference is already listed above the shifts. Both operands are
  // of the same kind: there is a Time minus Time, but no DateTime minus Time.
  for (Temporal kind : {Temporal::LocalDateTime, Temporal::DateTime, Temporal::Time, Temporal::LocalTime}) {
    overloads.push_back(m.binaryOp(m.temporal(kind), m.temporal(kind), m.period()));
  }
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "-");
}

// The array overload lists no type parameters: call typing binds `E` and `T` from the operands.
const FunctionType& rightShift(Maker m) {
  Overloads overloads;
  overloads.push_back(m.binaryOp(m.dateTime(), m.timeZone(), m.dateTime()));
  const TypeParameter* e = m.parameter("E");
  const TypeParameter* t = m.parameter("T");
  // Prepending, so the item is on the left and its type comes first in the union: String >>
  // Array<Number> gives Array<String | Number>.
  overloads.push_back(
      m.function({}, {Maker::param("lhs", e), Maker::param("rhs", m.array(t))}, m.array(m.either(e, t))));
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), ">>");
}

// The mirror of the array overload of `>>`, with the array on the left and its item type first in
// the union. Even with one overload it is wrapped, so the entry itself takes Any operands and the
// real signature is found in its overload list.
const FunctionType& leftShift(Maker m) {
  const TypeParameter* t = m.parameter("T");
  const TypeParameter* e = m.parameter("E");
  Overloads overloads;
  overloads.push_back(
      m.function({t, e}, {Maker::param("lhs", m.array(t)), Maker::param("rhs", e)}, m.array(m.either(t, e))));
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "<<");
}

// One entry serves the four ordering operators, as its name tells. Any two operands fit, so the
// signature alone turns no pair of types down.
const FunctionType& comparison(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.any()), Maker::param("rhs", m.any())}, m.boolean(),
                     "Comparator >= <= > <");
}

// Serves both operators. The three Booleans are separate objects, each with its own empty facts,
// so facts tied to one operand do not show up on the other or on the result.
const FunctionType& logical(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.boolean()), Maker::param("rhs", m.boolean())}, m.boolean(),
                     "Logical Operator AND/OR");
}

const FunctionType& as(Maker m) {
  const TypeParameter* t = m.parameter("T");
  // `T` occurs on the right and in the result only: in `x as Number` the right operand denotes
  // Number, `T` becomes Number and so does the result, whatever `x` is.
  return *m.function({t}, {Maker::param("lhs", m.any()), Maker::param("rhs", m.typeOf(t))}, t, "as");
}

// The metadata operators answer their left operand's type; `T` is bound from it, not listed.
const FunctionType& metadata(Maker m, const CorvType* metadataType) {
  // Both metadata entries come from here under the same name and differ only in the type of the
  // right operand, which the caller has already made in the same arena.
  const TypeParameter* t = m.parameter("T");
  return *m.function({}, {Maker::param("lhs", t), Maker::param("rhs", metadataType)}, t, "<~");
}

// Has no rule, so any schema selection is typed as Any, whatever the operand or the name.
const FunctionType& schemaSelector(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.any()), Maker::param("rhs", m.name())}, m.any(), "Schema Selector");
}

const FunctionType& valueSelector(Maker m) {
  const CustomTypeResolver* value = &valueSelectorCustomTypeResolver();
  const CustomTypeResolver* zoned = &zonedInstantValueSelectorTypeResolver();
  // Eleven overloads. Objects and arrays share one rule, with the selector given as a Name or as a
  // String. The temporal kinds and Period take a Name only: a field is a Number, except that
  // DateTime and Time declare Number | TimeZone and leave the choice to their own rule. Selecting
  // from Null gives Null.
  Overloads overloads{
      m.binaryOp(m.object(), m.name(), m.any(), value),
      m.binaryOp(m.object(), m.string(), m.any(), value),
      m.binaryOp(m.array(m.any()), m.name(), m.any(), value),
      m.binaryOp(m.array(m.any()), m.string(), m.any(), value),
      m.binaryOp(m.localDate(), m.name(), m.number()),
      m.binaryOp(m.dateTime(), m.name(), m.either(m.number(), m.timeZone()), zoned),
      m.binaryOp(m.localDateTime(), m.name(), m.number()),
      m.binaryOp(m.time(), m.name(), m.either(m.number(), m.timeZone()), zoned),
      m.binaryOp(m.localTime(), m.name(), m.number()),
      m.binaryOp(m.period(), m.name(), m.number()),
      m.binaryOp(m.null(), m.name(), m.null()),
  };
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "Value Selector");
}

// Named as the value selector: a failed `.&` is reported under that name.
const FunctionType& keyValueSelector(Maker m) {
  // This rule covers selection by Name or String, on objects and on arrays. A Number picks a pair
  // by its position, which is another rule and is offered for objects only.
  const CustomTypeResolver* keyValue = &objectKeyValueSelectorTypeResolver();
  Overloads overloads{
      m.binaryOp(m.object(), m.name(), m.object(), keyValue),
      m.binaryOp(m.object(), m.string(), m.object(), keyValue),
      m.binaryOp(m.object(), m.number(), m.object(), &objectKeyValuePairIndexSelector()),
      m.binaryOp(m.array(m.any()), m.name(), m.any(), keyValue),
      m.binaryOp(m.array(m.any()), m.string(), m.any(), keyValue),
  };
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "Value Selector");
}

// The third overload takes two operands and so never fits a descendants selection.
const FunctionType& descendantsSelector(Maker m) {
  const CustomTypeResolver* descendants = &descendantsSelectorTypeResolver();
  // Both fitting overloads declare Array<Any>; the item type comes from the rule. They take one
  // operand, and so does the wrapper below.
  Overloads overloads{
      m.unaryOp(m.object(), m.array(m.any()), descendants),
      m.unaryOp(m.array(m.any()), m.array(m.any()), descendants),
      m.binaryOp(m.null(), m.name(), m.null()),
  };
  return SystemFunctionDefinitions::overloadedUnaryFunction(m.arena(), std::move(overloads), "Descendant Selector");
}

const FunctionType& multiValueSelector(Maker m) {
  const CustomTypeResolver* multiValue = &multiValueSelectorCustomTypeResolver();
  // The same object, array and Null overloads as in the value selector, but with another rule and
  // without the temporal kinds, which have no repeated fields to collect.
  Overloads overloads{
      m.binaryOp(m.object(), m.name(), m.any(), multiValue),
      m.binaryOp(m.object(), m.string(), m.any(), multiValue),
      m.binaryOp(m.array(m.any()), m.name(), m.any(), multiValue),
      m.binaryOp(m.array(m.any()), m.string(), m.any(), multiValue),
      m.binaryOp(m.null(), m.name(), m.null()),
  };
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "Multi Value Selector");
}

// The attribute entries: `lhs: Any` overloads stand before the Null one and so take a Null operand.
const FunctionType& attributeSelector(Maker m, const CustomTypeResolver* rule, std::string name) {
  // Rule and name are all that tells the two attribute entries apart. The array overloads come
  // before the Any ones, which would fit an array too.
  Overloads overloads{
      m.binaryOp(m.array(m.any()), m.name(), m.any(), rule),
      m.binaryOp(m.array(m.any()), m.string(), m.any(), rule),
      m.binaryOp(m.any(), m.name(), m.any(), rule),
      m.binaryOp(m.any(), m.string(), m.any(), rule),
      m.binaryOp(m.null(), m.name(), m.null()),
  };
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), std::move(name));
}

// A range keeps the kind of what it is taken from: Array<String> gives Array<String>, a String
// gives a String, a Binary gives a Binary. Only the array overload needs a type parameter, to
// carry its item type over.
const FunctionType& rangeSelector(Maker m) {
  const TypeParameter* t = m.parameter("T");
  Overloads overloads{
      m.function({t}, {Maker::param("lhs", m.array(t)), Maker::param("rhs", m.range())}, m.array(t)),
      m.binaryOp(m.null(), m.range(), m.null()),
      m.binaryOp(m.string(), m.range(), m.string()),
      m.binaryOp(m.binary(), m.range(), m.binary()),
  };
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "Range Selector");
}

const FunctionType& indexSelector(Maker m) {
  const TypeParameter* t = m.parameter("T");
  // An index gives one element, so an array answers `T` where the range selector answers Array<T>:
  // Array<String> gives String. A Range holds numbers and gives a Number, while String and Binary
  // give their own type. An object declares Any and leaves the type to its rule.
  Overloads overloads{
      m.binaryOp(m.string(), m.number(), m.string()),
      m.binaryOp(m.object(), m.number(), m.any(), &objectIndexSelectorCustomTypeResolver()),
      m.function({t}, {Maker::param("lhs", m.array(t)), Maker::param("rhs", m.number())}, t),
      m.binaryOp(m.range(), m.number(), m.number()),
      m.binaryOp(m.binary(), m.number(), m.binary()),
      m.binaryOp(m.null(), m.number(), m.null()),
  };
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), std::move(overloads), "Index Selector");
}

// The condition's callback lists the overload's own parameters as its type parameters.
const FunctionType& filterSelector(Maker m) {
  const TypeParameter* t = m.parameter("T");
  // The callback gets the item and its index and may answer a Boolean or a String. Its `T` is the
  // same object as in the left operand, so the item type found there reaches the callback's first
  // parameter.
  const FunctionType* arrayCondition =
      m.function({t}, {Maker::param("lhs", t), Maker::param("rhs", m.number())}, m.either(m.boolean(), m.string()));
  const FunctionType* arrayFilter = m.function(
      {t}, {Maker::param("lhs", m.array(t)), Maker::param("rhs", arrayCondition)}, m.array(t), "Array Filter Selector");

  const TypeParameter* k = m.parameter("K");
  const TypeParameter* v = m.parameter("V");
  // An object type with a single pair made of the two parameters, so that `K` and `V` can be bound
  // from the left operand's keys and values.
  const CorvType* pairs = m.arena().make<ObjectType>(Properties{m.arena().make<KeyValuePairType>(k, v, true, false)});
  // The callback takes the value first and the key second, the reverse of the pair above. Unlike
  // the array's condition it must answer a Boolean.
  const FunctionType* objectCondition =
      m.function({k, v}, {Maker::param("value", v), Maker::param("key", k)}, m.boolean());
  // The result is a plain Object: `K` and `V` serve to type the callback and are not carried into
  // the result, whereas the array filter keeps its `T`.
  const FunctionType* objectFilter = m.function(
      {k, v}, {Maker::param("lhs", pairs), Maker::param("rhs", objectCondition)}, m.object(), "Object Filter Selector");
  return SystemFunctionDefinitions::overloadedBinaryFunction(m.arena(), Overloads{arrayFilter, objectFilter},
                                                             "Filter Selector");
}

// Carries the same name as the binary minus but is an entry of its own, with one operand and no
// overloads.
const FunctionType& negation(Maker m) { return *m.function({}, {Maker::param("lhs", m.number())}, m.number(), "-"); }

const FunctionType& allSchemaSelector(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.any())}, m.object(), "All Schema Selector");
}

// Takes Any, so operands without attributes fit as well; the rule decides what they give, and the
// declared Object says no more than that an object comes out.
const FunctionType& allAttributesSelector(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.any())}, m.object(), "All Attribute Selector",
                     &allAttributesSelectorCustomTypeResolver());
}

// Null for a key without a namespace, as the selection gives.
const FunctionType& namespaceSelector(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.any())}, m.either(m.nameSpace(), m.null()), "Namespace Selector");
}

const FunctionType& notFunction(Maker m) {
  return *m.function({}, {Maker::param("lhs", m.boolean())}, m.boolean(), "not", &NotTypeResolver::instance());
}

// The dynamic selector: the very overload objects of the value, range and index entries, in that order.
const FunctionType& dynamicSelector(TypeArena& arena, const FunctionType& value, const FunctionType& range,
                                    const FunctionType& index) {
  // Lists 21 overloads: 11 for values, 4 for ranges and 6 for indexes. Each part has its own Null
  // overload, so Null with a Name, a Range or a Number still finds a match. The three entries must
  // be wrappers: a plain signature has an empty overload list and would add nothing here. Sharing
  // the objects works because all of them live in the one arena.
  Overloads overloads;
  for (const FunctionType* entry : {&value, &range, &index}) {
    overloads.insert(overloads.end(), entry->overloads().begin(), entry->overloads().end());
  }
  return SystemFunctionDefinitions::overloadedBinaryFunction(arena, std::move(overloads), "selector");
}

}  // namespace

const SystemFunctionDefinitions& SystemFunctionDefinitions::instance() {
  // Never destroyed: threads may still type scripts while the process exits.
  static const SystemFunctionDefinitions* const table = new SystemFunctionDefinitions();
  return *table;
}

// The wrapper's own signature is (Any, Any) giving Any and has no rule; the precise types and the
// rules sit on the overloads. Their order is kept, and it matters where more than one overload
// fits the same operands.
const FunctionType& SystemFunctionDefinitions::overloadedBinaryFunction(TypeArena& arena,
                                                                        std::vector<const FunctionType*> overloads,
                                                                        std::string name) {
  std::vector<FunctionTypeParameter> params{Maker::param("lhs", arena.make<AnyType>()),
                                            Maker::param("rhs", arena.make<AnyType>())};
  return *arena.make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(params), arena.make<AnyType>(),
                                   std::move(overloads), std::move(name), nullptr);
}

// The same wrapper with a single operand. Its overloads are taken as they come, without a check
// that they have one operand as well.
const FunctionType& SystemFunctionDefinitions::overloadedUnaryFunction(TypeArena& arena,
                                                                       std::vector<const FunctionType*> overloads,
                                                                       std::string name) {
  std::vector<FunctionTypeParameter> params{Maker::param("lhs", arena.make<AnyType>())};
  return *arena.make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(params), arena.make<AnyType>(),
                                   std::move(overloads), std::move(name), nullptr);
}

// The entry, made into the table's arena (under the table's lock).
const FunctionType& SystemFunctionDefinitions::make(Entry which) const {
  Maker m(arena_);
  switch (which) {
    case Entry::Addition:
      return addition(m);
    case Entry::Multiply:
      return numbersOnly(m, "*");
    case Entry::Divide:
      return numbersOnly(m, "/");
    case Entry::Minus:
      return minus(m);
    case Entry::RightShift:
      return rightShift(m);
    case Entry::LeftShift:
      return leftShift(m);
    case Entry::Comparison:
      return comparison(m);
    case Entry::Logical:
      return logical(m);
    case Entry::As:
      return as(m);
    case Entry::MetadataObject:
      return metadata(m, arena_.make<ObjectType>());
    case Entry::MetadataValue:
      return metadata(m, arena_.make<AnyType>());
    case Entry::SchemaSelector:
      return schemaSelector(m);
    case Entry::ValueSelector:
      return valueSelector(m);
    case Entry::KeyValueSelector:
      return keyValueSelector(m);
    case Entry::DescendantsSelector:
      return descendantsSelector(m);
    case Entry::MultiValueSelector:
      return multiValueSelector(m);
    case Entry::AttributeSelector:
      return attributeSelector(m, &attributeSelectorCustomTypeResolver(), "Attribute Selector");
    case Entry::MultiAttributeSelector:
      return attributeSelector(m, &multiAttributeSelectorCustomTypeResolver(), "Multi Attribute Selector");
    case Entry::RangeSelector:
      return rangeSelector(m);
    case Entry::IndexSelector:
      return indexSelector(m);
    case Entry::FilterSelector:
      return filterSelector(m);
    case Entry::Negation:
      return negation(m);
    case Entry::AllSchemaSelector:
      return allSchemaSelector(m);
    case Entry::AllAttributesSelector:
      return allAttributesSelector(m);
    case Entry::NamespaceSelector:
      return namespaceSelector(m);
    case Entry::Not:
      return notFunction(m);
    // Reuses the three finished entries instead of making new ones. Fetching them can lead back
    // into `build` on this thread while it holds the lock, which is why the mutex is recursive.
    // The order in which the arguments are evaluated does not matter, since each entry has its own
    // slot and the overload order is set in dynamicSelector.
    case Entry::Selector:
      return dynamicSelector(arena_, valueSelectorFunctionDefinition(), rangeSelectorFunctionDefinition(),
                                indexSelectorFunctionDefinition());
    // Count is no entry and ends in the throw below. After a throw the slot is still empty and the
    // lock is released.
    case Entry::Count:
      break;
  }
  throw std::logic_error("No such signature entry");
}

const FunctionType& SystemFunctionDefinitions::build(Entry which) const {
  // Guards the arena as well as the slots: making an entry creates many objects in it, and two
  // threads must not do so at once.
  const std::lock_guard<std::recursive_mutex> hold(lock_);
  // `which` must be a proper entry, because it is used as an index here, before `make` looks at
  // it.
  std::atomic<const FunctionType*>& slot = entries_[static_cast<std::size_t>(which)];
  // Another thread may have built the entry while this one waited for the lock; making it again
  // would give two objects for one entry. A relaxed load is enough, as the lock already orders it
  // after that thread's store.
  if (const FunctionType* built = slot.load(std::memory_order_relaxed)) return *built;
  const FunctionType& made = make(which);
  // Stored only once the signature is complete. The release order lets a thread that reads the
  // slot with acquire, without the lock, see the whole signature and not just its address.
  slot.store(&made, std::memory_order_release);
  return made;
}

}  // namespace corvane::ts
