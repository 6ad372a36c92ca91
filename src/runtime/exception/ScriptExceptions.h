#pragma once

#include <optional>
#include <string>

#include "core/exception/ExecutionException.h"
#include "model/CapturedContext.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::runtime {

using core::LocatedExecutionException;

// An update must build one missing part as an object and as an array at once.
class AmbiguousBranchTypeFoundException final : public LocatedExecutionException {
 public:
  explicit AmbiguousBranchTypeFoundException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override {
    return "There are two possible branches that need to be created that are from different types. One is Object "
           "other is Array, please change your code so they are not ambiguous.";
  }
};

// Compiling at run time failed; the raiser composes the text.
class CompilationExecutionException final : public LocatedExecutionException {
 public:
  CompilationExecutionException(parser::LocationRef location, std::string message)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// The engine's translation found no executable form for a node.
class InternalErrorException final : public LocatedExecutionException {
 public:
  InternalErrorException(parser::LocationRef location, std::string message)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// The dynamic part of an object constructor is neither an object nor an array of objects. The
// value is rendered when the message is asked for (or by renderMessage) and then released.
class InvalidObjectExpansionException final : public LocatedExecutionException {
 public:
  InvalidObjectExpansionException(parser::LocationRef location, model::TypeRef actualType, model::ValueRef value,
                                  model::EvaluationContext& ctx);
  InvalidObjectExpansionException(const InvalidObjectExpansionException& other);
  ~InvalidObjectExpansionException() override;
  // Asks the value for its type under the context.
  static InvalidObjectExpansionException apply(parser::LocationRef location, const model::ValueRef& value,
                                               model::EvaluationContext& ctx);
  std::string message() const override;
  void renderMessage() override;

 private:
  model::TypeRef actualType_;
  model::ValueRef value_;
  std::optional<model::CapturedContext> context_;
  std::optional<std::string> rendered_;
};

// An expression handed over for evaluation does not compile.
class InvalidScriptException final : public LocatedExecutionException {
 public:
  InvalidScriptException(std::string message, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

class InvalidTypeNameException final : public LocatedExecutionException {
 public:
  InvalidTypeNameException(parser::LocationRef location, std::string typeName)
      : LocatedExecutionException(std::move(location)), typeName_(std::move(typeName)) {}
  std::string message() const override { return "There is no type named '" + typeName_ + "'"; }

 private:
  std::string typeName_;
};

class InvalidVariableNameException final : public LocatedExecutionException {
 public:
  InvalidVariableNameException(parser::LocationRef location, std::string variableName)
      : LocatedExecutionException(std::move(location)), variableName_(std::move(variableName)) {}
  std::string message() const override { return "There is no variable named '" + variableName_ + "'"; }

 private:
  std::string variableName_;
};

// A match that no case accepted. The value is rendered when the message is asked for (or by
// renderMessage) and then released.
class NoMatchFoundException final : public LocatedExecutionException {
 public:
  NoMatchFoundException(parser::LocationRef location, model::ValueRef value, model::EvaluationContext& ctx);
  NoMatchFoundException(const NoMatchFoundException& other);
  ~NoMatchFoundException() override;
  std::string message() const override;
  void renderMessage() override;

 private:
  model::ValueRef value_;
  std::optional<model::CapturedContext> context_;
  std::optional<std::string> rendered_;
};

// The expression ??? was evaluated.
class NotImplementedYetException final : public LocatedExecutionException {
 public:
  explicit NotImplementedYetException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "Not implemented yet."; }
};

}  // namespace corvane::runtime
