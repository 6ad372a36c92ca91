#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/structure/Schema.h"
#include "model/types/Type.h"
#include "model/types/TypeCoercers.h"

namespace corvane::model {

// The ranks of the type classes in overload ordering.
struct TypeWeights {
  static constexpr std::int32_t kTop = 10000;       // Any, Nothing
  static constexpr std::int32_t kWide = 9990;       // Null, Binary, Function, unions, intersections
  static constexpr std::int32_t kString = 9980;     // String and its literals
  static constexpr std::int32_t kSimple = 9970;     // most simple and structured types
  static constexpr std::int32_t kComposite = 9960;  // Object, Range, Time
  static constexpr std::int32_t kLocalDateTime = 9950;
  static constexpr std::int32_t kDateTime = 9940;
  static constexpr std::int32_t kExtensionStep = 10;  // an extended type weighs this much less
};

// The base type of a value's runtime type: what the kind tests compare.
TypeRef baseTypeOf(const Value& value, EvaluationContext& ctx);

// The shape most type classes share: its own base type, no schema, neither nullable nor
// structural, a fixed name and weight, and the coercer of its family.
class BasicType : public Type {
 public:
  TypeRef baseType(EvaluationContext&) const override { return self(); }
  ValueCoercerRef coercer(EvaluationContext& ctx) const override {
    return TypeCoercers::coercerFor(coercerKind_, *this, ctx);
  }
  bool isNullable(EvaluationContext&) const override { return false; }
  bool isStructuralType(EvaluationContext&) const override { return false; }
  std::string name() const override { return std::string(name_); }
  SchemaRef schema(EvaluationContext&) const override { return nullptr; }
  std::int32_t weight(EvaluationContext&) const override { return weight_; }

 protected:
  BasicType(std::string_view name, std::int32_t weight, CoercerKind coercerKind) noexcept
      : name_(name), weight_(weight), coercerKind_(coercerKind) {}

 private:
  std::string_view name_;
  std::int32_t weight_;
  CoercerKind coercerKind_;
};

}  // namespace corvane::model
