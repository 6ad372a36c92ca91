#pragma once

#include "ts/CustomTypeResolver.h"

namespace corvane::ts {

// The result of `not e`: a Boolean with e's literal negated and e's narrowing facts exchanged (what
// e proves when true, `not e` proves when false). No result unless the one argument is a Boolean.
class NotTypeResolver final : public CustomTypeResolver {
 public:
  static const NotTypeResolver& instance();

  bool appliesTo(std::span<const FunctionTypeParameter> parameters, CorvTypeResolutionContext& context) const override;
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const override;
};

}  // namespace corvane::ts
