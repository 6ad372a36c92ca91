/*
 * Turns a live engine value into a detached tree of debugger values, and a failure into a tree of
 * the same make. create() asks the runtime types in a fixed order and recurses into objects and
 * arrays, with keyOf() adding each key and its attributes. maxElements bounds the entries taken
 * from one object or array, maxDepth the nesting. create() lets failures through, while show()
 * starts it at depth 0 with the default limits and turns whatever it throws into an error value.
 * The evaluation context is handed down because names, types and contents may still have to be
 * evaluated.
 */
#include "debugger/DebuggerValueFactory.h"

#include <new>
#include <typeinfo>
#include <vector>

#include "core/Utf.h"
#include "core/functions/WriteFunctionValue.h"
#include "debugger/DebuggerConverters.h"
#include "model/capabilities/AttributesCapable.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/QualifiedName.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/CVRange.h"
#include "model/values/FunctionValue.h"
#include "parser/exception/CorvException.h"
#include "parser/exception/LocatableException.h"

namespace corvane::debugger {

namespace {

using model::RuntimeTypes;
using model::TypeKind;

DebuggerLocation locationOf(const model::Value& value) {
  const parser::LocationRef location = value.location();
  return toDebuggerLocation(location.get());
}

// A value without a type gets an empty type name.
std::string typeNameOf(const model::Value& value, model::EvaluationContext& ctx) {
  const model::TypeRef type = value.valueType(ctx);
  return type ? type->name() : std::string();
}

// "{uri}name" when the namespace has a URI, else the local name.
std::string nameText(const model::QualifiedName& name) {
  if (name.ns() && !name.ns()->uri().empty()) return "{" + core::toUtf8(name.ns()->uri()) + "}" + core::toUtf8(name.name());
  return core::toUtf8(name.name());
}

std::string nameText(const model::Value& nameValue, model::EvaluationContext& ctx) {
  return nameText(nameValue.evaluate(ctx).as<model::QualifiedName>());
}

// The depth passed in is already the one below the object. Attribute values are built at that same
// depth, so when it equals maxDepth, an object or array in an attribute comes out empty.
std::shared_ptr<const KeyDebuggerValue> keyOf(const model::Value& key, std::int32_t maxElements, std::int32_t maxDepth,
                                              std::int32_t depth, model::EvaluationContext& ctx) {
  std::vector<std::shared_ptr<const AttributeDebuggerValue>> attributes;
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  if (const auto* capable = dynamic_cast<const model::AttributesCapable*>(&key)) {
    // Without attributes the loop is skipped, and the key gets an empty sequence, not a null one.
    if (const model::ValueRef present = capable->attributes(ctx)) {
      const model::NameSeqRef names = present->evaluate(ctx).as<model::NameSeqRef>();
      for (auto it = names->toIterator(); it->hasNext();) {
        const model::NameValuePair attribute = it->next();
        std::string name = nameText(*attribute.name(), ctx);
        DebuggerValueRef value = DebuggerValueFactory::create(*attribute.value(), maxElements, maxDepth, depth, ctx);
        attributes.push_back(
            std::make_shared<const AttributeDebuggerValue>(std::move(name), std::move(value), locationOf(*attribute.name())));
      }
    }
  }
  std::string name = nameText(key, ctx);
  return std::make_shared<const KeyDebuggerValue>(std::move(name), seqOf(std::move(attributes)), locationOf(key));
}

// Content is returned by value, so it has to be a type that can outlive the local coerced value,
// such as the reference types used below.
template <class Content>
Content coercedContent(const model::Value& value, TypeKind kind, model::EvaluationContext& ctx) {
  const model::ValueRef coerced = RuntimeTypes::get(kind).coerce(value.self(), value, ctx);
  return coerced->evaluate(ctx).as<Content>();
}

}  // namespace

DebuggerValueRef DebuggerValueFactory::create(const model::Value& value, std::int32_t maxElements,
                                              std::int32_t maxDepth, std::int32_t depth, model::EvaluationContext& ctx) {
  // The first type that accepts the value decides, so the order of these tests matters for a value
  // that several types accept.
  if (RuntimeTypes::get(TypeKind::Object).accepts(value, ctx)) {
    std::vector<std::shared_ptr<const FieldDebuggerValue>> fields;
    // At the limit the object is shown without fields and its content is not even coerced. With
    // maxDepth 2, the outer object is depth 0, its child 1, and a grandchild object shows as "{}".
    // The test is for equality, so the first call has to start no deeper than maxDepth.
    if (depth != maxDepth) {
      const model::ObjectSeqRef pairs = coercedContent<model::ObjectSeqRef>(value, TypeKind::Object, ctx);
      // The size is tested before hasNext(), so a full list asks the iterator for nothing more.
      // With maxElements 2 and five pairs, two are read; with 0 or less, none.
      for (auto it = pairs->toIterator(ctx); static_cast<std::int32_t>(fields.size()) < maxElements && it->hasNext();) {
        const model::KeyValuePair pair = it->next();
        auto key = keyOf(*pair.key(), maxElements, maxDepth, depth + 1, ctx);
        DebuggerValueRef entry = create(*pair.value(), maxElements, maxDepth, depth + 1, ctx);
        // The field is placed at its key, not at its value.
        fields.push_back(std::make_shared<const FieldDebuggerValue>(std::move(key), std::move(entry), locationOf(*pair.key())));
      }
    }
    // Type and location come from the value as given, not from its coerced form.
    std::string typeName = typeNameOf(value, ctx);
    return std::make_shared<const ObjectDebuggerValue>(seqOf(std::move(fields)), std::move(typeName), locationOf(value));
  }
  if (RuntimeTypes::get(TypeKind::Array).accepts(value, ctx)) {
    std::vector<DebuggerValueRef> elements;
    // Same cut as for objects: at the limit the array keeps its type name and location but has no
    // elements.
    if (depth != maxDepth) {
      const model::ArraySeqRef array = coercedContent<model::ArraySeqRef>(value, TypeKind::Array, ctx);
      for (auto it = array->toSeq()->iterator(); static_cast<std::int32_t>(elements.size()) < maxElements && it->hasNext();)
        elements.push_back(create(*it->next(), maxElements, maxDepth, depth + 1, ctx));
    }
    std::string typeName = typeNameOf(value, ctx);
    return std::make_shared<const ArrayDebuggerValue>(seqOf(std::move(elements)), std::move(typeName), locationOf(value));
  }
  if (RuntimeTypes::get(TypeKind::Range).accepts(value, ctx)) {
    const model::RangeRef range = coercedContent<model::RangeRef>(value, TypeKind::Range, ctx);
    // A start shown as 1 and an end shown as 3 give "[1..3]".
    std::string text = "[" + range->start().toString() + ".." + range->end().toString() + "]";
    return std::make_shared<const SimpleDebuggerValue>(std::move(text), typeNameOf(value, ctx), locationOf(value));
  }
  if (RuntimeTypes::get(TypeKind::Function).accepts(value, ctx)) {
    const model::ValueRef coerced = RuntimeTypes::get(TypeKind::Function).coerce(value.self(), value, ctx);
    std::vector<std::string> parameters;
    // If coercion yields nothing, or something that is no function, the value still shows as a
    // function, with empty parentheses.
    if (const auto* function = coerced ? coerced->asFunction() : nullptr) {
      // A parameter without a declared type is shown as "x:Any".
      for (const model::FunctionParameter& parameter : function->parameters())
        parameters.push_back(parameter.name + ":" + (parameter.type ? parameter.type->name() : std::string("Any")));
    }
    return std::make_shared<const DebuggerFunction>(seqOf(std::move(parameters)), typeNameOf(value, ctx), locationOf(value));
  }
  if (RuntimeTypes::get(TypeKind::Null).accepts(value, ctx))
    return std::make_shared<const SimpleDebuggerValue>("null", typeNameOf(value, ctx), locationOf(value));
  // Reached only when none of the five types above accepted the value.
  std::string text = core::WriteFunctionValue::toCvString(value, true, ctx);
  return std::make_shared<const SimpleDebuggerValue>(std::move(text), typeNameOf(value, ctx), locationOf(value));
}

// Lets no exception out, since one leaving a noexcept function would end the program. A null
// result means that even the error value could not be built.
DebuggerValueRef DebuggerValueFactory::show(const model::Value& value, model::EvaluationContext& ctx) noexcept {
  try {
    return create(value, kMaxElements, kMaxDepth, 0, ctx);
  } catch (...) {
    // Building the error value allocates and can itself throw, hence the second guard.
    try {
      return errorValue(std::current_exception());
    } catch (...) {
      return nullptr;
    }
  }
}

// Shapes a failure as an object with one field: the message "boom" shows as "{'Exception': boom}".
// The kind does not appear in that text; it is the type name of the inner value.
DebuggerValueRef DebuggerValueFactory::errorValue(const std::string& message, const std::string& kind) {
  auto key = std::make_shared<const KeyDebuggerValue>("Exception", seqOf<std::shared_ptr<const AttributeDebuggerValue>>({}),
                                                      unknownLocation());
  auto text = std::make_shared<const SimpleDebuggerValue>(message, kind, unknownLocation());
  auto field = std::make_shared<const FieldDebuggerValue>(std::move(key), std::move(text), unknownLocation());
  return std::make_shared<const ObjectDebuggerValue>(seqOf<std::shared_ptr<const FieldDebuggerValue>>({std::move(field)}),
                                                     ":exception", unknownLocation());
}

// The failure must hold an exception, because rethrowing a null exception_ptr is undefined.
DebuggerValueRef DebuggerValueFactory::errorValue(const std::exception_ptr& failure) {
  return errorValue(failureMessage(failure), failureKind(failure));
}

// Rethrows the failure to regain its type. The first matching handler wins, so the specific class
// has to stand before std::exception.
std::string failureKind(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const parser::CorvException& error) {
    return error.getKind();
  } catch (const std::exception& error) {
    // The class's name for a text, not a class test.
    return parser::simpleClassName(typeid(error));
  } catch (...) {
    return "UnknownFailure";
  }
}

// Works like failureKind() but tests for another class first, so the kind and the message of one
// failure may come from different handlers.
std::string failureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const parser::LocatableException& error) {
    return error.message();
  } catch (const std::exception& error) {
    // The text is copied into the returned string, as what() points into the exception, which may
    // be gone afterwards.
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace corvane::debugger
