#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/exception/ExecutionException.h"
#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/binary/InvalidHexStringContentException.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "parser/exception/LocatableException.h"

namespace corvane::core {

// Text that is not a number. A located failure without script call stack.
class InvalidNumberExpressionException final : public parser::LocatableException {
 public:
  InvalidNumberExpressionException(parser::LocationRef location, std::string text, std::string reason)
      : location_(std::move(location)), text_(std::move(text)), reason_(std::move(reason)) {}
  parser::LocationRef location() const override { return location_; }
  std::string message() const override { return "Unable to parse `" + text_ + "` as Number. Reason: " + reason_; }
  const std::string& text() const noexcept { return text_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  parser::LocationRef location_;
  std::string text_;
  std::string reason_;
};

// Text that does not match the number format it is read with.
class InvalidNumberFormatException final : public LocatedExecutionException {
 public:
  InvalidNumberFormatException(parser::LocationRef location, std::string text, std::string format)
      : LocatedExecutionException(std::move(location)), text_(std::move(text)), format_(std::move(format)) {}
  std::string message() const override {
    return "Unable to coerce `" + text_ + "` as Number using `" + format_ + "` as format.";
  }

 private:
  std::string text_;
  std::string format_;
};

// An integer option value below the option's minimum (the maximum is carried, not shown).
class InvalidNumberRangeException final : public LocatedExecutionException {
 public:
  InvalidNumberRangeException(parser::LocationRef location, std::int32_t number, std::optional<std::int32_t> minValue,
                              std::optional<std::int32_t> maxValue)
      : LocatedExecutionException(std::move(location)), number_(number), minValue_(minValue), maxValue_(maxValue) {}
  std::string message() const override {
    const std::string minimum = minValue_ ? "Min Value: " + std::to_string(*minValue_) : std::string();
    return "Number " + std::to_string(number_) + " is out of valid range. " + minimum + " ";
  }
  std::optional<std::int32_t> maxValue() const noexcept { return maxValue_; }

 private:
  std::int32_t number_;
  std::optional<std::int32_t> minValue_;
  std::optional<std::int32_t> maxValue_;
};

class InvalidUrlEncodingException final : public LocatedExecutionException {
 public:
  InvalidUrlEncodingException(parser::LocationRef location, std::string text)
      : LocatedExecutionException(std::move(location)), text_(std::move(text)) {}
  std::string message() const override { return "Invalid Encoded URL format: " + text_; }

 private:
  std::string text_;
};

// An exact power that cannot be computed.
class PowOverflowException final : public LocatedExecutionException {
 public:
  PowOverflowException(parser::LocationRef location, std::string base, std::string exponent, std::string reason)
      : LocatedExecutionException(std::move(location)),
        base_(std::move(base)),
        exponent_(std::move(exponent)),
        reason_(std::move(reason)) {}
  std::string message() const override {
    return "Unable to resolve " + base_ + " ^ " + exponent_ + ". Reason: " + reason_ + ".";
  }

 private:
  std::string base_;
  std::string exponent_;
  std::string reason_;
};

class UnknownAlgorithmException final : public LocatedExecutionException {
 public:
  UnknownAlgorithmException(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(std::move(location)), reason_(std::move(reason)) {}
  std::string message() const override { return "Algorithm not available. Reason : `" + reason_ + "`"; }

 private:
  std::string reason_;
};

class IllegalHMACArgumentException final : public LocatedExecutionException {
 public:
  IllegalHMACArgumentException(parser::LocationRef location, std::string reason)
      : LocatedExecutionException(std::move(location)), reason_(std::move(reason)) {}
  std::string message() const override { return "Illegal HMAC arguments. Reason : `" + reason_ + "`"; }

 private:
  std::string reason_;
};

// A failure with a ready-made text.
class CorvIllegalArgumentException final : public LocatedExecutionException {
 public:
  CorvIllegalArgumentException(std::string message, parser::LocationRef location)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// Text that is neither of the two Boolean words, coerced to Boolean.
class InvalidBooleanException final : public UnsupportedTypeCoercionException {
 public:
  InvalidBooleanException(parser::LocationRef location, model::TypeRef sourceType, std::string text);
};

// Text that the number-literal parser rejects, coerced to Number.
class InvalidNumberException final : public UnsupportedTypeCoercionException {
 public:
  InvalidNumberException(parser::LocationRef location, std::string text);
};

// A streamed value read again after its source was consumed: an error instead of a silent
// absence or an empty value. Materializing the value before its first read makes it re-readable.
class ConsumedValueException final : public LocatedExecutionException {
 public:
  ConsumedValueException(parser::LocationRef location, std::string message)
      : LocatedExecutionException(std::move(location)), message_(std::move(message)) {}
  std::string message() const override { return message_; }

  // "Accessing an already consumed index <i> in a Streaming processing."
  static ConsumedValueException index(std::int64_t index);
  // A second read of a value whose source was read before.
  static ConsumedValueException reread(parser::LocationRef location, const std::string& kind);

 private:
  std::string message_;
};

}  // namespace corvane::core
