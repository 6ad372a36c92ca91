/*
 * Finds the type of a value, tests what kind a type is, and takes types apart into plain values,
 * arrays and records. Most functions evaluate their argument to a type, move on to its base type
 * and cast that to the kind they need; where the kind does not fit, the tests answer false and the
 * functions that take types apart throw with their own location. Name, metadata and the reference
 * test use the type as given instead, because they ask about that type itself. The record builders
 * at file scope give the parameter and field descriptions their shape.
 */
#include "runtime/core/functions/types/TypeFunctionValues.h"

#include <string>
#include <vector>

#include "model/types/ArrayType.h"
#include "model/types/FunctionType.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/ReferenceType.h"
#include "model/types/SimpleTypes.h"
#include "model/types/UnionType.h"
#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/TypeValue.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

using model::Type;

namespace {

TypeRef typeOfValue(const ValueRef& value, EvaluationContext& ctx) { return value->evaluate(ctx).as<TypeRef>(); }

// For questions about structure: the name and metadata of the given type are not consulted after
// this step.
TypeRef baseTypeOfValue(const ValueRef& value, EvaluationContext& ctx) { return typeOfValue(value, ctx)->baseType(ctx); }

template <class Kind>
const Kind* baseOfKind(const TypeRef& base) {
  // The pointer is borrowed from the base type, so the caller must keep that reference in a
  // variable while using it. A type of another kind gives null.
  return core::dynCast<Kind>(base.get());
}

ValueRef plainTypeValue(TypeRef type) { return makeRef<const model::DefaultTypeValue>(std::move(type)); }

ValueRef stringValueOf(std::u16string value) { return model::StringValue::apply(std::move(value)); }

// A record of the given members in order, carrying the schema (null: none).
ValueRef typeRecord(std::vector<std::pair<const char*, ValueRef>> members, model::SchemaRef schema = nullptr) {
  // The vector is the function's own copy, so its values can be moved out. Members keep the order
  // in which they are listed.
  std::vector<model::KeyValuePair> pairs;
  pairs.reserve(members.size());
  for (auto& [name, value] : members) pairs.emplace_back(model::MaterializedKeyValue::of(name), std::move(value));
  return model::ObjectValues::of(std::move(pairs), {}, std::move(schema));
}

}  // namespace

ValueRef TypeOfAnyFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // Kept in a variable because the function looked up below is borrowed from it.
  const model::Content content = value->evaluate(ctx);
  TypeRef type = Type::typeOf(content, *this);
  if (const auto* function = content.getIf<model::FunctionContent>()) {
    const model::FunctionValue& callable = function->function();
    // A function's type is built from its declared parameter types and its return type, replacing
    // the general answer from typeOf.
    type = model::FunctionType::ofFunction(callable.functionParamTypes(), callable.returnType(ctx));
  }
  // Comes last, since the function branch replaces the type and would drop a schema attached
  // earlier. Without a schema the type stays as it is.
  if (const model::SchemaRef schema = value->schema(ctx)) type = type->withSchema(schema);
  return makeRef<const model::DefaultTypeValue>(std::move(type), here());
}

// These tests look only at the type they are handed; the template below decides whether that is
// the argument's own type or its base type.
bool isArrayType(const Type& type) { return core::isa<model::ArrayType>(&type); }
bool isFunctionType(const Type& type) { return core::isa<model::FunctionType>(&type); }
bool isIntersectionType(const Type& type) { return core::isa<model::IntersectionType>(&type); }
bool isObjectType(const Type& type) { return core::isa<model::ObjectType>(&type); }
bool isReferenceType(const Type& type) { return core::isa<model::ReferenceType>(&type); }
bool isUnionType(const Type& type) { return core::isa<model::UnionType>(&type); }

// Asks whether a literal is present, not what it is, so the literals false, 0 and the empty string
// count as well. Types other than String, Boolean and Number are never literal here.
bool isLiteralType(const Type& type) {
  if (const auto* string = core::dynCast<model::StringType>(&type)) return string->literal().has_value();
  if (const auto* boolean = core::dynCast<model::BooleanType>(&type)) return boolean->literal().has_value();
  if (const auto* number = core::dynCast<model::NumberType>(&type)) return number->literal().has_value();
  return false;
}

