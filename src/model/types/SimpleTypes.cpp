/*
 * Implements the built-in types whose test needs little more than the base type of a value. Types
 * are shared immortal singletons, so identity is often enough: accepts fetches the base type
 * through baseTypeOf and compares it with this. Boolean, Number and String share
 * LiteralCapableType, which may also demand one literal value and evaluates the value only in that
 * case. acceptsClass answers the same question from the value's class alone, and gives no answer
 * where the value itself must be asked.
 */
#include "model/types/SimpleTypes.h"

#include <array>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "core/ClassIdentity.h"
#include "core/Immortal.h"
#include "core/Utf.h"
#include "grammar/literals/TypeLiteral.h"
#include "model/structure/CharSequence.h"
#include "model/values/NumberValue.h"
#include "model/values/Value.h"

namespace corvane::model {

using grammar::TypeLiteral;

// Goes through baseType because the type a value reports need not be its own base.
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
  // The cheap test comes first: a value whose type cannot be null is refused without being
  // evaluated.
  if (!value.valueType(ctx)->isNullable(ctx)) return false;
  return value.evaluate(ctx).isAbsent();
}

// Gives the one shared type of a kind, so callers may compare the results by address. Only the
// kinds listed in entries are served; asking for TypeKind::String, for example, finds a null slot
// and throws std::logic_error.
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
  // Built once, on the first call, and indexed by the number of the kind. Kinds without an entry
  // keep the null that the braces give them.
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
  // Identity is enough here, since of makes a single object per kind.
  return baseTypeOf(value, ctx).get() == this;
}

std::optional<bool> KindType::acceptsClass(ValueKind kind) const noexcept {
  const Type* base = baseTypeOfClass(kind);
  // The class alone does not settle the base type, so the question stays open rather than being
  // answered with false.
  if (base == nullptr) return std::nullopt;
  return base == this;
}

template <class Self, class Literal>
bool LiteralCapableType<Self, Literal>::accepts(const Value& value, EvaluationContext& ctx) const {
  // A plain number value's type is the runtime Number type, which is its own base: when that is
  // this plain type, the value is accepted without asking it.
  if constexpr (std::is_same_v<Self, NumberType>) {
    // The comparison with the installed Number type matters because install can replace that
    // singleton; when it is another object, the general path below decides.
    if (plain_ && core::isa<NumberValue>(&value) && &RuntimeTypes::get(TypeKind::Number) == this) return true;
  }
  const TypeRef base = baseTypeOf(value, ctx);
  // The shared plain type is its own base: no cast needed for the common case.
  // Self is final: comparing the dynamic type is the cast's answer, without its walk.
  static_assert(std::is_final_v<Self>);
  // A type with a literal is a different object from the shared plain one, so differing addresses
  // do not yet mean a refusal; the class decides. Take a Number type with literal 5 and the value
  // 7: the base is the plain Number type, not this, but its class fits, and matches then refuses
  // 7.
  if (base.get() != this) {
    if (!base) return false;
    const auto& baseType = *base;
    if (!core::isClass<Self>(typeid(baseType))) return false;
  }
  // Without a literal the base type has settled it, and the value is not evaluated.
  if (plain_) return true;
  return Self::matches(value.evaluate(ctx), literal_);
}

// For a value class based on the plain Number type, the plain Number type answers true, the String
// type answers false, and a Number type with literal 5 answers nullopt, because only the value can
// tell.
template <class Self, class Literal>
std::optional<bool> LiteralCapableType<Self, Literal>::acceptsClass(ValueKind kind) const noexcept {
  const Type* base = baseTypeOfClass(kind);
  if (base == nullptr) return std::nullopt;
  if (base != this && !core::isClass<Self>(typeid(*base))) return false;
  if (plain_) return true;
  return std::nullopt;
}

template <class Self, class Literal>
bool LiteralCapableType<Self, Literal>::equalsTo(const Type& other, EvaluationContext& ctx) const {
  const TypeRef base = other.baseType(ctx);
  // The cast gives null for a null base as well as for another class, and both mean not equal.
  // Literals compare as optionals: two absent ones are equal, while 5 and an absent one are not.
  const auto* theirs = dynamic_cast<const Self*>(base.get());
  if (!theirs || !(theirs->literal_ == literal_)) return false;
  // The schema comparison takes the other type itself, not the base fetched above.
  return compareSchema(other, ctx);
}

// The member templates are defined in this source file, so other files link against these
// instantiations. A further literal-capable type needs its own line here.
template class LiteralCapableType<BooleanType, bool>;
template class LiteralCapableType<NumberType, Number>;
template class LiteralCapableType<StringType, std::u16string>;

BooleanType::BooleanType(std::optional<bool> literal, bool plain)
    : LiteralCapableType(TypeLiteral::BOOLEAN, TypeWeights::kSimple, CoercerKind::Boolean, literal, plain) {}

const BooleanType& BooleanType::instance() {
  static const Ref<const BooleanType> type = core::immortal(new const BooleanType(std::nullopt, true));
  return *type;
}

bool BooleanType::matches(const Content& content, const std::optional<bool>& literal) {
  const bool* b = content.getIf<bool>();
  // The first test of literal asks whether one is present, not whether it is true: with literal
  // false, the content false matches and true does not. Content that holds no boolean never
  // matches.
  return b && (!literal || *literal == *b);
}

std::optional<std::string> BooleanType::literalParameterText() const {
  // Presence again, so a literal false yields the text "false" and not nullopt.
  if (!literal()) return std::nullopt;
  return *literal() ? "true" : "false";
}

NumberType::NumberType(std::optional<Number> literal, bool plain)
    : LiteralCapableType(TypeLiteral::NUMBER, TypeWeights::kSimple, CoercerKind::Number, std::move(literal), plain) {}

const NumberType& NumberType::instance() {
  static const Ref<const NumberType> type = core::immortal(new const NumberType(std::nullopt, true));
  return *type;
}

bool NumberType::matches(const Content& content, const std::optional<Number>& literal) {
  const Number* n = content.getIf<Number>();
  return n && (!literal || *literal == *n);
}

std::optional<std::string> NumberType::literalParameterText() const {
  if (!literal()) return std::nullopt;
  return literal()->toString();
}

StringType::StringType(std::optional<std::u16string> literal, bool plain)
    : LiteralCapableType(TypeLiteral::STRING, TypeWeights::kString, CoercerKind::String, std::move(literal), plain) {}

const StringType& StringType::instance() {
  static const Ref<const StringType> type = core::immortal(new const StringType(std::nullopt, true));
  return *type;
}

bool StringType::matches(const Content& content, const std::optional<std::u16string>& literal) {
  const TextRef* text = content.getIf<TextRef>();
  // Compares the characters of the text with the literal, not the handles, so equal strings held
  // by different objects match.
  return text && (!literal || (*text)->equals(*literal));
}

std::optional<std::string> StringType::literalParameterText() const {
  if (!literal()) return std::nullopt;
  // The quotes are part of the result: the literal abc is shown as "abc". It is stored as UTF-16
  // and converted to UTF-8 for printing.
  return "\"" + core::toUtf8(*literal()) + "\"";
}

}  // namespace corvane::model
