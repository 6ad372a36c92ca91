#pragma once

#include <optional>
#include <string>

#include "model/types/BasicType.h"
#include "model/types/LiteralType.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Content.h"
#include "model/values/math/Number.h"

namespace corvane::model {

// The top type: accepts every value without looking at it.
class AnyType final : public BasicType {
 public:
  static const AnyType& instance();
  bool accepts(const Value&, EvaluationContext&) const override { return true; }
  std::optional<bool> acceptsClass(ValueKind) const noexcept override { return true; }
  bool isNullable(EvaluationContext&) const override { return true; }

 private:
  AnyType();
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::AnyType> kindStamp_{this};
};

// The bottom type: accepts nothing, not even null.
class NothingType final : public BasicType {
 public:
  static const NothingType& instance();
  bool accepts(const Value&, EvaluationContext&) const override { return false; }
  std::optional<bool> acceptsClass(ValueKind) const noexcept override { return false; }

 private:
  NothingType();
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::NothingType> kindStamp_{this};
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
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::NullType> kindStamp_{this};
};

// A simple type without parameters that accepts exactly the values whose base type is this very
// instance (Binary, the date and time kinds, Range, Regex, Uri, Type, Schema, SchemaProperty,
// Attributes). There is no widening between kinds; the value is never evaluated.
class KindType final : public BasicType {
 public:
  // The instance of one of those kinds; std::logic_error for any other kind.
  static const KindType& of(TypeKind kind);
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  std::optional<bool> acceptsClass(ValueKind kind) const noexcept override;

 private:
  KindType(std::string_view name, std::int32_t weight, CoercerKind coercerKind) noexcept
      : BasicType(name, weight, coercerKind) {}
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::KindType> kindStamp_{this};
};

// The shape of Boolean, Number and String: the plain type (instance(), which accepts every value
// whose base type is of the class without evaluating it) and the literal forms (each its own base
// type, accepting only a value of the kind equal to its literal). Object identity is the class's
// equality; equalsTo compares the literals, then the schemas.
template <class Self, class Literal>
class LiteralCapableType : public BasicType, public LiteralType {
 public:
  const std::optional<Literal>& literal() const noexcept { return literal_; }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  // A literal form decides a class only by refusing one of another base.
  std::optional<bool> acceptsClass(ValueKind kind) const noexcept override;
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;

 protected:
  LiteralCapableType(std::string_view name, std::int32_t weight, CoercerKind coercerKind,
                     std::optional<Literal> literal, bool plain)
      : BasicType(name, weight, coercerKind), literal_(std::move(literal)), plain_(plain) {}

 private:
  std::optional<Literal> literal_;
  bool plain_;
};

// Boolean, and the literal types `true` and `false`.
class BooleanType final : public LiteralCapableType<BooleanType, bool> {
 public:
  explicit BooleanType(std::optional<bool> literal) : BooleanType(literal, false) {}
  static const BooleanType& instance();
  std::optional<std::string> literalParameterText() const override;
  // The content is a boolean equal to the literal, if any.
  static bool matches(const Content& content, const std::optional<bool>& literal);

 private:
  BooleanType(std::optional<bool> literal, bool plain);
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::BooleanType> kindStamp_{this};
};

// Number, and the number literal types (compared by numeric value).
class NumberType final : public LiteralCapableType<NumberType, Number> {
 public:
  explicit NumberType(std::optional<Number> literal) : NumberType(std::move(literal), false) {}
  static const NumberType& instance();
  std::optional<std::string> literalParameterText() const override;
  static bool matches(const Content& content, const std::optional<Number>& literal);

 private:
  NumberType(std::optional<Number> literal, bool plain);
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::NumberType> kindStamp_{this};
};

// String, and the string literal types (compared by text). The plain type accepts a streamed or
// buffered text without reading it.
class StringType final : public LiteralCapableType<StringType, std::u16string> {
 public:
  explicit StringType(std::optional<std::u16string> literal) : StringType(std::move(literal), false) {}
  static const StringType& instance();
  // The literal between double quotes.
  std::optional<std::string> literalParameterText() const override;
  static bool matches(const Content& content, const std::optional<std::u16string>& literal);

 private:
  StringType(std::optional<std::u16string> literal, bool plain);
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::StringType> kindStamp_{this};
};

}  // namespace corvane::model