template <TypeKindTest Test, bool OwnType>
ValueRef TypeKindTestFunctionValue<Test, OwnType>::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  // OwnType is fixed at compile time, and only the chosen branch is evaluated.
  const TypeRef tested = OwnType ? typeOfValue(type, ctx) : baseTypeOfValue(type, ctx);
  return model::BooleanValue::apply(Test(*tested));
}

// The template's body is in this source file, so each test used elsewhere must be instantiated
// here; a new one without its line would fail to link.
template class TypeKindTestFunctionValue<isArrayType>;
template class TypeKindTestFunctionValue<isFunctionType>;
template class TypeKindTestFunctionValue<isIntersectionType>;
template class TypeKindTestFunctionValue<isLiteralType>;
template class TypeKindTestFunctionValue<isObjectType>;
// The only test on the type as given: it asks whether the argument itself is a reference, not what
// its base type is.
template class TypeKindTestFunctionValue<isReferenceType, true>;
template class TypeKindTestFunctionValue<isUnionType>;

// Succeeds for exactly those types whose base type isLiteralType accepts, so that test can guard a
// call.
ValueRef LiteralTypeValueFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  if (const auto* string = baseOfKind<model::StringType>(base)) {
    // Without a literal, control leaves the chain and reaches the throw below, just as for a type
    // of another kind.
    if (string->literal()) return stringValueOf(*string->literal());
  } else if (const auto* boolean = baseOfKind<model::BooleanType>(base)) {
    if (boolean->literal()) return model::BooleanValue::apply(*boolean->literal());
  } else if (const auto* number = baseOfKind<model::NumberType>(base)) {
    if (number->literal()) return model::NumberValue::apply(*number->literal());
  }
  throw NonLiteralTypeException(location(), base->name());
}

ValueRef MetadataOfFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  // Read from the type as given, so metadata found only on its base type is not looked up here.
  const model::SchemaRef schema = typeOfValue(type, ctx)->schema(ctx);
  if (!schema) return model::ObjectValues::empty();
  // The schema is wrapped as a value and coerced to Object, so the caller receives an ordinary
  // object. A type without a schema gives the empty object, not null.
  return model::RuntimeTypes::ref(TypeKind::Object)->coerce(makeRef<const model::SchemaValue>(schema), ctx);
}

ValueRef NameOfFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  // Type names are held as UTF-8, while String values use UTF-16, hence the conversion.
  return model::StringValue::fromUtf8(typeOfValue(type, ctx)->name());
}

ValueRef ArrayItemTypeFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  const auto* array = baseOfKind<model::ArrayType>(base);
  // The message names the base type that was found, which may differ from the name of the type
  // passed in.
  if (!array) throw InvalidTypeException(location(), "Array", base->name());
  // Handed out as the array type holds it; it is not reduced to its base type.
  return array->itemType();
}

ValueRef BaseTypeFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  return plainTypeValue(baseTypeOfValue(type, ctx));
}

namespace {

// Returns a reference into the base type, so both callers below keep that type in a local variable
// until they are done. The location is passed in because a free function has none of its own.
const model::FunctionType& functionTypeOf(const TypeRef& base, const parser::LocationRef& location) {
  const auto* function = baseOfKind<model::FunctionType>(base);
  if (!function) throw InvalidTypeException(location, "Function", base->name());
  return *function;
}

}  // namespace

