/*
 * Gives runtime types their shared behaviour for schema checks, coercion, comparison and printing,
 * and maps a content or value class to its runtime type. A coercion first tries to answer without
 * conversion, by returning the value or viewing it through AsValue, and turns to the type's
 * coercer only when the base type refuses the value. Schemas are compared apart from base types,
 * so a type with a schema still tests values through its base. The one piece of shared state is
 * the factory for types with a schema, which must be installed before withSchema is given a
 * non-null schema.
 */
#include "model/types/Type.h"

#include <atomic>
#include <unordered_map>

#include "core/Utf.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"
#include "model/values/wrappers/DelegateValues.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::model {

namespace {
// Null until installExtendedTypeFactory stores a factory. The release store there pairs with the
// acquire load in withSchema, so a thread that sees the pointer also sees the setup done before it
// was stored.
std::atomic<Type::ExtendedTypeFactory> extendedTypeFactory{nullptr};

std::u16string nameText(const SchemaProperty& property, EvaluationContext& ctx) { return property.nameText(ctx); }

// The value a coercion answers without the coercer: the value itself when it is of the very type
// and neither carries a schema, or the value viewed with the type's schema when the base type
// accepts it.
std::optional<ValueRef> accepted(const Type& type, const ValueRef& value, const SchemaRef& own,
                                 const parser::LocationCapable& location, EvaluationContext& ctx) {
  // Types are compared by object identity, and the schema of the value is asked for only once the
  // first two tests hold. A value that carries a schema does not pass here even when its type is
  // this one, and goes on to the base type test.
  if (value->valueType(ctx).get() == &type && !own && !value->schema(ctx)) return value;
  // The base type is asked, not the type itself, so a schema on the type does not cause a refusal;
  // it is attached to the resulting view instead.
  if (type.baseType(ctx)->accepts(*value, ctx)) return AsValue::apply(value, own, LocationProvider::from(location), ctx);
  return std::nullopt;
}
}  // namespace

std::string Type::toString() const { return name(); }

// Absent means undecided, so the caller has to ask accepts. An override that does answer must
// agree with its accepts for every value of that kind.
std::optional<bool> Type::acceptsClass(ValueKind) const noexcept { return std::nullopt; }

const Type* Type::baseTypeOfClass(ValueKind kind) noexcept {
  // Each class named here is final and answers this plain type as its value type, whatever it holds.
  switch (kind) {
    case ValueKind::StringValue:
    case ValueKind::CharSequenceValue:
      return &RuntimeTypes::get(TypeKind::String);
    case ValueKind::NumberValue:
      return &RuntimeTypes::get(TypeKind::Number);
    case ValueKind::BooleanValue:
      return &RuntimeTypes::get(TypeKind::Boolean);
    case ValueKind::DefaultArrayValue:
      return &RuntimeTypes::get(TypeKind::Array);
    case ValueKind::ObjectSeqObjectValue:
    case ValueKind::LazyXmlObjectValue:
      return &RuntimeTypes::get(TypeKind::Object);
    // Null says only that the class does not settle the type, not that the value has none. A kind
    // may be added above only if all its values share one base type.
    default:
      return nullptr;
  }
}

// Each property this type wants must be present in the value's schema with an equal value; further
// properties of the value are ignored. Wanting {a: 1} accepts {a: 1, b: 2} but refuses {b: 2} and
// {a: 2}.
bool Type::acceptsSchema(const SchemaRef& valueSchema, EvaluationContext& ctx) const {
  const SchemaRef own = schema(ctx);
  if (!own) return true;
  // An own schema without properties asks for nothing, so a value without a schema still satisfies
  // it.
  if (!valueSchema) return own->properties(ctx).empty();
  std::unordered_map<std::u16string, ValueRef> byName;
  // Assignment through the index lets the last property win when a name occurs twice in the
  // value's schema.
  for (const SchemaProperty& property : valueSchema->properties(ctx)) byName[nameText(property, ctx)] = property.value();
  for (const SchemaProperty& wanted : own->properties(ctx)) {
    auto it = byName.find(nameText(wanted, ctx));
    if (it == byName.end()) return false;
    if (!it->second->equals(*wanted.value(), ctx)) return false;
  }
  return true;
}

