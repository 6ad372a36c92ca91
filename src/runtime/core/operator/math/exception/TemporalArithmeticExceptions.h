/*
 * Carries a failed date or time operation as a located error. The base class joins a fixed prefix
 * to the reason on request, and the two final classes supply only the prefix, so that handlers can
 * tell the operations apart by type.
 */
#pragma once

#include <string>

#include "core/exception/ExecutionException.h"

namespace corvane::runtime {

// A date or time operator failed; the reason is the date and time layer's message, as it stands.
class TemporalArithmeticException : public core::LocatedExecutionException {
 public:
  // Built anew on each call: the reason "overflow" in an addition reads "Invalid temporal
  // addition. Reason: overflow".
  std::string message() const override { return std::string(prefix_) + reason_; }
  const std::string& reason() const noexcept { return reason_; }

 protected:
  TemporalArithmeticException(parser::LocationRef location, const char* prefix, std::string reason)
      : LocatedExecutionException(core::orUnknown(std::move(location))), prefix_(prefix), reason_(std::move(reason)) {}

 private:
  // Not owned, so it must outlive the exception; the subclasses pass string literals, which last
  // for the whole program.
  const char* prefix_;
  // An own copy, since the text usually comes from the what() of a caught exception that is gone
  // once its handler ends.
  std::string reason_;
};

// Of "+".
class InvalidTemporalAddition final : public TemporalArithmeticException {
 public:
  // temporalStep constructs its error from exactly a location and a reason, so a class used there
  // must keep this parameter order.
  InvalidTemporalAddition(parser::LocationRef location, std::string reason)
      : TemporalArithmeticException(std::move(location), "Invalid temporal addition. Reason: ", std::move(reason)) {}
};

// Of "-".
class InvalidTemporalSubtraction final : public TemporalArithmeticException {
 public:
  InvalidTemporalSubtraction(parser::LocationRef location, std::string reason)
      : TemporalArithmeticException(std::move(location), "Invalid temporal subtraction. Reason: ", std::move(reason)) {}
};

}  // namespace corvane::runtime
