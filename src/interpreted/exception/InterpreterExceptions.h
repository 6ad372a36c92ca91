#pragma once

// The errors of the interpreter itself; every other runtime error comes from the catalogue in
// core/exception.

#include <cstdint>
#include <string>

#include "core/exception/ExecutionException.h"
#include "core/exception/StackOverflowExceptions.h"
#include "model/values/ValueFwd.h"

namespace corvane::interpreted {

// A push beyond a run's frame limit (or, before it, a machine stack nearly spent), at the
// location of the refused frame: the catalogue's error.
using core::CorvStackOverflowException;

// An if condition whose value is not a Boolean. The type name and the value's text (shortened to
// error_value_length) are rendered when the error is made, under the context of the evaluation,
// so the error keeps nothing of the run.
class InvalidIfConditionException final : public core::LocatedExecutionException {
 public:
  InvalidIfConditionException(const model::Value& value, parser::LocationRef location, model::EvaluationContext& ctx);
  std::string message() const override {
    return "Invalid if condition type. Expecting type `Boolean` but got `" + typeName_ + "(" + valueText_ + ")`";
  }

 private:
  std::string typeName_;
  std::string valueText_;
};

// A URI literal that the URI parser rejects; raised by the script compiler at the literal.
class InvalidUriException final : public core::LocatedExecutionException {
 public:
  InvalidUriException(std::string uri, std::string reason, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), uri_(std::move(uri)), reason_(std::move(reason)) {}
  std::string message() const override { return "Invalid URI `" + uri_ + "`. " + reason_; }

 private:
  std::string uri_;
  std::string reason_;
};

}  // namespace corvane::interpreted
