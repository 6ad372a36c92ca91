#include "runtime/core/operator/selectors/DescendantsSelectorOperator.h"

#include "model/structure/ObjectSeq.h"

namespace corvane::runtime {

Selection DescendantsOperatorBase::select(const ValueRef& rhs, EvaluationContext& ctx) const {
  // The receiver is read twice with includeThis (as the first item and for the walk).
  const ValueRef receiver = includeThis_ ? rhs->materialize(ctx) : rhs;
  const model::Content content = receiver->evaluate(ctx);
  model::ArraySeqRef below = content.is<model::ArraySeqRef>() ? content.as<model::ArraySeqRef>()->descendants(ctx)
                                                              : content.as<model::ObjectSeqRef>()->descendants(ctx);
  if (includeThis_) below = model::ArraySeqs::of({receiver})->concat(below, ctx);
  return ValueRef(makeRef<const model::DefaultArrayValue>(std::move(below), selection::at(*this)));
}

}  // namespace corvane::runtime
