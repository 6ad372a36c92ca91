/*
 * Layers a local schema over a parent that is obtained on first need. Single settings and named
 * values are asked of the local schema first, and the parent is fetched only when that has no
 * answer. The property list needs both schemas, so it is merged and then kept.
 */
#include "model/structure/CompositeSchema.h"

#include <unordered_set>

#include "model/values/Value.h"

namespace corvane::model {

SchemaRef CompositeSchema::parentSchema() const {
  return parent_.get(lock_, [this] {
    SchemaRef parent = provider_();
    // Dropped after it has answered, which frees what it captured; if it throws, it stays in
    // place.
    provider_ = nullptr;
    return parent;
  });
}

template <class T>
std::optional<T> CompositeSchema::localFirst(std::optional<T> (Schema::*accessor)(EvaluationContext&) const,
                                             EvaluationContext& ctx) const {
  // A set value ends the search even when it is false: a local cdata of false hides a parent's
  // true.
  if (std::optional<T> local = ((*local_).*accessor)(ctx)) return local;
  const SchemaRef parent = parentSchema();
  return parent ? ((*parent).*accessor)(ctx) : std::nullopt;
}

ValueRef CompositeSchema::valueOf(std::u16string_view name, EvaluationContext& ctx) const {
  if (ValueRef local = local_->valueOf(name, ctx)) return local;
  const SchemaRef parent = parentSchema();
  return parent ? parent->valueOf(name, ctx) : nullptr;
}

std::optional<bool> CompositeSchema::cdata(EvaluationContext& ctx) const { return localFirst(&Schema::cdata, ctx); }
std::optional<std::u16string> CompositeSchema::encoding(EvaluationContext& ctx) const {
  return localFirst(&Schema::encoding, ctx);
}
std::optional<std::u16string> CompositeSchema::format(EvaluationContext& ctx) const {
  return localFirst(&Schema::format, ctx);
}
std::optional<std::u16string> CompositeSchema::locale(EvaluationContext& ctx) const {
  return localFirst(&Schema::locale, ctx);
}
std::optional<std::u16string> CompositeSchema::mode(EvaluationContext& ctx) const {
  return localFirst(&Schema::mode, ctx);
}
std::optional<std::u16string> CompositeSchema::nsPrefix(EvaluationContext& ctx) const {
  return localFirst(&Schema::nsPrefix, ctx);
}
std::optional<std::u16string> CompositeSchema::nsUri(EvaluationContext& ctx) const {
  return localFirst(&Schema::nsUri, ctx);
}
std::optional<std::u16string> CompositeSchema::roundMode(EvaluationContext& ctx) const {
  return localFirst(&Schema::roundMode, ctx);
}
std::optional<std::u16string> CompositeSchema::unit(EvaluationContext& ctx) const {
  return localFirst(&Schema::unit, ctx);
}

const std::vector<SchemaProperty>& CompositeSchema::properties(EvaluationContext& ctx) const {
  // The list is there already, so the lambda only completes the call and its empty list is not
  // used.
  if (merged_.isComputed()) return merged_.get([] { return std::vector<SchemaProperty>(); });
  // Computed outside the lock (the parent may be a composite being merged by another thread);
  // equal lists come out of every computation, the first published one is kept.
  const SchemaRef parent = parentSchema();
  std::vector<SchemaProperty> merged;
  std::unordered_set<std::u16string> seen;
  auto keep = [&](const std::vector<SchemaProperty>& properties) {
    for (const SchemaProperty& property : properties) {
      if (seen.insert(property.nameText(ctx)).second) merged.push_back(property);
    }
  };
  // Local goes first so that its properties win and lead the order: local a, b and parent b, c
  // give a, b, c with the local b. A name repeated within one list keeps its first entry.
  keep(local_->properties(ctx));
  if (parent) keep(parent->properties(ctx));
  // When another thread has published first, this list is discarded and the caller gets the kept
  // one.
  return merged_.get([&merged] { return std::move(merged); });
}

}  // namespace corvane::model
