/*
 * Presents attributes as object members by wrapping the attributes' own cursor in one that renames
 * pairs step by step.
 */
#include "model/structure/AttributeSeq.h"

#include "model/CapturedContext.h"
#include "model/values/KeyValue.h"

namespace corvane::model {

PairIteratorRef AttributeSeq::toIterator(EvaluationContext& ctx) {
  return makeSteppedIterator<KeyValuePair>(
      attributes_->toIterator(ctx), [context = CapturedContext(ctx)](const KeyValuePair& pair) -> std::optional<KeyValuePair> {
        // The key is named through the captured context, because pairs are converted after
        // toIterator has returned.
        std::u16string name = u"@" + nameOf(*pair.key(), context.get()).name();
        return KeyValuePair(makeRef<const MaterializedKeyValue>(QualifiedName(std::move(name))), pair.value());
      });
}

}  // namespace corvane::model
