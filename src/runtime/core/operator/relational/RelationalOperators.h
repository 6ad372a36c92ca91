#pragma once

// < <= > >=: one shared body brings two operands to one kind (a String becomes the other
// operand's type; a Date meets a date-time at the start of its day; a LocalDateTime meets a
// DateTime in UTC; a LocalTime meets a Time at offset zero), then the left operand's compareTo
// orders them. Kinds without common ground fail with InvalidComparisonException.

#include <optional>

#include "model/values/NumberValue.h"
#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

class BaseRelationalOperator : public TypedBinaryOperator<TypeKind::Any, TypeKind::Any> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const final;
  // The truth of the sign of left.compareTo(right), for operands of one base type.
  ValueRef doCompare(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const;
  // The flag of doExecute's value for two number values, without the value; absent for others.
  std::optional<bool> numberTruth(const model::Value& left, const model::Value& right) const {
    if (left.valueKind() != model::ValueKind::NumberValue || right.valueKind() != model::ValueKind::NumberValue) {
      return std::nullopt;
    }
    const model::Number& a = static_cast<const model::NumberValue&>(left).number();
    const model::Number& b = static_cast<const model::NumberValue&>(right).number();
    // Two 64-bit integers order as their values.
    if (a.isLong() && b.isLong()) return holds((a.longValue() > b.longValue()) - (a.longValue() < b.longValue()));
    return holds(a.compare(b));
  }

 protected:
  using TypedBinaryOperator::TypedBinaryOperator;
  virtual bool holds(int sign) const = 0;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::BaseRelationalOperator> classStamp_{this};
};

class LessThanOperator final : public BaseRelationalOperator {
 public:
  explicit LessThanOperator(parser::LocationRef location) : BaseRelationalOperator(std::move(location)) {}

 protected:
  bool holds(int sign) const override { return sign < 0; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::LessThanOperator> classStamp_{this};
};

class LessOrEqualThanOperator final : public BaseRelationalOperator {
 public:
  explicit LessOrEqualThanOperator(parser::LocationRef location) : BaseRelationalOperator(std::move(location)) {}

 protected:
  bool holds(int sign) const override { return sign <= 0; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::LessOrEqualThanOperator> classStamp_{this};
};

class GreaterThanOperator final : public BaseRelationalOperator {
 public:
  explicit GreaterThanOperator(parser::LocationRef location) : BaseRelationalOperator(std::move(location)) {}

 protected:
  bool holds(int sign) const override { return sign > 0; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::GreaterThanOperator> classStamp_{this};
};

class GreaterOrEqualThanOperator final : public BaseRelationalOperator {
 public:
  explicit GreaterOrEqualThanOperator(parser::LocationRef location) : BaseRelationalOperator(std::move(location)) {}

 protected:
  bool holds(int sign) const override { return sign >= 0; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::GreaterOrEqualThanOperator> classStamp_{this};
};

}  // namespace corvane::runtime
