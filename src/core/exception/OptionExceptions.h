#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::core {

// A reader or writer option that the data format does not declare.
class InvalidOptionException final : public LocatedExecutionException {
 public:
  // The location is required (std::invalid_argument otherwise).
  InvalidOptionException(parser::LocationRef location, std::string optionName,
                         std::optional<std::vector<std::string>> validOptions = std::nullopt);
  std::string message() const override;
  const std::string& optionName() const noexcept { return optionName_; }

 private:
  std::string optionName_;
  std::optional<std::vector<std::string>> validOptions_;
};

// An option value of a type that the option does not accept.
class InvalidOptionTypeException final : public LocatedExecutionException {
 public:
  // valueText: the value's own text form, none for an absent value. The location is required.
  InvalidOptionTypeException(parser::LocationRef location, std::string optionName, std::optional<std::string> valueText,
                             model::TypeRef expectedType);
  ~InvalidOptionTypeException() override;
  std::string message() const override;

 private:
  std::string optionName_;
  std::optional<std::string> valueText_;
  model::TypeRef expectedType_;
};

// An option value outside its permitted set.
class InvalidOptionValueException final : public LocatedExecutionException {
 public:
  // The location is required.
  InvalidOptionValueException(parser::LocationRef location, std::string optionName,
                              std::optional<std::vector<std::string>> validValues = std::nullopt);
  std::string message() const override;

 private:
  std::string optionName_;
  std::optional<std::vector<std::string>> validValues_;
};

// A required configuration property that is not given; always at the unknown location.
class MissingOptionException final : public ExecutionException {
 public:
  explicit MissingOptionException(std::string optionName) : optionName_(std::move(optionName)) {}
  parser::LocationRef location() const override;
  std::string message() const override { return "'" + optionName_ + "' configuration property is missing."; }

 private:
  std::string optionName_;
};

// A schema property whose value does not coerce to the property's type. The value is rendered
// for the message (or by renderMessage) and then released.
class InvalidSchemaOptionTypeException final : public LocatedExecutionException {
 public:
  InvalidSchemaOptionTypeException(std::string propertyName, std::string expectedTypeName, model::ValueRef value,
                                   parser::LocationRef location);
  InvalidSchemaOptionTypeException(const InvalidSchemaOptionTypeException& other);
  ~InvalidSchemaOptionTypeException() override;
  std::string message() const override;
  void renderMessage() override;
  const std::string& propertyName() const noexcept { return propertyName_; }
  const std::string& expectedTypeName() const noexcept { return expectedTypeName_; }

 private:
  std::string propertyName_;
  std::string expectedTypeName_;
  model::ValueRef value_;
  std::optional<std::string> rendered_;
};

// A time unit that is not one of the accepted units.
class InvalidUnitException final : public LocatedExecutionException {
 public:
  InvalidUnitException(parser::LocationRef location, std::string unit, std::vector<std::string> validUnits)
      : LocatedExecutionException(std::move(location)), unit_(std::move(unit)), validUnits_(std::move(validUnits)) {}
  std::string message() const override;

 private:
  std::string unit_;
  std::vector<std::string> validUnits_;
};

// A base for Binary and String conversion other than 64 or 16.
class UnsupportedBasePropertyException final : public LocatedExecutionException {
 public:
  UnsupportedBasePropertyException(parser::LocationRef location, model::TypeRef sourceType, model::TypeRef targetType,
                                   std::string base);
  ~UnsupportedBasePropertyException() override;
  std::string message() const override;

 private:
  model::TypeRef sourceType_;
  model::TypeRef targetType_;
  std::string base_;
};

}  // namespace corvane::core
