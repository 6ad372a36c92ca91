/*
 * Converts between text and character codes, one class for each direction. Reading a code always
 * combines a surrogate pair, whereas writing one depends on an execution setting, so a code above
 * 0xFFFF survives the round trip only with that setting on.
 */
#include "runtime/core/functions/strings/CharCodeFunctionValues.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/SettingsService.h"
#include "model/values/NumberValue.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

ValueRef CharCodeFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(value, ctx);
  const std::u16string& units = text->text();
  // This test must come before codePointAt, which reads at index 0.
  if (units.empty()) throw EmptyStringException(location());
  return model::NumberValue::apply(std::int64_t{codePointAt(units, 0).codePoint});
}

ValueRef FromCharCodeFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const bool codePoints = ctx.serviceManager().settingsService()->executionSettings().surrogateCharCodeSupport();
  const std::int32_t n = value->evaluate(ctx).asNumber().toInt();
  std::u16string text;
  if (!codePoints) {
    // The unsigned cast makes the mask well defined for negative numbers: -1 gives 0xFFFF, and
    // 65601 gives 65, "A".
    text.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(n) & 0xFFFF));
  } else if (n < 0 || n > 0x10FFFF) {
    throw InvalidUnicodeCodePointException(n, location());
  } else if (n <= 0xFFFF) {
    text.push_back(static_cast<char16_t>(n));
  } else {
    // Subtracting 0x10000 leaves 20 bits, the upper ten for the high surrogate and the lower ten
    // for the low one. For 0x1F600 the rest is 0xF600, giving 0xD83D and then 0xDE00.
    text.push_back(static_cast<char16_t>(0xD800 + ((n - 0x10000) >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + ((n - 0x10000) & 0x3FF)));
  }
  return model::StringValue::apply(std::move(text));
}

}  // namespace corvane::runtime
