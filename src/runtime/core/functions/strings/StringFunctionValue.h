#pragma once

// The frame of the string built-ins: the shapes, instances and place rules of the collection
// built-ins (CollectionFunctionValue.h), the text of an argument, the case rules of the engine's
// default locale, and String results. Positions and lengths count UTF-16 code units.

#include <string>
#include <string_view>

#include "model/structure/CharSequence.h"
#include "model/values/StringValue.h"
#include "platform/text/CaseMapping.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// The character sequence of a String argument, as it is held (a streamed text stays unread).
model::TextRef textArgument(const ValueRef& value, EvaluationContext& ctx);

// The code point at text[at] and the units it takes: a surrogate pair combined (2), any other
// unit, a lone surrogate among them, by its value (1).
struct CodePointAt {
  char32_t codePoint;
  std::size_t units;
};
CodePointAt codePointAt(std::u16string_view text, std::size_t at);

// The case rules of the engine's default locale (the setting "com.ostrandel.cv.defaultLocale";
// the root rules when unset), the same for every call.
platform::CaseRules defaultCaseRules();

// A String value over the text as it is: a plain String for a held text, else a value over the
// sequence.
ValueRef textResult(const model::TextRef& text, model::LocationProvider location = {});

// A String built-in of one String parameter whose result is a function of the whole text, or the
// shared empty String for the empty text when emptyStaysEmpty.
template <class Self, bool emptyStaysEmpty>
class TextMappingFunctionValue : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  static const Ref<const Self>& instance() { return sharedInstance<Self>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override {
    const model::TextRef text = textArgument(value, ctx);
    if (emptyStaysEmpty && text->isEmptyCharSequence()) return model::StringValue::empty();
    return model::StringValue::apply(static_cast<const Self&>(*this).map(text->text()));
  }
};

}  // namespace corvane::runtime
