#include "model/types/SimpleTypes.h"

#include <array>
#include <stdexcept>

#include "core/Immortal.h"
#include "core/Utf.h"
#include "grammar/literals/TypeLiteral.h"
#include "model/structure/CharSequence.h"
#include "model/values/Value.h"

namespace corvane::model {

using grammar::TypeLiteral;

TypeRef baseTypeOf(const Value& value, EvaluationContext& ctx) { return value.valueType(ctx)->baseType(ctx); }

AnyType::AnyType() : BasicType(TypeLiteral::ANY, TypeWeights::kTop, CoercerKind::Any) {}

const AnyType& AnyType::instance() {
  static const Ref<const AnyType> type = core::immortal(new const AnyType());
  return *type;
}

NothingType::NothingType() : BasicType(TypeLiteral::NOTHING, TypeWeights::kTop, CoercerKind::Nothing) {}

const NothingType& NothingType::instance() {
  static const Ref<const NothingType> type = core::immortal(new const NothingType());
  return *type;
}

NullType::NullType() : BasicType(TypeLiteral::NULL_TYPE, TypeWeights::kWide, CoercerKind::Null) {}

const NullType& NullType::instance() {
  static const Ref<const NullType> type = core::immortal(new const NullType());
  return *type;
}

bool NullType::accepts(const Value& value, EvaluationContext& ctx) const {
  if (!value.valueType(ctx)->isNullable(ctx)) return false;
  return value.evaluate(ctx).isAbsent();
}

const KindType& KindType::of(TypeKind kind) {
  struct Entry {
    TypeKind kind;
    std::string_view name;
    std::int32_t weight;
    CoercerKind coercer;
  };
  static constexpr Entry entries[] = {
      {TypeKind::Binary, TypeLiteral::BINARY, TypeWeights::kWide, CoercerKind::Binary},
      {TypeKind::DateTime, TypeLiteral::DATE_TIME, TypeWeights::kDateTime, CoercerKind::DateTime},
      {TypeKind::LocalDateTime, TypeLiteral::LOCAL_DATE_TIME, TypeWeights::kLocalDateTime, CoercerKind::LocalDateTime},
      {TypeKind::LocalDate, TypeLiteral::DATE, TypeWeights::kSimple, CoercerKind::LocalDate},
      {TypeKind::LocalTime, TypeLiteral::LOCAL_TIME, TypeWeights::kSimple, CoercerKind::LocalTime},
      {TypeKind::Time, TypeLiteral::TIME, TypeWeights::kComposite, CoercerKind::Time},
      {TypeKind::TimeZone, TypeLiteral::TIME_ZONE, TypeWeights::kSimple, CoercerKind::TimeZone},
      {TypeKind::Period, TypeLiteral::PERIOD, TypeWeights::kSimple, CoercerKind::Period},
      {TypeKind::Range, TypeLiteral::RANGE, TypeWeights::kComposite, CoercerKind::Range},
      {TypeKind::Regex, TypeLiteral::REGEX, TypeWeights::kSimple, CoercerKind::Regex},
      {TypeKind::Uri, TypeLiteral::URI, TypeWeights::kSimple, CoercerKind::Uri},
      {TypeKind::Type, TypeLiteral::TYPE, TypeWeights::kSimple, CoercerKind::Type},
      {TypeKind::Schema, TypeLiteral::SCHEMA, TypeWeights::kSimple, CoercerKind::Schema},
      {TypeKind::SchemaProperty, TypeLiteral::SCHEMA_PROPERTY, TypeWeights::kSimple, CoercerKind::SchemaProperty},
      {TypeKind::Attributes, TypeLiteral::ATTRIBUTES, TypeWeights::kSimple, CoercerKind::Attributes},
  };
  static const std::array<const KindType*, static_cast<std::size_t>(TypeKind::Count)> table = [] {
    std::array<const KindType*, static_cast<std::size_t>(TypeKind::Count)> types{};
    for (const Entry& e : entries) {
      types[static_cast<std::size_t>(e.kind)] = core::immortal(new const KindType(e.name, e.weight, e.coercer)).get();
    }
    return types;
  }();
  const KindType* type = table[static_cast<std::size_t>(kind)];
  if (!type) throw std::logic_error("No simple kind type for kind " + std::to_string(static_cast<std::size_t>(kind)));
  return *type;
}

bool KindType::accepts(const Value& value, EvaluationContext& ctx) const {
  return baseTypeOf(value, ctx).get() == this;
}

namespace {

// The literal forms' acceptance: the base type must be of the class; the plain type stops there,
// a literal form then reads the content.
template <class LiteralClass, class Match>
bool acceptsLiteral(bool plain, const Value& value, EvaluationContext& ctx, Match&& match) {
  if (!dynamic_cast<const LiteralClass*>(baseTypeOf(value, ctx).get())) return false;
  if (plain) return true;
  return match(value.evaluate(ctx));
}

// The literal forms' type equality: same class after the other's base type, equal literals, then
// equal schemas.
template <class LiteralClass, class SameLiteral>
bool literalEqualsTo(const LiteralClass& type, const Type& other, EvaluationContext& ctx, SameLiteral&& same) {
  const TypeRef base = other.baseType(ctx);
  const auto* theirs = dynamic_cast<const LiteralClass*>(base.get());
  if (!theirs || !same(*theirs)) return false;
  return type.compareSchema(other, ctx);
}

}  // namespace

BooleanType::BooleanType(std::optional<bool> literal)
    : BasicType(TypeLiteral::BOOLEAN, TypeWeights::kSimple, CoercerKind::Boolean), literal_(literal) {}

BooleanType::BooleanType(Plain) : BooleanType(std::nullopt) { plain_ = true; }

const BooleanType& BooleanType::instance() {
  static const Ref<const BooleanType> type = core::immortal(new const BooleanType(Plain{}));
  return *type;
}

bool BooleanType::accepts(const Value& value, EvaluationContext& ctx) const {
  return acceptsLiteral<BooleanType>(plain_, value, ctx, [this](const Content& content) {
    const bool* b = content.getIf<bool>();
    return b && (!literal_ || *literal_ == *b);
  });
}

bool BooleanType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  return literalEqualsTo(*this, other, ctx, [this](const BooleanType& theirs) { return theirs.literal_ == literal_; });
}

