#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "model/structure/Schema.h"

namespace corvane::model {

// A local schema layered over a parent schema that is provided on first need: where both define
// a name, the local property wins. Shared between threads: the parent is resolved once (a
// failing provider stays in place for the next try) and the merged property list is computed
// once; both are published under the composite's lock.
class CompositeSchema final : public Schema {
 public:
  using ParentProvider = std::function<SchemaRef()>;

  CompositeSchema(SchemaRef local, ParentProvider parent) : local_(std::move(local)), provider_(std::move(parent)) {}

  // The local value, else the parent's; the parent is resolved only when the local schema has
  // no such property.
  ValueRef valueOf(std::u16string_view name, EvaluationContext& ctx) const override;
  // The typed accessors: the local answer, else the parent's; a local failure is not retried
  // on the parent. base uses the default body over valueOf.
  std::optional<bool> cdata(EvaluationContext& ctx) const override;
  std::optional<std::u16string> encoding(EvaluationContext& ctx) const override;
  std::optional<std::u16string> format(EvaluationContext& ctx) const override;
  std::optional<std::u16string> locale(EvaluationContext& ctx) const override;
  std::optional<std::u16string> mode(EvaluationContext& ctx) const override;
  std::optional<std::u16string> nsPrefix(EvaluationContext& ctx) const override;
  std::optional<std::u16string> nsUri(EvaluationContext& ctx) const override;
  std::optional<std::u16string> roundMode(EvaluationContext& ctx) const override;
  std::optional<std::u16string> unit(EvaluationContext& ctx) const override;
  // The local properties then the parent's, the first of each name kept; computed once.
  const std::vector<SchemaProperty>& properties(EvaluationContext& ctx) const override;
  bool materialized() const override { return false; }
  bool eagerMaterialized() const override { return false; }

  const SchemaRef& localSchema() const noexcept { return local_; }
  SchemaRef parentSchema() const;

 private:
  template <class T>
  std::optional<T> localFirst(std::optional<T> (Schema::*accessor)(EvaluationContext&) const,
                              EvaluationContext& ctx) const;

  SchemaRef local_;
  mutable std::mutex lock_;
  mutable ParentProvider provider_;
  mutable core::OnceValue<SchemaRef> parent_;
  mutable core::OnceValue<std::vector<SchemaProperty>> merged_;
};

}  // namespace corvane::model