ValueRef FunctionParamTypesFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  const model::FunctionType& function = functionTypeOf(base, location());
  std::vector<ValueRef> records;
  // A function type without a parameter list gives an empty array, the same result as one with an
  // empty list.
  if (function.params()) {
    const std::vector<model::FunctionParamType>& params = *function.params();
    records.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const model::FunctionParamType& param = params[i];
      // The number is the position among all parameters, counted from 0: if only the second
      // parameter lacks a name, it becomes "param_1".
      const std::string name = param.paramName ? *param.paramName : "param_" + std::to_string(i);
      records.push_back(typeRecord({{"paramType", param.paramType},
                                {"name", model::StringValue::fromUtf8(name)},
                                {"optional", model::BooleanValue::apply(param.optional)}},
                               param.paramType->schema(ctx)));
    }
  }
  return model::ArrayValues::of(std::move(records));
}

ValueRef FunctionReturnTypeFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  const model::FunctionType& function = functionTypeOf(base, location());
  // An unknown return type is answered with null; only a type that is not a function throws.
  return function.returnType() ? function.returnType() : model::NullValue::instance();
}

namespace {

// {localName, namespace}: "_" and null for a name without local name.
ValueRef nameRecord(const model::NameType* name) {
  // A missing name type is treated like one without a local name, which lets keyRecord pass null.
  if (!name || !name->localName()) return typeRecord({{"localName", stringValueOf(u"_")}, {"namespace", model::NullValue::instance()}});
  const auto* space = core::dynCast<model::NamespaceType>(name->namespaceType().get());
  // The namespace stays null unless the name has a namespace type that carries a URI.
  ValueRef uri = space && space->uri() ? stringValueOf(*space->uri()) : model::NullValue::instance();
  return typeRecord({{"localName", stringValueOf(*name->localName())}, {"namespace", std::move(uri)}});
}

// {name, attributes}, carrying the key type value's metadata.
ValueRef keyRecord(const ValueRef& keyValue, EvaluationContext& ctx) {
  // Uses the key's own type, not its base type. If that is no key type, the record has the name
  // "_" and no attributes.
  const TypeRef keyType = typeOfValue(keyValue, ctx);
  const auto* key = core::dynCast<model::KeyType>(keyType.get());
  std::vector<ValueRef> attributes;
  if (key) {
    for (const Ref<const model::NameValuePairType>& attribute : key->attributeTypes()) {
      attributes.push_back(typeRecord({{"name", nameRecord(attribute->nameType().get())},
                                   {"value", plainTypeValue(attribute->attributeValueType())},
                                   {"required", model::BooleanValue::apply(!attribute->optional())}}));
    }
  }
  return typeRecord({{"name", nameRecord(key ? key->nameType().get() : nullptr)},
                 {"attributes", model::ArrayValues::of(std::move(attributes))}},
                keyValue->schema(ctx));
}

}  // namespace

// Describes each field in declaration order as held by the object type; an object type without
// fields gives an empty array.
ValueRef ObjectTypeFieldsFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  const auto* object = baseOfKind<model::ObjectType>(base);
  if (!object) throw InvalidTypeException(location(), "Object", base->name());
  std::vector<ValueRef> fields;
  fields.reserve(object->fields().size());
  for (const Ref<const model::KeyValuePairType>& field : object->fields()) {
    fields.push_back(typeRecord({{"key", keyRecord(field->key(), ctx)},
                             {"required", model::BooleanValue::apply(!field->optional())},
                             {"repeated", model::BooleanValue::apply(field->repeated())},
                             {"value", field->value()}}));
  }
  return model::ArrayValues::of(std::move(fields));
}

ValueRef UnionTypeItemsFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  const auto* compound = baseOfKind<model::UnionType>(base);
  if (!compound) throw InvalidTypeException(location(), "Union", base->name());
  // Members are returned as held, so a union nested among them stays a single item.
  return model::ArrayValues::of(compound->members());
}

ValueRef IntersectionTypeItemsFunction::doExecute(const ValueRef& type, EvaluationContext& ctx) const {
  const TypeRef base = baseTypeOfValue(type, ctx);
  const auto* compound = baseOfKind<model::IntersectionType>(base);
  if (!compound) throw InvalidTypeException(location(), "Intersection", base->name());
  // The same shape as for unions, but with its own kind check: a union passed here throws.
  return model::ArrayValues::of(compound->members());
}

}  // namespace corvane::runtime
