#pragma once

#include <optional>

#include "ts/Types.h"

namespace corvane::parser {
class MessageCollector;
}

namespace corvane::ts {

class CorvTypeResolutionContext;

// The relations' way into the per-call inference of an untyped function (defined with the type
// graph, ts/graph/FunctionTypeHelper.cpp): the return type of the dynamic return's function for the
// argument types (expected return type: null when none), absent when the inference gives none or
// no run of the context is under way.
std::optional<const CorvType*> inferUntypedFunctionReturn(const CorvTypeResolutionContext& context,
                                                          const Types& argumentTypes,
                                                          const CorvType* expectedReturnType,
                                                          const DynamicReturnType& dynamicReturn, bool inferenceFlag,
                                                          parser::MessageCollector& collector);

}  // namespace corvane::ts