// The value doubles as the location. The call goes to the virtual overload below, so a type that
// overrides only that one changes this form too.
ValueRef Type::coerce(const ValueRef& value, EvaluationContext& ctx) const { return coerce(value, *value, ctx); }

ValueRef Type::coerce(const ValueRef& value, const parser::LocationCapable& location, EvaluationContext& ctx) const {
  const SchemaRef own = schema(ctx);
  if (std::optional<ValueRef> unchanged = accepted(*this, value, own, location, ctx)) return *std::move(unchanged);
  // The coercer is fetched only after the shortcut has failed, so a value the base type accepts
  // never needs one.
  return coercer(ctx)->coerce(value, own, location, ctx);
}

std::optional<ValueRef> Type::coerceMaybe(const ValueRef& value, EvaluationContext& ctx) const {
  return coerceMaybe(value, *value, ctx);
}

std::optional<ValueRef> Type::coerceMaybe(const ValueRef& value, const parser::LocationCapable& location,
                                          EvaluationContext& ctx) const {
  if (value->valueType(ctx).get() == this) return value;
  const SchemaRef own = schema(ctx);
  if (baseType(ctx)->accepts(*value, ctx)) return AsValue::apply(value, own, LocationProvider::from(location), ctx);
  // The coercer's own coerceMaybe is used, so a refused conversion comes back as an absent result
  // and not as an error.
  return coercer(ctx)->coerceMaybe(value, own, location, ctx);
}

std::optional<ValueRef> Type::tryCoerce(const ValueRef& value, EvaluationContext& ctx) const {
  return tryCoerce(value, *value, ctx);
}

std::optional<ValueRef> Type::tryCoerce(const ValueRef& value, const parser::LocationCapable& location,
                                        EvaluationContext& ctx) const {
  const SchemaRef own = schema(ctx);
  // Shares the shortcut with coerce, so both answer alike for values that need no conversion; they
  // part only in how the coercer reports a refusal.
  if (std::optional<ValueRef> unchanged = accepted(*this, value, own, location, ctx)) return unchanged;
  return coercer(ctx)->tryCoerce(value, own, location, ctx);
}

bool Type::compareSchema(const Type& other, EvaluationContext& ctx) const {
  const SchemaRef mine = schema(ctx);
  const SchemaRef theirs = other.schema(ctx);
  // An absent schema differs from a present one even if the latter has no properties. This is
  // stricter than acceptsSchema, which treats an empty own schema as satisfied by none.
  if (!mine || !theirs) return !mine && !theirs;
  return mine->equalsTo(*theirs, ctx);
}

// Base types are matched by object identity, so two separately built types are unequal here even
// if they have the same structure, unless their class overrides this. The two local references
// keep both base types alive during the comparison.
bool Type::equalsTo(const Type& other, EvaluationContext& ctx) const {
  const TypeRef theirs = other.baseType(ctx);
  const TypeRef mine = baseType(ctx);
  return theirs.get() == mine.get() && compareSchema(other, ctx);
}

std::string Type::toStringWithSchema(EvaluationContext& ctx) const {
  std::string text = toString();
  const SchemaRef own = schema(ctx);
  if (!own) return text;
  const std::vector<SchemaProperty>& properties = own->properties(ctx);
  if (properties.empty()) return text;
  text += " { ";
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) text += ", ";
    // Names and values are evaluated at this point, so printing can run evaluation and raise its
    // errors. Properties a and b on Number print in schema order, as Number { a: ..., b: ... }.
    text += properties[i].name()->evaluate(ctx).toString() + ": " + properties[i].value()->evaluate(ctx).toString();
  }
  return text + " }";
}

