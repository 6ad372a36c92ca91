#pragma once

// The natives whose built-ins are not written yet (runtime, media types and cryptography;
// strings), each registered under its name
// as a stand-in so that every module translates: calling one fails with a located error naming
// the native. A declaration bound to a stand-in keeps its own parameters and their types (the
// translator gives it a failing body), so that its overloads dispatch as declared. Each group's
// issue removes its rows as its built-ins land.

#include <cstdint>
#include <string>

#include "core/exception/ExecutionException.h"
#include "core/functions/BuiltInFunctionValue.h"
#include "runtime/core/functions/NativeFunctionTable.h"

namespace corvane::runtime {

// "The native function `system::<name>` is not available yet."
class NativeFunctionNotAvailableException final : public core::LocatedExecutionException {
 public:
  NativeFunctionNotAvailableException(std::string nativeName, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), nativeName_(std::move(nativeName)) {}
  std::string message() const override {
    return "The native function `system::" + nativeName_ + "` is not available yet.";
  }

 private:
  std::string nativeName_;
};

// Takes any call of up to `arity` arguments (optional parameters "arg0", "arg1"... of type Any,
// the arity the declarations give) and fails with NativeFunctionNotAvailableException at its
// place: a binding gets a copy at the binding's place.
class StandInFunctionValue final : public core::BuiltInFunctionValue, public core::LocatedCopyCapable {
 public:
  StandInFunctionValue(std::string nativeName, std::int32_t arity,
                       parser::LocationRef location = parser::UnknownLocation::ref());

  const std::string& nativeName() const noexcept { return nativeName_; }
  parser::LocationRef location() const override { return location_; }
  model::FunctionValueRef locatedCopy(parser::LocationRef location) const override;
  std::int32_t maxParams() const override { return arity_; }
  model::ValueRef doCall(const model::Arguments& arguments, model::EvaluationContext& ctx) const override;
  model::ValueRef doCallInline(const model::Arguments& arguments, model::EvaluationContext& ctx) const override {
    return doCall(arguments, ctx);
  }

 protected:
  std::vector<core::FunctionParameter> buildParameters() const override;

 private:
  std::string nativeName_;
  std::int32_t arity_;
  parser::LocationRef location_;
};

// The stand-ins under every name, made on first use.
const NativeFunctionTable& standInNativeFunctions();

// Adds the stand-ins whose names the map does not hold yet.
void putStandInNativeFunctions(NativeFunctionMap& map);

}  // namespace corvane::runtime
