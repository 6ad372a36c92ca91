#pragma once

#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"

namespace corvane::model {

// The depth-first, pre-order walk below an array or object content, read lazily: each element
// (for an object: each member value, wrapped with its key's attributes), then everything below
// it. The walk keeps its own stack, so nesting depth costs no native stack. Every element and
// member walked first checks the execution's CPU-time limit.
ValueIteratorRef descendantsOf(const ArraySeqRef& array, EvaluationContext& ctx);
ValueIteratorRef descendantsOf(const ObjectSeqRef& object, EvaluationContext& ctx);

}  // namespace corvane::model
