#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "model/values/FunctionValue.h"

namespace corvane::core {

using model::Arguments;
using model::EvaluationContext;
using model::FunctionParameter;
using model::FunctionValueRef;
using model::TypeRef;
using model::ValueRef;
using DefaultValue = Ref<const model::ValueProvider>;

// What the built-ins of a fixed number of parameters share: the parameter records, built once
// from the shape's names, types and defaults, and the count of the parameters without a default.
//
// Built-ins are shared by every execution and thread of the process: nothing of a call is ever
// written into one. Computed members are built once under the object's own lock and read without
// it afterwards.
class BuiltInFunctionValue : public model::BaseFunctionValue {
 public:
  const std::vector<FunctionParameter>& parameters() const override;
  const std::vector<TypeRef>& parameterTypes() const override;
  // The parameters without a default value, wherever they stand.
  std::int32_t minParams() const override;

  // A parameter record of the shapes.
  static FunctionParameter parameter(std::string name, TypeRef type, DefaultValue defaultValue) {
    return FunctionParameter{std::move(name), std::move(type), std::move(defaultValue), false};
  }

  // Answers the parameter questions from `prototype`, an instance of the same class whose shape
  // its class alone decides and which outlives this one, instead of building them again: for
  // the many located instances of one class. Called before this value is shared.
  void takeShapeOf(const BuiltInFunctionValue& prototype) noexcept { shapeOf_ = &prototype; }

 protected:
  // The records of parameters, asked once.
  virtual std::vector<FunctionParameter> buildParameters() const = 0;
  // NotEnoughArgumentsException at this function unless the array holds at least count values:
  // the routing reads the first values of an array that callers have completed.
  void requireArguments(const Arguments& arguments, std::size_t count) const {
    if (arguments.size() < count) failShortArguments(arguments.size());
  }
  [[noreturn]] void failShortArguments(std::size_t given) const;

 private:
  const BuiltInFunctionValue* shapeOf_ = nullptr;
  // Built once, on first use, under a lock shared by all built-ins: a compiled script holds a
  // built-in per selector site, most never asked for their parameters.
  PublishedOnce<std::vector<FunctionParameter>> parameters_;
  // The count of parameters without default, -1 until counted.
  mutable std::atomic<std::int32_t> minParams_{-1};
};

// A built-in that reports the place it is bound at (in its errors, or in the values it makes).
// The process-wide instance stays where it was made (UnknownLocation); a binding that needs a
// place of its own binds a copy made at that place, so that one script's binding never moves the
// errors of another.
class LocatedCopyCapable {
 public:
  virtual ~LocatedCopyCapable() = default;
  virtual FunctionValueRef locatedCopy(parser::LocationRef location) const = 0;

  // The function to bind at a place: a located copy of a built-in that reports its place, the
  // function itself otherwise.
  static FunctionValueRef bindAt(const FunctionValueRef& function, parser::LocationRef location);
};

}  // namespace corvane::core
