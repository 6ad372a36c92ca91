#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::core {

// No overload accepts the arguments of a call, neither as they are nor after coercion. The
// argument types are computed when the error is made; the argument texts only for the message
// (or renderMessage), once.
class UnexpectedFunctionCallTypesException final : public LocatedExecutionException {
 public:
  UnexpectedFunctionCallTypesException(parser::LocationRef location, std::string functionName,
                                       std::vector<model::ValueRef> arguments,
                                       std::vector<std::vector<model::TypeRef>> signatures);
  UnexpectedFunctionCallTypesException(const UnexpectedFunctionCallTypesException& other);
  ~UnexpectedFunctionCallTypesException() override;

  std::string message() const override;
  void renderMessage() override;

  const std::string& functionName() const noexcept { return functionName_; }
  const std::vector<model::TypeRef>& actualTypes() const noexcept { return actualTypes_; }
  const std::vector<std::vector<model::TypeRef>>& signatures() const noexcept { return signatures_; }

  // Orders candidate signatures: without parameters first, then by the text of the first
  // parameter type, code unit by code unit.
  static int compareSignatures(const std::vector<model::TypeRef>& x, const std::vector<model::TypeRef>& y);
  // A literal Number type's number, a literal String type's text in double quotes, a literal
  // Boolean type's true or false, else the type's own text.
  static std::string parameterText(const model::Type& type);

 private:
  const std::vector<std::string>& argStrings() const;

  std::string functionName_;
  std::vector<model::ValueRef> arguments_;
  std::vector<std::vector<model::TypeRef>> signatures_;
  std::vector<model::TypeRef> actualTypes_;
  mutable std::mutex lock_;
  mutable std::optional<std::vector<std::string>> argStrings_;
};

// A call passes fewer arguments than the function requires.
class NotEnoughArgumentsException final : public LocatedExecutionException {
 public:
  NotEnoughArgumentsException(parser::LocationRef location, std::int32_t argumentCount,
                              std::vector<std::string> parameterNames)
      : LocatedExecutionException(std::move(location)), argumentCount_(argumentCount), parameterNames_(std::move(parameterNames)) {}
  std::string message() const override;
  std::int32_t argumentCount() const noexcept { return argumentCount_; }
  const std::vector<std::string>& parameterNames() const noexcept { return parameterNames_; }

 private:
  std::int32_t argumentCount_;
  std::vector<std::string> parameterNames_;
};

// A call passes more arguments than the function has parameters.
class TooManyArgumentsException final : public LocatedExecutionException {
 public:
  TooManyArgumentsException(parser::LocationRef location, std::int32_t argumentCount,
                            std::vector<std::string> parameterNames)
      : LocatedExecutionException(std::move(location)), argumentCount_(argumentCount), parameterNames_(std::move(parameterNames)) {}
  std::string message() const override;
  std::int32_t argumentCount() const noexcept { return argumentCount_; }
  const std::vector<std::string>& parameterNames() const noexcept { return parameterNames_; }

 private:
  std::int32_t argumentCount_;
  std::vector<std::string> parameterNames_;
};

// A built-in rejects an argument value beyond its type.
class InvalidParameterException final : public LocatedExecutionException {
 public:
  InvalidParameterException(std::string parameterName, std::string reason, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), parameterName_(std::move(parameterName)), reason_(std::move(reason)) {}
  std::string message() const override {
    return "Invalid value for parameter: " + parameterName_ + ". Reason:\n\t" + reason_;
  }
  const std::string& parameterName() const noexcept { return parameterName_; }
  const std::string& reason() const noexcept { return reason_; }
  friend bool operator==(const InvalidParameterException& a, const InvalidParameterException& b) {
    return a.parameterName_ == b.parameterName_ && a.reason_ == b.reason_ && a.location() == b.location();
  }

 private:
  std::string parameterName_;
  std::string reason_;
};

// A native function name that does not resolve; the raiser supplies the whole text.
class InvalidNativeNameException final : public LocatedExecutionException {
 public:
  InvalidNativeNameException(std::string message, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

}  // namespace corvane::core
