/*
 * Answers whether an array holds a value or a text holds a substring or a regular expression
 * match. Each overload evaluates its operands itself, and that order decides which operand's
 * failure is seen first.
 */
#include "runtime/core/functions/collections/ContainsFunctionValue.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/PatternService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/CharSequence.h"
#include "model/values/BooleanValue.h"

namespace corvane::runtime {

ValueRef ArrayContainsFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // Done once up front, because the same value is compared with item after item.
  const ValueRef searched = right->materialize(ctx);
  const model::ValueIteratorRef items = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  bool found = false;
  while (!found && items->hasNext()) found = items->next()->equals(*searched, ctx);
  return model::BooleanValue::apply(found);
}

ValueRef StringStringContainsFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                      EvaluationContext& ctx) const {
  const model::TextRef text = left->evaluate(ctx).asText();
  const model::TextRef searched = right->evaluate(ctx).asText();
  // find returns the first position, so a match at the start gives 0, and only npos means absent:
  // "ca" in "abcabc" gives 2.
  return model::BooleanValue::apply(text->text().find(searched->text()) != std::u16string::npos);
}

ValueRef StringRegexContainsFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                     EvaluationContext& ctx) const {
  const platform::RegexRef regex = right->evaluate(ctx).as<platform::RegexRef>();
  const Ref<model::PatternService> patterns = ctx.serviceManager().patternService();
  const model::TextRef text = left->evaluate(ctx).asText();
  // regex and text are locals declared before the matcher, so both outlive it while find() runs.
  const auto matcher = patterns->matcher(*regex, text->text(), *this, ctx);
  return model::BooleanValue::apply(matcher->find());
}

}  // namespace corvane::runtime