TypeRef Type::withSchema(const SchemaRef& schema) const {
  if (!schema) return self();
  // Loaded once into a local, so the null test and the call below use the same pointer.
  ExtendedTypeFactory factory = extendedTypeFactory.load(std::memory_order_acquire);
  if (!factory) throw parser::CorvRuntimeException("Types with a schema are not available", parser::UnknownLocation::ref());
  return factory(name(), self(), schema);
}

void Type::installExtendedTypeFactory(ExtendedTypeFactory factory) noexcept {
  extendedTypeFactory.store(factory, std::memory_order_release);
}

TypeRef Type::typeOf(const Content& content, const parser::LocationCapable& location) {
  // One overload per content alternative: std::visit does not compile if an alternative fits none
  // of them. An alternative that merely converts to a listed type, such as bool, would be taken
  // silently, so a new one needs its own line.
  struct Kinds {
    TypeKind operator()(const std::monostate&) const { return TypeKind::Null; }
    TypeKind operator()(bool) const { return TypeKind::Boolean; }
    TypeKind operator()(const Number&) const { return TypeKind::Number; }
    TypeKind operator()(const TextRef&) const { return TypeKind::String; }
    TypeKind operator()(const ArraySeqRef&) const { return TypeKind::Array; }
    TypeKind operator()(const ObjectSeqRef&) const { return TypeKind::Object; }
    TypeKind operator()(const QualifiedName&) const { return TypeKind::Key; }
    TypeKind operator()(const KeyValuePair&) const { return TypeKind::KeyValuePair; }
    TypeKind operator()(const NameSeqRef&) const { return TypeKind::Attributes; }
    TypeKind operator()(const NameValuePair&) const { return TypeKind::NameValuePair; }
    TypeKind operator()(const Namespace&) const { return TypeKind::Namespace; }
    TypeKind operator()(const RangeRef&) const { return TypeKind::Range; }
    TypeKind operator()(const platform::RegexRef&) const { return TypeKind::Regex; }
    TypeKind operator()(const SchemaRef&) const { return TypeKind::Schema; }
    TypeKind operator()(const SchemaProperty&) const { return TypeKind::SchemaProperty; }
    TypeKind operator()(const platform::Uri&) const { return TypeKind::Uri; }
    TypeKind operator()(const FunctionContent&) const { return TypeKind::Function; }
    TypeKind operator()(const TypeRef&) const { return TypeKind::Type; }
    TypeKind operator()(const BinaryRef&) const { return TypeKind::Binary; }
    TypeKind operator()(const platform::ZonedDateTime&) const { return TypeKind::DateTime; }
    TypeKind operator()(const platform::LocalDateTime&) const { return TypeKind::LocalDateTime; }
    TypeKind operator()(const platform::OffsetTime&) const { return TypeKind::Time; }
    TypeKind operator()(const platform::LocalTime&) const { return TypeKind::LocalTime; }
    TypeKind operator()(const platform::Period&) const { return TypeKind::Period; }
    // Period and Duration contents share the one Period type, so the type alone does not tell them
    // apart.
    TypeKind operator()(const platform::Duration&) const { return TypeKind::Period; }
    TypeKind operator()(const platform::ZoneId&) const { return TypeKind::TimeZone; }
    TypeKind operator()(const platform::LocalDate&) const { return TypeKind::LocalDate; }
  };
  const TypeKind kind = std::visit(Kinds{}, static_cast<const ContentVariant&>(content));
  // Checked before the lookup, so a kind whose type is not installed gives an error that shows the
  // content and its location.
  if (!RuntimeTypes::isInstalled(kind)) {
    throw parser::CorvRuntimeException("Unable to infer the type of: `" + content.toString() + "`", location.location());
  }
  return RuntimeTypes::ref(kind);
}

}  // namespace corvane::model
