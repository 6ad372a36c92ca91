#include "core/functions/BuiltInFunctionValue.h"

#include <algorithm>

#include "core/exception/FunctionCallExceptions.h"

namespace corvane::core {

const std::vector<FunctionParameter>& BuiltInFunctionValue::parameters() const {
  if (shapeOf_) return shapeOf_->parameters();
  return parameters_.get(shapeLock_, [this] { return buildParameters(); });
}

const std::vector<TypeRef>& BuiltInFunctionValue::parameterTypes() const {
  if (shapeOf_) return shapeOf_->parameterTypes();
  return BaseFunctionValue::parameterTypes();
}

std::int32_t BuiltInFunctionValue::minParams() const {
  if (shapeOf_) return shapeOf_->minParams();
  const std::vector<FunctionParameter>& all = parameters();
  return minParams_.get(shapeLock_, [&all] {
    return static_cast<std::int32_t>(
        std::count_if(all.begin(), all.end(), [](const FunctionParameter& p) { return p.defaultValue == nullptr; }));
  });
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
