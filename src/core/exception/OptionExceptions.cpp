/*
 * Composes the texts of errors about options, schema properties, units and conversion bases. The
 * invalid-option, option-type and option-value errors send their location through required(), so a
 * null one raises std::invalid_argument before the error object exists. Texts are built from
 * stored fields when message() is called; only InvalidSchemaOptionTypeException can keep a
 * finished text, through renderMessage(), and from then on it no longer needs the value it
 * describes.
 */
#include "core/exception/OptionExceptions.h"

#include <stdexcept>

#include "core/exception/ErrorContext.h"
#include "core/functions/WriteFunctionValue.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::core {

namespace {

// Runs while the base class is being initialised, so a null location replaces the intended error
// with std::invalid_argument, whose text starts with kind to tell which error was being made.
parser::LocationRef required(parser::LocationRef location, const char* kind) {
  if (!location) throw std::invalid_argument(std::string(kind) + " requires a location");
  return location;
}

// An absent list and an empty one both give an empty text, without the lead, so the caller's
// sentence ends there. With items a and b and the lead " Valid options are: " the result is "
// Valid options are: `a`, `b`".
std::string quotedList(const std::optional<std::vector<std::string>>& items, const char* lead) {
  if (!items || items->empty()) return {};
  std::string text = lead;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + (*items)[i] + "`";
  }
  return text;
}

}  // namespace

InvalidOptionException::InvalidOptionException(parser::LocationRef location, std::string optionName,
                                               std::optional<std::vector<std::string>> validOptions)
    : LocatedExecutionException(required(std::move(location), "InvalidOptionException")),
      optionName_(std::move(optionName)),
      validOptions_(std::move(validOptions)) {}

std::string InvalidOptionException::message() const {
  return "Option `" + optionName_ + "` is not valid." + quotedList(validOptions_, " Valid options are: ");
}

InvalidOptionTypeException::InvalidOptionTypeException(parser::LocationRef location, std::string optionName,
                                                       std::optional<std::string> valueText, model::TypeRef expectedType)
    : LocatedExecutionException(required(std::move(location), "InvalidOptionTypeException")),
      optionName_(std::move(optionName)),
      valueText_(std::move(valueText)),
      expectedType_(std::move(expectedType)) {}

InvalidOptionTypeException::~InvalidOptionTypeException() = default;

std::string InvalidOptionTypeException::message() const {
  // An absent value text prints as null inside the quotes: for option `x` and an expected type
  // named Boolean the text is "Option `x` expects 'Boolean' but was 'null'". expectedType_ is
  // dereferenced unchecked, so it must not be null.
  return "Option `" + optionName_ + "` expects '" + expectedType_->name() + "' but was '" +
         (valueText_ ? *valueText_ : std::string("null")) + "'";
}

InvalidOptionValueException::InvalidOptionValueException(parser::LocationRef location, std::string optionName,
                                                         std::optional<std::vector<std::string>> validValues)
    : LocatedExecutionException(required(std::move(location), "InvalidOptionValueException")),
      optionName_(std::move(optionName)),
      validValues_(std::move(validValues)) {}

std::string InvalidOptionValueException::message() const {
  return "Value for `" + optionName_ + "` is not valid." + quotedList(validValues_, " Valid values are: ");
}

parser::LocationRef MissingOptionException::location() const { return parser::UnknownLocation::ref(); }

InvalidSchemaOptionTypeException::InvalidSchemaOptionTypeException(std::string propertyName,
                                                                   std::string expectedTypeName, model::ValueRef value,
                                                                   parser::LocationRef location)
    : LocatedExecutionException(std::move(location)),
      propertyName_(std::move(propertyName)),
      expectedTypeName_(std::move(expectedTypeName)),
      value_(std::move(value)) {}

// Copies the value reference and the rendered text alike, so a copy taken after renderMessage()
// still has its message although its value is gone.
InvalidSchemaOptionTypeException::InvalidSchemaOptionTypeException(const InvalidSchemaOptionTypeException& other) =
    default;
InvalidSchemaOptionTypeException::~InvalidSchemaOptionTypeException() = default;

std::string InvalidSchemaOptionTypeException::message() const {
  // After renderMessage() value_ is null, so the kept text must be returned before anything below
  // touches the value.
  if (rendered_) return *rendered_;
  model::EvaluationContext& ctx = errorContext();
  std::string typeName;
  std::string text;
  // The type name and the value text are fetched in separate try blocks, so a failure in one keeps
  // the other and never hides the schema error itself. A part that failed stays empty: a String
  // whose text cannot be written shows as `String()`.
  try {
    typeName = value_->valueType(ctx)->name();
  } catch (...) {
  }
  try {
    text = WriteFunctionValue::toCvString(*value_, WriteFunctionValue::maxValueMessageLength(), ctx);
  } catch (...) {
  }
  return "Schema option `" + propertyName_ + "` expects type `" + expectedTypeName_ + "` but got `" + typeName + "(" +
         text + ")`.";
}

void InvalidSchemaOptionTypeException::renderMessage() {
  if (rendered_) return;
  // The text must be stored before the value is released, because message() reads value_ as long
  // as rendered_ is empty. A second call returns early and keeps the first text.
  rendered_ = message();
  value_ = nullptr;
}

std::string InvalidUnitException::message() const {
  std::string text = "Invalid unit: " + unit_ + " expecting ";
  for (std::size_t i = 0; i < validUnits_.size(); ++i) {
    // The separator goes before each unit but the first: unit x with valid units a and b gives
    // "Invalid unit: x expecting 'a' or 'b'".
    if (i > 0) text += " or ";
    text += "'" + validUnits_[i] + "'";
  }
  return text;
}

UnsupportedBasePropertyException::UnsupportedBasePropertyException(parser::LocationRef location, model::TypeRef sourceType,
                                                                   model::TypeRef targetType, std::string base)
    : LocatedExecutionException(std::move(location)),
      sourceType_(std::move(sourceType)),
      targetType_(std::move(targetType)),
      base_(std::move(base)) {}

UnsupportedBasePropertyException::~UnsupportedBasePropertyException() = default;

std::string UnsupportedBasePropertyException::message() const {
  // Both types are rendered anew on each call, so they must be non-null and are held for the life
  // of the error.
  model::EvaluationContext& ctx = errorContext();
  return "Cannot coerce " + sourceType_->toStringWithSchema(ctx) + " to " + targetType_->toStringWithSchema(ctx) +
         " because the specified base '" + base_ + "' is not valid (options are 64 or 16).";
}

}  // namespace corvane::core
