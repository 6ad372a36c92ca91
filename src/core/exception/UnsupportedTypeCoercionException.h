#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/exception/ExecutionException.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::core {

// A value that cannot be converted to a target type. The value is rendered only when the
// message is built (or frozen by renderMessage), so an error caught during overload selection
// costs no rendering; apply's value text holds the context as a CapturedContext, and a value that
// cannot be written any more (its context closed) is left out of the message.
class UnsupportedTypeCoercionException : public LocatedExecutionException {
 public:
  using ValueText = std::function<std::string()>;

  UnsupportedTypeCoercionException(parser::LocationRef location, model::TypeRef sourceType, model::TypeRef targetType,
                                   ValueText valueText, std::optional<std::string> reason = std::nullopt,
                                   model::ValueRef value = nullptr);
  ~UnsupportedTypeCoercionException() override;

  // The factory of the coercers: valueText renders the value (cv notation, error_value_length)
  // under the given context.
  static UnsupportedTypeCoercionException apply(parser::LocationRef location, model::TypeRef sourceType,
                                                model::TypeRef targetType, const model::ValueRef& value,
                                                std::optional<std::string> reason, model::EvaluationContext& ctx);

  std::string message() const override;
  virtual std::string coerceMessageSuffix() const;
  void renderMessage() override;

  const model::TypeRef& sourceType() const noexcept { return sourceType_; }
  const model::TypeRef& targetType() const noexcept { return targetType_; }
  const std::optional<std::string>& reason() const noexcept { return reason_; }
  // Null once the message is rendered, or when the raiser gave none.
  const model::ValueRef& value() const noexcept { return value_; }

 protected:
  // Renders the value text once, from then on kept.
  std::string renderedValueText() const;

 private:
  model::TypeRef sourceType_;
  model::TypeRef targetType_;
  ValueText valueText_;
  std::optional<std::string> reason_;
  model::ValueRef value_;
  std::optional<std::string> frozenValueText_;
};

// A value that converts to the kind of a literal type but differs from its literal.
class UnsupportedTypeCoercionToLiteralException final : public UnsupportedTypeCoercionException {
 public:
  UnsupportedTypeCoercionToLiteralException(parser::LocationRef location, model::TypeRef sourceType,
                                            model::TypeRef targetType, std::string literal, ValueText valueText);
  static UnsupportedTypeCoercionToLiteralException apply(parser::LocationRef location, model::TypeRef sourceType,
                                                         model::TypeRef targetType, std::string literal,
                                                         const model::ValueRef& value, model::EvaluationContext& ctx);
  // The literal, quoted when the target's base type is the String type, then ".".
  std::string coerceMessageSuffix() const override;
  const std::string& literal() const noexcept { return literal_; }

 private:
  std::string literal_;
};

}  // namespace corvane::core
