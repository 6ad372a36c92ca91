/*
 * Takes the compiled pattern and the text out of the arguments, has the execution's pattern
 * service search, and turns the outcome into Boolean, array or text values. Testing, scanning and
 * replacing drive a matcher that reads the text in place, so the text is held for as long as the
 * matcher lives; splitting gets its pieces back as views instead. A String separator or matcher is
 * made a literal pattern first and then takes the same path as a Regex. Replacing has two stages:
 * the binary functions pack text and pattern into a function value, and the search starts when
 * that function receives its replacer.
 */
#include "runtime/core/functions/strings/RegexFunctionValues.h"

#include <memory>
#include <string_view>
#include <vector>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/TextRunsArraySeq.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"

namespace corvane::runtime {

namespace {

// Evaluates the argument, so the order in which callers use this and textArgument decides which
// argument's failure shows first.
platform::RegexRef regexArgument(const ValueRef& value, EvaluationContext& ctx) {
  return value->evaluate(ctx).as<platform::RegexRef>();
}

// A matcher of the execution's pattern service; the text must outlive it.
std::unique_ptr<model::PatternMatcher> matcherOver(const platform::Regex& pattern, const model::TextRef& text,
                                                   const parser::LocationCapable& caller, EvaluationContext& ctx) {
  return ctx.serviceManager().patternService()->matcher(pattern, text->text(), caller, ctx);
}

}  // namespace

// Item 0 is the whole match, so the array has one item more than the pattern has groups. "(a)|(b)"
// on "b" gives "b", Null, "b"; a group that matched nothing but took part gives an empty String.
// The units are copied, so the array does not depend on the matcher or its text afterwards.
ValueRef matchGroups(const model::PatternMatcher& matcher, const model::LocationProvider& location) {
  const std::int32_t groups = matcher.groupCount();
  std::vector<ValueRef> items;
  items.reserve(static_cast<std::size_t>(groups) + 1);
  for (std::int32_t g = 0; g <= groups; ++g) {
    const std::optional<std::u16string_view> group = matcher.group(g);
    items.push_back(group ? model::StringValue::apply(std::u16string(*group), location) : model::NullValue::instance());
  }
  return model::ArrayValues::of(std::move(items));
}

// The pattern is evaluated before the text. The text has a name of its own because the matcher
// reads it until the end of the return statement.
ValueRef StringMatchesFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                               EvaluationContext& ctx) const {
  const platform::RegexRef pattern = regexArgument(right, ctx);
  const model::TextRef text = textArgument(left, ctx);
  return model::BooleanValue::apply(matcherOver(*pattern, text, *this, ctx)->matches(), here());
}

ValueRef StringRegexMatchFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  const platform::RegexRef pattern = regexArgument(right, ctx);
  const model::TextRef text = textArgument(left, ctx);
  const auto matcher = matcherOver(*pattern, text, *this, ctx);
  // A match has at least the whole text as item 0, so an empty array can only mean that there was
  // none.
  if (!matcher->matches()) return model::ArrayValues::of(std::vector<ValueRef>{});
  return matchGroups(*matcher, {});
}

// The groups belong to the current match and must be taken before the next find. "a1b2" scanned
// with "[a-z]([0-9])" gives ["a1", "1"] and ["b2", "2"].
ValueRef StringScanFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const platform::RegexRef pattern = regexArgument(right, ctx);
  const model::TextRef text = textArgument(left, ctx);
  const auto matcher = matcherOver(*pattern, text, *this, ctx);
  std::vector<ValueRef> matches;
  while (matcher->find()) matches.push_back(matchGroups(*matcher, here()));
  return model::ArrayValues::of(std::move(matches));
}

ValueRef SplitRegexFunctionValue::splitWithRegex(const platform::Regex& pattern, const model::TextRef& text,
                                                 const parser::LocationCapable& caller, EvaluationContext& ctx) {
  // The pieces are runs of the text's units, made when visited (a text held whole is not copied
  // again piece by piece).
  const std::vector<std::u16string_view> runs =
      ctx.serviceManager().patternService()->split(pattern, text->wholeUnits(), caller, ctx);
  // The runs are views into the text's units, so the array receives the text together with them.
  return model::ArrayValues::of(makeRef<model::TextRunsArraySeq>(text, runs));
}

ValueRef StringSplitRegexFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  // A statement of its own, as C++ leaves the order of arguments within one call open.
  const platform::RegexRef pattern = regexArgument(right, ctx);
  return splitWithRegex(*pattern, textArgument(left, ctx), *this, ctx);
}

ValueRef StringSplitStringFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                   EvaluationContext& ctx) const {
  const model::TextRef separator = textArgument(right, ctx);
  // Made literal, the separator "." cuts "a.b" into "a" and "b" rather than matching every unit.
  const platform::RegexRef pattern = platform::Regex::literal(separator->text());
  return splitWithRegex(*pattern, textArgument(left, ctx), *this, ctx);
}

// Copies the stretch before each match, then the answer, and the tail at the end. With "[0-9]" on
// "a1b2" and answers "X" and "Y", `copied` goes from 0 to 2 to 4 and the result is "aXbY". The
// matcher and the counters are local, so each application starts afresh.
ValueRef DoReplaceFunctionValue::doExecute(const ValueRef& replacer, EvaluationContext& ctx) const {
  const std::u16string_view text = text_->text();
  const auto matcher = matcherOver(*pattern_, text_, *this, ctx);
  const model::LocationProvider here = model::LocationProvider::from(*this);
  const model::Type& stringType = model::RuntimeTypes::get(TypeKind::String);
  FunctionValueRef function;
  std::u16string out;
  std::size_t copied = 0;
  std::int64_t index = 0;
  while (matcher->find()) {
    const auto start = static_cast<std::size_t>(matcher->start());
    // Matches come left to right without overlap, so start is never below `copied` and the
    // unsigned difference cannot wrap. An empty match right at `copied` adds nothing here.
    out.append(text.substr(copied, start - copied));
    // Resolved at the first match and kept for the later ones; still being null after the loop
    // tells that nothing matched.
    if (!function) function = callbackOf(replacer, ctx);
    const ValueRef answer = function->call(matchGroups(*matcher, here), model::NumberValue::apply(index), ctx);
    // The replacer may answer with something other than a String, so the answer is coerced before
    // its text is read.
    const ValueRef asText = stringType.coerce(answer, *answer, ctx);
    out.append(textArgument(asText, ctx)->text());
    copied = static_cast<std::size_t>(matcher->end());
    ++index;
  }
  if (!function) return textResult(text_);
  out.append(text.substr(copied));
  return model::StringValue::apply(std::move(out));
}

// Both arguments are evaluated here, once, however often the returned function is applied.
ValueRef ReplaceStringRegexFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                    EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(left, ctx);
  return makeRef<const DoReplaceFunctionValue>(text, regexArgument(right, ctx), location());
}

ValueRef ReplaceStringStringFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                     EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(left, ctx);
  const model::TextRef matcher = textArgument(right, ctx);
  // The literal pattern is built once here and shared by every application of the returned
  // function.
  return makeRef<const DoReplaceFunctionValue>(text, platform::Regex::literal(matcher->text()), location());
}

}  // namespace corvane::runtime
