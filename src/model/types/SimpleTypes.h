#pragma once

#include <optional>
#include <string>

#include "model/types/BasicType.h"
#include "model/types/LiteralType.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/math/Number.h"

namespace corvane::model {

// The top type: accepts every value without looking at it.
class AnyType final : public BasicType {
 public:
  static const AnyType& instance();
  bool accepts(const Value&, EvaluationContext&) const override { return true; }
  bool isNullable(EvaluationContext&) const override { return true; }

 private:
  AnyType();
};

// The bottom type: accepts nothing, not even null.
class NothingType final : public BasicType {
 public:
  static const NothingType& instance();
  bool accepts(const Value&, EvaluationContext&) const override { return false; }

 private:
  NothingType();
};

// Null: a value whose own runtime type is nullable and whose content is absent. A value of a
// type that is not nullable is refused without being evaluated.
class NullType final : public BasicType {
 public:
  static const NullType& instance();
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  bool isNullable(EvaluationContext&) const override { return true; }

 private:
  NullType();
};

// A simple type without parameters that accepts exactly the values whose base type is this very
// instance (Binary, the date and time kinds, Range, Regex, Uri, Type, Schema, SchemaProperty,
// Attributes). There is no widening between kinds; the value is never evaluated.
class KindType final : public BasicType {
 public:
  // The instance of one of those kinds; std::logic_error for any other kind.
  static const KindType& of(TypeKind kind);
  bool accepts(const Value& value, EvaluationContext& ctx) const override;

 private:
  KindType(std::string_view name, std::int32_t weight, CoercerKind coercerKind) noexcept
      : BasicType(name, weight, coercerKind) {}
};

// Boolean, and the literal types `true` and `false`. The plain type accepts every value whose
// base type is a BooleanType without evaluating it; a literal form is its own base type and
// accepts only a Boolean value equal to its literal. Object identity is the class's equality;
// equalsTo compares literals and schemas.
class BooleanType final : public BasicType, public LiteralType {
 public:
  explicit BooleanType(std::optional<bool> literal);
  // The plain Boolean type.
  static const BooleanType& instance();

  const std::optional<bool>& literal() const noexcept { return literal_; }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  std::optional<std::string> literalParameterText() const override;

 private:
  struct Plain {};
  explicit BooleanType(Plain);

  std::optional<bool> literal_;
  bool plain_ = false;
};

// Number, and the number literal types (compared by numeric value).
class NumberType final : public BasicType, public LiteralType {
 public:
  explicit NumberType(std::optional<Number> literal);
  static const NumberType& instance();

  const std::optional<Number>& literal() const noexcept { return literal_; }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  std::optional<std::string> literalParameterText() const override;

 private:
  struct Plain {};
  explicit NumberType(Plain);

  std::optional<Number> literal_;
  bool plain_ = false;
};

// String, and the string literal types (compared by text). The plain type accepts a streamed or
// buffered text without reading it.
class StringType final : public BasicType, public LiteralType {
 public:
  explicit StringType(std::optional<std::u16string> literal);
  static const StringType& instance();

  const std::optional<std::u16string>& literal() const noexcept { return literal_; }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;
  // The literal between double quotes.
  std::optional<std::string> literalParameterText() const override;

 private:
  struct Plain {};
  explicit StringType(Plain);

  std::optional<std::u16string> literal_;
  bool plain_ = false;
};

}  // namespace corvane::model