std::optional<std::string> BooleanType::literalParameterText() const {
  if (!literal_) return std::nullopt;
  return *literal_ ? "true" : "false";
}

NumberType::NumberType(std::optional<Number> literal)
    : BasicType(TypeLiteral::NUMBER, TypeWeights::kSimple, CoercerKind::Number), literal_(std::move(literal)) {}

NumberType::NumberType(Plain) : NumberType(std::nullopt) { plain_ = true; }

const NumberType& NumberType::instance() {
  static const Ref<const NumberType> type = core::immortal(new const NumberType(Plain{}));
  return *type;
}

bool NumberType::accepts(const Value& value, EvaluationContext& ctx) const {
  return acceptsLiteral<NumberType>(plain_, value, ctx, [this](const Content& content) {
    const Number* n = content.getIf<Number>();
    return n && (!literal_ || *literal_ == *n);
  });
}

bool NumberType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  return literalEqualsTo(*this, other, ctx, [this](const NumberType& theirs) {
    if (!literal_ || !theirs.literal_) return !literal_ && !theirs.literal_;
    return *literal_ == *theirs.literal_;
  });
}

std::optional<std::string> NumberType::literalParameterText() const {
  if (!literal_) return std::nullopt;
  return literal_->toString();
}

StringType::StringType(std::optional<std::u16string> literal)
    : BasicType(TypeLiteral::STRING, TypeWeights::kString, CoercerKind::String), literal_(std::move(literal)) {}

StringType::StringType(Plain) : StringType(std::nullopt) { plain_ = true; }

const StringType& StringType::instance() {
  static const Ref<const StringType> type = core::immortal(new const StringType(Plain{}));
  return *type;
}

bool StringType::accepts(const Value& value, EvaluationContext& ctx) const {
  return acceptsLiteral<StringType>(plain_, value, ctx, [this](const Content& content) {
    const TextRef* text = content.getIf<TextRef>();
    return text && (!literal_ || (*text)->equals(*literal_));
  });
}

bool StringType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  return literalEqualsTo(*this, other, ctx, [this](const StringType& theirs) { return theirs.literal_ == literal_; });
}

std::optional<std::string> StringType::literalParameterText() const {
  if (!literal_) return std::nullopt;
  return "\"" + core::toUtf8(*literal_) + "\"";
}

}  // namespace corvane::model
