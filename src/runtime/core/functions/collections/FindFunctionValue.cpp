/*
 * Finds positions in three ways that differ in when the work is done. The array form compares one
 * item per step of its cursor, the regular expression form collects all matches before returning,
 * and the text form searches one occurrence ahead of its reader. The two lazy forms must own what
 * they need after doExecute returns, hence the captured context and the iterator's own strings.
 */
#include "runtime/core/functions/collections/FindFunctionValue.h"

#include <vector>

#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/PatternService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/values/ArrayValue.h"

namespace corvane::runtime {

ValueRef ArrayFindFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ValueIteratorRef items = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  auto positions = model::makeSteppedIterator<ValueRef>(
      items, [searched = right, materialized = false, captured = model::CapturedContext(ctx),
              position = std::int64_t{0}](const ValueRef& item) mutable -> std::optional<ValueRef> {
        EvaluationContext& context = captured.get();
        // Made re-readable once, at its first comparison, so a streamed value compares again.
        if (!materialized) {
          // The flag is set after this call, so a materialization that throws is attempted again
          // at the next comparison.
          searched = searched->materialize(context);
          materialized = true;
        }
        const bool equal = item->equals(*searched, context);
        // Counted before the result is tested, so unequal items advance it too: searching [5, 7,
        // 5] for 5 gives 0 and 2.
        const std::int64_t at = position++;
        if (!equal) return std::nullopt;
        return indexValue(at);
      });
  return model::ArrayValues::of(makeRef<model::IteratorArraySeq>(std::move(positions)), here());
}

ValueRef StringFindRegexFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                 EvaluationContext& ctx) const {
  const platform::RegexRef regex = right->evaluate(ctx).as<platform::RegexRef>();
  const Ref<model::PatternService> patterns = ctx.serviceManager().patternService();
  const model::TextRef text = left->evaluate(ctx).asText();
  const auto matcher = patterns->matcher(*regex, text->text(), *this, ctx);
  const std::int32_t groups = matcher->groupCount();
  const model::LocationProvider numbersAt = groups > 0 ? here() : model::LocationProvider();
  std::vector<ValueRef> entries;
  while (matcher->find()) {
    std::vector<ValueRef> entry;
    entry.reserve(static_cast<std::size_t>(groups) + 1);
    // Group 0 is the whole match, so the loop runs to groups inclusive: a(b) on "xab" gives [[1,
    // 2]].
    for (std::int32_t group = 0; group <= groups; ++group) entry.push_back(indexValue(matcher->start(group), numbersAt));
    entries.push_back(model::ArrayValues::of(makeRef<model::SeqArraySeq>(std::move(entry), true), here()));
  }
  return model::ArrayValues::of(makeRef<model::SeqArraySeq>(std::move(entries), true), here());
}

ValueRef StringFindStringFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  std::u16string text = left->evaluate(ctx).asText()->text();
  std::u16string textToFind = right->evaluate(ctx).asText()->text();
  auto occurrences = makeRef<StringFindIterator>(std::move(text), std::move(textToFind));
  return model::ArrayValues::of(makeRef<model::IteratorArraySeq>(std::move(occurrences)), here());
}

// The step is read from the member because the parameter has been moved from by then. An empty
// search text steps by 1, since a step of 0 would find the same position forever.
StringFindIterator::StringFindIterator(std::u16string text, std::u16string textToFind)
    : text_(std::move(text)),
      textToFind_(std::move(textToFind)),
      position_(0),
      step_(textToFind_.empty() ? 1 : static_cast<std::int64_t>(textToFind_.size())) {
  position_ = search(0);
}

std::int64_t StringFindIterator::search(std::int64_t from) const {
  // A start equal to the length is allowed. An empty search text is found there, and hasNext ends
  // the result by refusing that position: in "ab" it yields 0 and 1.
  if (from > static_cast<std::int64_t>(text_.size())) return -1;
  const std::size_t found = text_.find(textToFind_, static_cast<std::size_t>(from));
  return found == std::u16string::npos ? -1 : static_cast<std::int64_t>(found);
}

ValueRef StringFindIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  const std::int64_t found = position_;
  // Stepping over the whole occurrence prevents overlaps: "aa" in "aaaa" is found at 0, then
  // searched from 2 and found there, then searched from 4 without a hit.
  position_ = search(found + step_);
  return indexValue(found);
}

}  // namespace corvane::runtime
