#include "ts/resolvers/FunctionCallNodeResolver.h"

namespace corvane::ts {

// Stand-in until call typing is built: a call gives no type and no message.
const FunctionCallNodeResolver& FunctionCallNodeResolver::instance() {
  static const FunctionCallNodeResolver rule;
  return rule;
}

const CorvType* FunctionCallNodeResolver::doResolveReturnType(TypeNode&, CorvTypeResolutionContext&) const {
  return nullptr;
}

const CorvType* FunctionCallNodeResolver::resolveReturnType(const FunctionType&, std::span<const CorvType* const>,
                                                            std::span<const CorvType* const>, TypeNode&,
                                                            CorvTypeResolutionContext&) {
  return nullptr;
}

}  // namespace corvane::ts
