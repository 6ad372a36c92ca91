#pragma once

// The errors of the number and relational operators and of the built-ins of numbers, characters,
// waiting and reading. Each holds texts its raiser rendered (and, for the comparison, the two
// types), so composing the message never evaluates anything.

#include <cstdint>
#include <exception>
#include <string>

#include "core/exception/ExecutionException.h"
#include "model/types/Type.h"
#include "model/values/ValueFwd.h"

namespace corvane::runtime {

using core::LocatedExecutionException;

// The operands of a binary arithmetic failure and why it failed; the message is
// "Unable to resolve <operation> operation: `<left> <symbol> <right>`. Reason: <reason>".
class ArithmeticOperationException : public LocatedExecutionException {
 public:
  std::string message() const override;
  const std::string& leftText() const noexcept { return leftText_; }
  const std::string& rightText() const noexcept { return rightText_; }
  const std::string& reason() const noexcept { return reason_; }

 protected:
  ArithmeticOperationException(const char* operation, const char* symbol, std::string leftText, std::string rightText,
                               std::string reason, parser::LocationRef location);

 private:
  const char* operation_;
  const char* symbol_;
  std::string leftText_;
  std::string rightText_;
  std::string reason_;
};

class AdditionExecutionException final : public ArithmeticOperationException {
 public:
  AdditionExecutionException(std::string leftText, std::string rightText, std::string reason, parser::LocationRef location)
      : ArithmeticOperationException("addition", "+", std::move(leftText), std::move(rightText), std::move(reason),
                                     std::move(location)) {}
};

class SubtractionExecutionException final : public ArithmeticOperationException {
 public:
  SubtractionExecutionException(std::string leftText, std::string rightText, std::string reason,
                                parser::LocationRef location)
      : ArithmeticOperationException("subtraction", "-", std::move(leftText), std::move(rightText), std::move(reason),
                                     std::move(location)) {}
};

class MultiplicationExecutionException final : public ArithmeticOperationException {
 public:
  MultiplicationExecutionException(std::string leftText, std::string rightText, std::string reason,
                                   parser::LocationRef location)
      : ArithmeticOperationException("multiplication", "*", std::move(leftText), std::move(rightText),
                                     std::move(reason), std::move(location)) {}
};

// "Division by zero" (no full stop), whatever the failure of the division was.
class DivisionByZeroException final : public LocatedExecutionException {
 public:
  explicit DivisionByZeroException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "Division by zero"; }
};

class UnboundDecimalExpansionException final : public LocatedExecutionException {
 public:
  explicit UnboundDecimalExpansionException(parser::LocationRef location)
      : LocatedExecutionException(std::move(location)) {}
  std::string message() const override {
    return "Non-terminating decimal expansion; no exact representable decimal result.";
  }
};

// "Negative exponent: <exponent>."
class NegativeExponentException final : public LocatedExecutionException {
 public:
  NegativeExponentException(std::string exponentText, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), exponentText_(std::move(exponentText)) {}
  std::string message() const override { return "Negative exponent: " + exponentText_ + "."; }

 private:
  std::string exponentText_;
};

// An exponent above kMaxExponent.
class ExponentOutOfBoundsException final : public LocatedExecutionException {
 public:
  static constexpr std::int64_t kMaxExponent = 99999999;
  ExponentOutOfBoundsException(std::string exponentText, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), exponentText_(std::move(exponentText)) {}
  std::string message() const override;

 private:
  std::string exponentText_;
};

// A power computed in double precision whose result is not a finite number (the square root of a
// negative number, a number beyond the double range): "The result of `<expression>` is not a
// finite number."
class NotFiniteNumberException final : public LocatedExecutionException {
 public:
  NotFiniteNumberException(std::string expression, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), expression_(std::move(expression)) {}
  std::string message() const override { return "The result of `" + expression_ + "` is not a finite number."; }

 private:
  std::string expression_;
};

// A type introspection function got a type of another kind: "Expecting type to be `<expected>`
// but got `<actual>`.", the actual kind being the name of the type's base type.
class InvalidTypeException final : public LocatedExecutionException {
 public:
  InvalidTypeException(parser::LocationRef location, std::string expected, std::string actual)
      : LocatedExecutionException(std::move(location)), expected_(std::move(expected)), actual_(std::move(actual)) {}
  std::string message() const override { return "Expecting type to be `" + expected_ + "` but got `" + actual_ + "`."; }

 private:
  std::string expected_;
  std::string actual_;
};

// literalValueOf of a type without a literal value: "Type `<name>`is not a literal type."
class NonLiteralTypeException final : public LocatedExecutionException {
 public:
  NonLiteralTypeException(parser::LocationRef location, std::string typeName)
      : LocatedExecutionException(std::move(location)), typeName_(std::move(typeName)) {}
  std::string message() const override { return "Type `" + typeName_ + "`is not a literal type."; }

 private:
  std::string typeName_;
};

// "Types `<left>` and `<right>` can not be compared." by the types' names.
class InvalidComparisonException final : public LocatedExecutionException {
 public:
  InvalidComparisonException(model::TypeRef leftType, model::TypeRef rightType, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), leftType_(std::move(leftType)), rightType_(std::move(rightType)) {}
  std::string message() const override;
  const model::TypeRef& leftType() const noexcept { return leftType_; }
  const model::TypeRef& rightType() const noexcept { return rightType_; }

 private:
  model::TypeRef leftType_;
  model::TypeRef rightType_;
};

class EmptyStringException final : public LocatedExecutionException {
 public:
  explicit EmptyStringException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "Unexpected empty string."; }
};

class InvalidUnicodeCodePointException final : public LocatedExecutionException {
 public:
  InvalidUnicodeCodePointException(std::int32_t codePoint, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), codePoint_(codePoint) {}
  std::string message() const override;
  std::int32_t codePoint() const noexcept { return codePoint_; }

 private:
  std::int32_t codePoint_;
};

class SleepInterruptedException final : public LocatedExecutionException {
 public:
  explicit SleepInterruptedException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "Sleep was interrupted by other Thread."; }
};

// Reading a content as a media type failed. Made through apply, which keeps at most 25
// characters of the content (longer ones become their first 23 and "...").
class ReadExecutionException final : public LocatedExecutionException {
 public:
  static constexpr std::int32_t kMaxContentLength = 25;
  // Reads a buffered or streamed content no further than its 26th character.
  static ReadExecutionException apply(parser::LocationRef location, const model::CharSequence& content,
                                      std::string contentType, std::string reason);
  std::string message() const override;
  const std::string& content() const noexcept { return content_; }

 private:
  ReadExecutionException(parser::LocationRef location, std::string content, std::string contentType, std::string reason)
      : LocatedExecutionException(std::move(location)),
        content_(std::move(content)),
        contentType_(std::move(contentType)),
        reason_(std::move(reason)) {}

  std::string content_;
  std::string contentType_;
  std::string reason_;
};

// The reason a built-in gives when it wraps a failure: a runtime error's message with its place,
// else the failure's own text.
std::string reasonOf(const std::exception& failure);

class ReadLinesExecutionException final : public LocatedExecutionException {
 public:
  ReadLinesExecutionException(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(std::move(location)), reason_(std::move(reason)) {}
  std::string message() const override { return "Exception while reading lines. Caused by: " + reason_; }

 private:
  std::string reason_;
};

}  // namespace corvane::runtime
