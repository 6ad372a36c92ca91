#pragma once

#include "model/values/Value.h"

namespace corvane::model {

// One test of a match expression: whether a value matches.
class Pattern {
 public:
  virtual ~Pattern() = default;
  virtual bool matches(const ValueRef& value, EvaluationContext& ctx) const = 0;
};

// The tested value is similar to the literal (coercion failures are no match).
class LiteralPattern final : public Pattern {
 public:
  explicit LiteralPattern(ValueRef literal) : literal_(std::move(literal)) {}
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  ValueRef literal_;
};

// The type accepts the tested value (no coercion).
class TypePattern final : public Pattern {
 public:
  explicit TypePattern(ValueRef type) : type_(std::move(type)) {}
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  ValueRef type_;
};

// The tested value's text (coerced to String; a failure propagates) matches the whole expression.
class RegexPattern final : public Pattern {
 public:
  explicit RegexPattern(ValueRef regex) : regex_(std::move(regex)) {}
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  ValueRef regex_;
};

// The guard function called with the tested value yields true (its result coerced to Boolean;
// a failure propagates).
class ExpressionPattern final : public Pattern {
 public:
  explicit ExpressionPattern(ValueRef function) : function_(std::move(function)) {}
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  ValueRef function_;
};

// An array with at least one element; an array with none; an object with at least one pair; an
// object with none. Values the type does not accept never match.
class ArrayPattern final : public Pattern {
 public:
  static const ArrayPattern& instance();
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;
};

class EmptyArrayPattern final : public Pattern {
 public:
  static const EmptyArrayPattern& instance();
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;
};

class ObjectPattern final : public Pattern {
 public:
  static const ObjectPattern& instance();
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;
};

class EmptyObjectPattern final : public Pattern {
 public:
  static const EmptyObjectPattern& instance();
  bool matches(const ValueRef& value, EvaluationContext& ctx) const override;
};

}  // namespace corvane::model
