#include "core/functions/BuiltInFunctionValue.h"

#include <algorithm>
#include <mutex>

#include "core/exception/FunctionCallExceptions.h"

namespace corvane::core {

namespace {

// The first builds of parameter lists, one at a time across all built-ins: a list is built once
// even when threads ask for it together, without a lock in every built-in. Recursive: a build may
// ask another built-in for its parameters.
std::recursive_mutex& parametersBuildLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

const std::vector<FunctionParameter>& BuiltInFunctionValue::parameters() const {
  if (shapeOf_) return shapeOf_->parameters();
  if (const std::vector<FunctionParameter>* built = parameters_.get()) return *built;
  std::lock_guard guard(parametersBuildLock());
  if (const std::vector<FunctionParameter>* built = parameters_.get()) return *built;
  parameters_.publish(buildParameters());
  return *parameters_.get();
}

const std::vector<TypeRef>& BuiltInFunctionValue::parameterTypes() const {
  if (shapeOf_) return shapeOf_->parameterTypes();
  return BaseFunctionValue::parameterTypes();
}

std::int32_t BuiltInFunctionValue::minParams() const {
  if (shapeOf_) return shapeOf_->minParams();
  std::int32_t counted = minParams_.load(std::memory_order_relaxed);
  if (counted >= 0) return counted;
  const std::vector<FunctionParameter>& all = parameters();
  counted = static_cast<std::int32_t>(
      std::count_if(all.begin(), all.end(), [](const FunctionParameter& p) { return p.defaultValue == nullptr; }));
  minParams_.store(counted, std::memory_order_relaxed);
  return counted;
}

void BuiltInFunctionValue::failShortArguments(std::size_t given) const {
  std::vector<std::string> names;
  for (const FunctionParameter& p : parameters()) names.push_back(p.name);
  throw NotEnoughArgumentsException(location(), static_cast<std::int32_t>(given), std::move(names));
}

FunctionValueRef LocatedCopyCapable::bindAt(const FunctionValueRef& function, parser::LocationRef location) {
  // A cross cast: LocatedCopyCapable is an optional interface beside the object's class.
  if (const auto* relocatable = dynamic_cast<const LocatedCopyCapable*>(function.get())) {
    return relocatable->locatedCopy(std::move(location));
  }
  return function;
}

}  // namespace corvane::core
