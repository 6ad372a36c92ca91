#include "runtime/core/functions/runtime/TryFunctionValue.h"

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"
#include "runtime/core/functions/runtime/FailureNames.h"

namespace corvane::runtime {

namespace {

// An object of plain keys that reports the delegate's place.
ValueRef locatedObject(std::initializer_list<std::pair<std::string_view, ValueRef>> members, const model::Value& delegate) {
  std::vector<model::KeyValuePair> pairs;
  for (const auto& [name, value] : members) pairs.emplace_back(model::MaterializedKeyValue::of(name), value);
  return model::ObjectValues::of(std::move(pairs), model::LocationProvider::from(delegate));
}

ValueRef tryText(std::string_view utf8) { return model::StringValue::fromUtf8(utf8); }

ValueRef scriptErrorObject(const core::ExecutionException& error, const model::Value& delegate) {
  std::vector<ValueRef> frames;
  for (const core::CorvStackTraceElement& frame : error.corvStacktrace().buildStackTrace()) {
    frames.push_back(frame.stringValue());
  }
  return locatedObject({{"kind", tryText(error.getKind())},
                        {"message", tryText(error.message())},
                        {"location", tryText(core::orUnknown(error.location())->locationString())},
                        {"stack", model::ArrayValues::of(std::move(frames))}},
                       delegate);
}

// The failure's own text: the composed one for an engine failure.
std::string failureText(const std::exception& failure) {
  // An exception's class: exceptions keep no kind tag, the cast is their test.
  if (auto* located = dynamic_cast<const parser::LocatableException*>(&failure)) return located->getMessage();
  return failure.what();
}

// The type and the message only: no native stack is shown to scripts.
ValueRef otherFailureObject(const std::exception& failure, const model::Value& delegate) {
  const std::string type = failureTypeName(failure);
  const std::string message = failureText(failure);
  // An exception's class: exceptions keep no kind tag, the cast is their test.
  auto* engineFailure = dynamic_cast<const parser::CorvException*>(&failure);
  return locatedObject({{"kind", tryText(engineFailure ? engineFailure->getKind() : "InternalCorvError")},
                        {"message", tryText(type + " " + message)},
                        {"stacktrace", tryText(message.empty() ? type : type + ": " + message)}},
                       delegate);
}

}  // namespace

ValueRef TryFunctionValue::doExecute(const ValueRef& delegate, EvaluationContext& ctx) const {
  ValueRef error;
  try {
    const ValueRef result = callbackOf(delegate, ctx)->call(ctx)->eagerMaterialize(ctx);
    return locatedObject({{"success", model::BooleanValue::of(true)}, {"result", result}}, *delegate);
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const core::ExecutionException& failure) {
    error = scriptErrorObject(failure, *delegate);
  } catch (const std::exception& failure) {
    error = otherFailureObject(failure, *delegate);
  }
  return locatedObject({{"success", model::BooleanValue::of(false)}, {"error", std::move(error)}}, *delegate);
}

}  // namespace corvane::runtime
