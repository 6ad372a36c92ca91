// Stand-ins of the selector rules until they are built: each gives no result.
#include "ts/CustomTypeResolver.h"
#include "ts/resolvers/SelectorTypeRules.h"

namespace corvane::ts {
namespace {

// Applies to whatever parameters it is asked about and reads none of its arguments, so it needs no
// state and one object can serve all the accessors below.
class PendingSelectorRule final : public CustomTypeResolver {
 public:
  bool appliesTo(std::span<const FunctionTypeParameter>, CorvTypeResolutionContext&) const override { return true; }
  const CorvType* resolve(std::span<const CorvType* const>, CorvTypeResolutionContext&, TypeNode&,
                          const CorvType*) const override {
    return nullptr;
  }
};

const CustomTypeResolver& pending() {
  // Built on the first call, which the language makes safe between threads, and then kept, so
  // signatures can hold its address.
  static const PendingSelectorRule rule;
  return rule;
}

}  // namespace

// The ten accessors return one and the same object, so a rule's address does not tell which
// selector it belongs to. A program may define each accessor once only: a file that defines one of
// them needs its line here removed.
const CustomTypeResolver& valueSelectorCustomTypeResolver() { return pending(); }
const CustomTypeResolver& multiValueSelectorCustomTypeResolver() { return pending(); }
const CustomTypeResolver& attributeSelectorCustomTypeResolver() { return pending(); }
const CustomTypeResolver& multiAttributeSelectorCustomTypeResolver() { return pending(); }
const CustomTypeResolver& allAttributesSelectorCustomTypeResolver() { return pending(); }
const CustomTypeResolver& descendantsSelectorTypeResolver() { return pending(); }
const CustomTypeResolver& objectKeyValueSelectorTypeResolver() { return pending(); }
const CustomTypeResolver& objectKeyValuePairIndexSelector() { return pending(); }
const CustomTypeResolver& objectIndexSelectorCustomTypeResolver() { return pending(); }
const CustomTypeResolver& zonedInstantValueSelectorTypeResolver() { return pending(); }

}  // namespace corvane::ts
