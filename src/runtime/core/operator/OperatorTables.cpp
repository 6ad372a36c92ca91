/*
 * Maps an operator symbol to the operator classes that serve it and creates their instances. Two
 * constant tables pair the address of a symbol's identifier with functions generated from one list
 * of classes, so the overload order is written once per symbol. A request scans its table and then
 * makes every overload at the given location, makes just the first, or makes none there and hands
 * the functions back for later. The `as` symbol is handled before the scan, because its class also
 * takes a flag. Prototypes and shape lists are shared by all calls, built on first use and never
 * freed.
 */
#include "runtime/core/operator/OperatorTables.h"

#include <array>
#include <string>
#include <type_traits>

#include "core/functions/BuiltInFunctionValue.h"
#include "parser/location/CorvLocation.h"
#include "runtime/core/operator/conversion/ConversionOperators.h"
#include "runtime/core/operator/equality/EqualityOperators.h"
#include "runtime/core/operator/logical/NotOperator.h"
#include "runtime/core/operator/math/CollectionOperators.h"
#include "runtime/core/operator/math/NumberOperators.h"
#include "runtime/core/operator/math/TemporalOperators.h"
#include "runtime/core/operator/relational/RelationalOperators.h"

namespace corvane::runtime {

namespace {

using Overloads = std::vector<model::FunctionValueRef>;

// An operator at a location. Its parameters are its class's alone (its one constructor argument is
// the location), so every instance answers them from one process-wide instance, built once, instead
// of building its own at each expression.
template <class Operator>
model::FunctionValueRef instanceAt(const parser::LocationRef& location) {
  // Decided at compile time, so a class without this base needs neither makeImmortal nor
  // takeShapeOf and is simply constructed at the location.
  if constexpr (std::is_base_of_v<core::BuiltInFunctionValue, Operator>) {
    // One static per operator class; C++ runs its initializer once even when several threads
    // arrive together. detach gives up the handle's ownership and the object is then marked
    // immortal, so the reference stays valid for instances made at any later time.
    static const Operator& prototype = []() -> const Operator& {
      const Operator* made = makeRef<const Operator>(parser::UnknownLocation::ref()).detach();
      made->makeImmortal();
      return *made;
    }();
    // Held as non-const because takeShapeOf changes the instance; it turns into the returned
    // handle only after that, so a caller receives it with its shape in place.
    Ref<Operator> instance = makeRef<Operator>(location);
    instance->takeShapeOf(prototype);
    return model::FunctionValueRef(std::move(instance));
  } else {
    return model::FunctionValueRef(makeRef<const Operator>(location));
  }
}

// A braced list is evaluated from left to right, so the vector keeps the order of the template
// arguments, which is the overload order.
template <class... Operators>
Overloads instancesOf(const parser::LocationRef& location) {
  return Overloads{instanceAt<Operators>(location)...};
}

// Accepts the whole class list though it uses only the head, so that row can pass one pack to all
// three generators. An empty list does not compile.
template <class First, class... Others>
model::FunctionValueRef firstAt(const parser::LocationRef& location) {
  return instanceAt<First>(location);
}

// One instance of each class at UnknownLocation, made once and never destroyed.
template <class... Operators>
const Overloads* shapesOf() {
  // Each distinct class list has its own vector: ArrayAdditionAnyOperator, listed under both
  // addition and left shift, has an instance in two of them. The vector is never deleted, so a
  // site can keep the plain pointer without owning anything.
  static const Overloads* shapes = new Overloads{instanceAt<Operators>(parser::UnknownLocation::ref())...};
  return shapes;
}

using Factory = Overloads (*)(const parser::LocationRef&);

// The three functions of a row come from the same class list, so index i of `shapes` and index i
// of what `make` returns are of the same class. An overload picked by its shape can therefore be
// found by position among the located ones.
template <class Identifier>
struct OperatorRow {
  const Identifier* id;
  Factory make;
  model::FunctionValueRef (*first)(const parser::LocationRef&);
  const Overloads* (*shapes)();
};

// The classes are named by the caller and Identifier is deduced from the argument, so one helper
// fills both tables. Only addresses are stored: no operator is created until one of the row's
// functions is called.
template <class... Operators, class Identifier>
constexpr OperatorRow<Identifier> row(const Identifier* id) {
  return {id, instancesOf<Operators...>, firstAt<Operators...>, shapesOf<Operators...>};
}

// Order inside a row decides which overload wins and which one firstAt makes; the order of the
// rows is free, as each identifier occurs once. The array size must follow the number of rows: too
// many do not compile, too few leave rows with a null id, which matches no identifier.
const std::array<OperatorRow<grammar::BinaryOpIdentifier>, 16> kBinaryRows{{
    row<NumberAdditionOperator, LocalDateAdditionPeriodOperator, PeriodAdditionLocalDateOperator,
        LocalDateTimeAdditionPeriodOperator, PeriodAdditionLocalDateTimeOperator,
        DateTimeAdditionPeriodOperator, TimeAdditionPeriodOperator, PeriodAdditionDateTimeOperator,
        PeriodAdditionTimeOperator, ArrayAdditionAnyOperator, LocalTimeAdditionPeriodOperator,
        PeriodAdditionLocalTimeOperator>(&grammar::AdditionOpId),
    row<NumberSubtractionNumberOperator, ObjectSubtractionKeyOperator, ObjectSubtractionStringOperator,
        ArraySubtractionOperator, LocalDateSubtractionPeriodOperator, PeriodSubtractionLocalDateOperator,
        LocalDateSubtractLocalDateOperator, LocalDateTimeSubtractionPeriodOperator,
        PeriodSubtractionLocalDateTimeOperator, LocalDateTimeSubtractLocalDateTimeOperator,
        DateTimeSubtractionPeriodOperator, PeriodSubtractionDateTimeOperator,
        DateTimeSubtractDateTimeOperator, TimeSubtractionPeriodOperator, PeriodSubtractionTimeOperator,
        TimeSubtractTimeOperator, LocalTimeSubtractionPeriodOperator, PeriodSubtractionLocalTimeOperator,
        LocalTimeSubtractLocalTimeOperator>(&grammar::SubtractionOpId),
    row<NumberMultiplicationOperator>(&grammar::MultiplicationOpId),
    row<NumberDivisionOperator>(&grammar::DivisionOpId),
    row<DateTimeRightShiftOperator, PrependArrayOperator>(&grammar::RightShiftOpId),
    row<ArrayAdditionAnyOperator>(&grammar::LeftShiftOpId),
    row<EqOperator>(&grammar::EqOpId),
    row<NotEqOperator>(&grammar::NotEqOpId),
    row<SimilarOperator>(&grammar::SimilarOpId),
    row<IsOperator>(&grammar::IsOpId),
    row<MetadataInjectorFunctionValue>(&grammar::MetadataInjectorOpId),
    row<MetadataAdditionFunctionValue>(&grammar::MetadataAdditionOpId),
    row<GreaterThanOperator>(&grammar::GreaterThanOpId),
    row<GreaterOrEqualThanOperator>(&grammar::GreaterOrEqualThanOpId),
    row<LessThanOperator>(&grammar::LessThanOpId),
    row<LessOrEqualThanOperator>(&grammar::LessOrEqualThanOpId),
}};

const std::array<OperatorRow<grammar::UnaryOpIdentifier>, 2> kUnaryRows{{
    row<NumberMinusOperator>(&grammar::MinusOpId),
    row<NotOperator>(&grammar::NotOpId),
}};

// Identifiers are matched by address, not by name, so the caller must pass the grammar's own
// object; a copy of it would find no row and give an empty vector.
template <class Identifier, std::size_t N>
Overloads lookup(const std::array<OperatorRow<Identifier>, N>& rows, const Identifier& id,
        const parser::LocationRef& location) {
  for (const OperatorRow<Identifier>& row : rows) {
    if (row.id == &id) return row.make(location);
  }
  return {};
}

// For the addition symbol this makes one NumberAdditionOperator at the location; the other eleven
// classes get located instances only if `locate` is called, which then makes all twelve anew. The
// shapes are built by the first request for the symbol and reused afterwards.
template <class Identifier, std::size_t N>
SiteOverloads siteLookup(const std::array<OperatorRow<Identifier>, N>& rows, const Identifier& id,
                         const parser::LocationRef& location) {
  for (const OperatorRow<Identifier>& row : rows) {
    if (row.id != &id) continue;
    // A single overload too: the site holds it alone and reads its class from the table's read.
    return SiteOverloads{row.first(location), nullptr, row.shapes(), row.make};
  }
  return {};
}

// Takes no location because the result depends on the symbol alone: the site supplies its location
// when it calls locateFirst or locate.
template <class Identifier, std::size_t N>
SiteOverloads siteOf(const std::array<OperatorRow<Identifier>, N>& rows, const Identifier& id) {
  for (const OperatorRow<Identifier>& row : rows) {
    if (row.id != &id) continue;
    SiteOverloads site{nullptr, row.first, row.shapes(), row.make};
    return site;
  }
  return {};
}

// The empty check comes first so that a symbol without overloads gives null rather than a group
// with no members.
Ref<const OverloadedFunctionValue> grouped(Overloads overloads, const grammar::OpIdentifier& id,
                                  const parser::LocationRef& location) {
  if (overloads.empty()) return nullptr;
  return OverloadedFunctionValue::createValue(std::move(overloads), std::string(id.name()), location);
}

}  // namespace

std::vector<model::FunctionValueRef> OperatorTables::binaryOverloads(const grammar::BinaryOpIdentifier& id,
                                                            const parser::LocationRef& location,
                                                            bool asMaterialize) {
  // Tested before the scan, since the row functions take a location only and could not pass the
  // flag on.
  if (&id == &grammar::AsOpId) return {makeRef<const AsFunctionValue>(location, asMaterialize)};
  return lookup(kBinaryRows, id, location);
}

std::vector<model::FunctionValueRef> OperatorTables::unaryOverloads(const grammar::UnaryOpIdentifier& id,
                                                           const parser::LocationRef& location) {
  return lookup(kUnaryRows, id, location);
}

SiteOverloads OperatorTables::binaryOverloadsAt(const grammar::BinaryOpIdentifier& id,
                                                const parser::LocationRef& location, bool asMaterialize) {
  // Only `first` is set; locateFirst, shapes and locate keep their null defaults, so a caller has
  // to test them before use.
  if (&id == &grammar::AsOpId) return SiteOverloads{makeRef<const AsFunctionValue>(location, asMaterialize)};
  return siteLookup(kBinaryRows, id, location);
}

SiteOverloads OperatorTables::unaryOverloadsAt(const grammar::UnaryOpIdentifier& id,
                                               const parser::LocationRef& location) {
  return siteLookup(kUnaryRows, id, location);
}

SiteOverloads OperatorTables::binarySite(const grammar::BinaryOpIdentifier& id) {
  // An `as` site has to get its overload from binaryOverloadsAt, where the flag is known.
  if (&id == &grammar::AsOpId) return {};
  return siteOf(kBinaryRows, id);
}

SiteOverloads OperatorTables::unarySite(const grammar::UnaryOpIdentifier& id) { return siteOf(kUnaryRows, id); }

Ref<const OverloadedFunctionValue> OperatorTables::binaryOperator(const grammar::BinaryOpIdentifier& id,
                                                         const parser::LocationRef& location,
                                                         bool asMaterialize) {
  return grouped(binaryOverloads(id, location, asMaterialize), id, location);
}

Ref<const OverloadedFunctionValue> OperatorTables::unaryOperator(const grammar::UnaryOpIdentifier& id,
                                                        const parser::LocationRef& location) {
  return grouped(unaryOverloads(id, location), id, location);
}

}  // namespace corvane::runtime
