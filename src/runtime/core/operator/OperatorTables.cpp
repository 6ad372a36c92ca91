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
  if constexpr (std::is_base_of_v<core::BuiltInFunctionValue, Operator>) {
    static const Operator& prototype = []() -> const Operator& {
      const Operator* made = makeRef<const Operator>(parser::UnknownLocation::ref()).detach();
      made->makeImmortal();
      return *made;
    }();
    Ref<Operator> instance = makeRef<Operator>(location);
    instance->takeShapeOf(prototype);
    return model::FunctionValueRef(std::move(instance));
  } else {
    return model::FunctionValueRef(makeRef<const Operator>(location));
  }
}

template <class... Operators>
Overloads instancesOf(const parser::LocationRef& location) {
  return Overloads{instanceAt<Operators>(location)...};
}

using Factory = Overloads (*)(const parser::LocationRef&);

template <class Identifier>
struct OperatorRow {
  const Identifier* id;
  Factory make;
};

const std::array<OperatorRow<grammar::BinaryOpIdentifier>, 16> kBinaryRows{{
    {&grammar::AdditionOpId,
     instancesOf<NumberAdditionOperator, LocalDateAdditionPeriodOperator, PeriodAdditionLocalDateOperator,
                 LocalDateTimeAdditionPeriodOperator, PeriodAdditionLocalDateTimeOperator,
                 DateTimeAdditionPeriodOperator, TimeAdditionPeriodOperator, PeriodAdditionDateTimeOperator,
                 PeriodAdditionTimeOperator, ArrayAdditionAnyOperator, LocalTimeAdditionPeriodOperator,
                 PeriodAdditionLocalTimeOperator>},
    {&grammar::SubtractionOpId,
     instancesOf<NumberSubtractionNumberOperator, ObjectSubtractionKeyOperator, ObjectSubtractionStringOperator,
                 ArraySubtractionOperator, LocalDateSubtractionPeriodOperator, PeriodSubtractionLocalDateOperator,
                 LocalDateSubtractLocalDateOperator, LocalDateTimeSubtractionPeriodOperator,
                 PeriodSubtractionLocalDateTimeOperator, LocalDateTimeSubtractLocalDateTimeOperator,
                 DateTimeSubtractionPeriodOperator, PeriodSubtractionDateTimeOperator,
                 DateTimeSubtractDateTimeOperator, TimeSubtractionPeriodOperator, PeriodSubtractionTimeOperator,
                 TimeSubtractTimeOperator, LocalTimeSubtractionPeriodOperator, PeriodSubtractionLocalTimeOperator,
                 LocalTimeSubtractLocalTimeOperator>},
    {&grammar::MultiplicationOpId, instancesOf<NumberMultiplicationOperator>},
    {&grammar::DivisionOpId, instancesOf<NumberDivisionOperator>},
    {&grammar::RightShiftOpId, instancesOf<DateTimeRightShiftOperator, PrependArrayOperator>},
    {&grammar::LeftShiftOpId, instancesOf<ArrayAdditionAnyOperator>},
    {&grammar::EqOpId, instancesOf<EqOperator>},
    {&grammar::NotEqOpId, instancesOf<NotEqOperator>},
    {&grammar::SimilarOpId, instancesOf<SimilarOperator>},
    {&grammar::IsOpId, instancesOf<IsOperator>},
    {&grammar::MetadataInjectorOpId, instancesOf<MetadataInjectorFunctionValue>},
    {&grammar::MetadataAdditionOpId, instancesOf<MetadataAdditionFunctionValue>},
    {&grammar::GreaterThanOpId, instancesOf<GreaterThanOperator>},
    {&grammar::GreaterOrEqualThanOpId, instancesOf<GreaterOrEqualThanOperator>},
    {&grammar::LessThanOpId, instancesOf<LessThanOperator>},
    {&grammar::LessOrEqualThanOpId, instancesOf<LessOrEqualThanOperator>},
}};

const std::array<OperatorRow<grammar::UnaryOpIdentifier>, 2> kUnaryRows{{
    {&grammar::MinusOpId, instancesOf<NumberMinusOperator>},
    {&grammar::NotOpId, instancesOf<NotOperator>},
}};

template <class Identifier, std::size_t N>
Overloads lookup(const std::array<OperatorRow<Identifier>, N>& rows, const Identifier& id,
                 const parser::LocationRef& location) {
  for (const OperatorRow<Identifier>& row : rows) {
    if (row.id == &id) return row.make(location);
  }
  return {};
}

Ref<const OverloadedFunctionValue> grouped(Overloads overloads, const grammar::OpIdentifier& id,
                                           const parser::LocationRef& location) {
  if (overloads.empty()) return nullptr;
  return OverloadedFunctionValue::createValue(std::move(overloads), std::string(id.name()), location);
}

}  // namespace

std::vector<model::FunctionValueRef> OperatorTables::binaryOverloads(const grammar::BinaryOpIdentifier& id,
                                                                     const parser::LocationRef& location,
                                                                     bool asMaterialize) {
  if (&id == &grammar::AsOpId) return {makeRef<const AsFunctionValue>(location, asMaterialize)};
  return lookup(kBinaryRows, id, location);
}

std::vector<model::FunctionValueRef> OperatorTables::unaryOverloads(const grammar::UnaryOpIdentifier& id,
                                                                    const parser::LocationRef& location) {
  return lookup(kUnaryRows, id, location);
}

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
