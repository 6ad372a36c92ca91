#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::parser {
class UpdateNode;
class NamespaceNode;
}  // namespace corvane::parser

namespace corvane::ts {

class CustomTypeResolver;
class TypeUpdater;

// The type of `target update { cases }`: the target's type with every part a case's path reaches
// rebuilt from the case's new value (its function, typed as a call with the reached type and
// Number). The cases' paths merge into an updater tree, built afresh on every run.
class UpdateNodeResolver final : public CorvTypeResolver {
 public:
  explicit UpdateNodeResolver(const parser::UpdateNode& update) : update_(update) {}

  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool equals(const CorvTypeResolver& other) const override;
  std::string toString() const override { return "UpdateNodeResolver"; }

  // Adds one case's path (from `step`) below `parent`; a step the tree cannot name ends it.
  void buildTree(const parser::AstNode& step, std::int32_t caseIndex, TypeUpdater& parent, const TypeNode& node,
                 bool conditional, bool forceCreate) const;
  // The literal URI the prefix's namespace edge carries; none otherwise.
  std::optional<std::string> resolveNamespaceUri(const TypeNode& node, const parser::NamespaceNode* ns) const;
  // The type of case `caseIndex`'s new value where its path reached `value` (Null for a part
  // being created); null leaves the part's type.
  const CorvType* resolveUpdateReturnType(const std::string& caseIndex, const CorvType& value, TypeNode& node,
                                          CorvTypeResolutionContext& context) const;

 private:
  const parser::UpdateNode& update_;
};

// A field, multi-field or attribute step of an update path: the selection it stands for, by the
// selector's result-type rule.
class FieldBasedUpdateSelectorResolver final : public CorvTypeResolver {
 public:
  explicit FieldBasedUpdateSelectorResolver(const CustomTypeResolver& rule) : rule_(rule) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool equals(const CorvTypeResolver& other) const override;
  std::string toString() const override { return "FieldBasedUpdateSelectorResolver"; }

 private:
  const CustomTypeResolver& rule_;
};

// An array index step of an update path: a call of the built-in index selector with the value and
// the index.
class ArrayIndexUpdateSelectorResolver final : public CorvTypeResolver {
 public:
  static const ArrayIndexUpdateSelectorResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "ArrayIndexUpdateSelectorResolver"; }
};

}  // namespace corvane::ts
