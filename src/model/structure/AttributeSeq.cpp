#include "model/structure/AttributeSeq.h"

#include "model/CapturedContext.h"
#include "model/values/KeyValue.h"

namespace corvane::model {

PairIteratorRef AttributeSeq::toIterator(EvaluationContext& ctx) {
  PairIteratorRef source = attributes_->toIterator(ctx);
  return makeFunctionIterator<KeyValuePair>([source, context = CapturedContext(ctx)]() -> std::optional<KeyValuePair> {
    if (!source->hasNext()) return std::nullopt;
    const KeyValuePair pair = source->next();
    std::u16string name = u"@" + nameOf(*pair.key(), context.get()).name();
    return KeyValuePair(makeRef<const MaterializedKeyValue>(QualifiedName(std::move(name))), pair.value());
  });
}

}  // namespace corvane::model
