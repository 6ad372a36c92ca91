#pragma once

// The text of a scalar as the plain String coercion makes it, read straight from the value's kind:
// a string's units, a field read from CSV, a number's plain digits, a Boolean's word. Writers that
// write values as text (CSV fields, XML character data and attributes, properties, form fields,
// plain text) ask it first and take the coercion only where it answers nothing: a value with a
// schema (whose format, base or encoding the coercion applies), any other kind, a text not held
// in memory.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/SettingsService.h"
#include "model/values/BooleanValue.h"
#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/StringCoercer.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"

namespace corvane::module {

class ScalarText {
 public:
  // The value's text, valid while the value lives and until the next call; absent where the
  // caller coerces.
  [[gnu::always_inline]] std::optional<std::u16string_view> of(const model::Value& value, model::EvaluationContext& ctx) {
    switch (value.valueKind()) {
      case model::ValueKind::StringValue: {
        const auto& string = static_cast<const model::StringValue&>(value);
        if (string.delegate().schema()) return std::nullopt;
        return string.text()->heldUnits();
      }
      case model::ValueKind::CharSequenceValue: {
        const auto& sequence = static_cast<const model::CharSequenceValue&>(value);
        if (sequence.delegate().schema()) return std::nullopt;
        return sequence.text()->heldUnits();
      }
      case model::ValueKind::CsvFieldValue:
        return static_cast<const CsvFieldValue&>(value).units();
      case model::ValueKind::NumberValue: {
        const std::optional<std::string_view> digits = numberDigits(value, ctx);
        if (!digits) return std::nullopt;
        return widened(digits->data(), digits->size());
      }
      case model::ValueKind::BooleanValue: {
        const auto& boolean = static_cast<const model::BooleanValue&>(value);
        if (boolean.delegate().schema()) return std::nullopt;
        return boolean.value() ? std::u16string_view(u"true") : std::u16string_view(u"false");
      }
      default:
        return std::nullopt;
    }
  }

  // The text of a number value without schema as of() makes it, in ASCII bytes (digits, sign,
  // point, exponent: nothing a markup writer escapes), valid until the next call; absent for any
  // other value and where of() answers nothing.
  [[gnu::always_inline]] std::optional<std::string_view> numberDigits(const model::Value& value, model::EvaluationContext& ctx) {
    if (value.valueKind() != model::ValueKind::NumberValue) return std::nullopt;
    const auto& number = static_cast<const model::NumberValue&>(value);
    if (number.delegate().schema()) return std::nullopt;
    return numberText(number.number(), ctx);
  }
  // The same for a number or a Boolean (its word).
  [[gnu::always_inline]] std::optional<std::string_view> asciiText(const model::Value& value, model::EvaluationContext& ctx) {
    if (value.valueKind() == model::ValueKind::BooleanValue) {
      const auto& boolean = static_cast<const model::BooleanValue&>(value);
      if (boolean.delegate().schema()) return std::nullopt;
      return boolean.value() ? std::string_view("true") : std::string_view("false");
    }
    return numberDigits(value, ctx);
  }

 private:
  static constexpr std::size_t kRoom = 48;

  std::optional<std::string_view> numberText(const model::Number& number, model::EvaluationContext& ctx) {
    std::size_t n;
    if (number.isLong()) [[likely]] {
      n = static_cast<std::size_t>(std::to_chars(digits_, digits_ + kRoom, number.longValue()).ptr - digits_);
    } else {
      if (!strip_) strip_ = ctx.serviceManager().settingsService()->executionSettings().stripTrailingZeroes();
      static_assert(model::Number::kPlainRoom <= kRoom);
      n = number.plainDecimalText(*strip_, digits_);
      if (n != 0) [[likely]] return std::string_view(digits_, n);
      const std::string text = model::StringCoercer::plainNumberText(number, *strip_);
      if (text.size() > kRoom) return std::nullopt;
      n = text.size();
      text.copy(digits_, n);
    }
    return std::string_view(digits_, n);
  }
  std::u16string_view widened(const char* digits, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) units_[i] = static_cast<char16_t>(static_cast<unsigned char>(digits[i]));
    return std::u16string_view(units_, n);
  }

  char digits_[kRoom];
  char16_t units_[kRoom];
  std::optional<bool> strip_;
};

}  // namespace corvane::module
