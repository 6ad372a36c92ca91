#pragma once

// Static types of type directives: a script compiled to its scope graph, a resolver over it, and
// the declared type of each `type` directive converted through that resolver.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "parser/ast/CommentNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "support/ScopeEngine.h"
#include "ts/ReferenceTypes.h"
#include "ts/ScopeGraphTypeReferenceResolver.h"
#include "ts/Types.h"

namespace corvane::ts::testing {

struct TypeScript {
  scope::testing::ScopeEngine engine;
  parser::ScopeGraphResult scoped;
  std::unique_ptr<ScopeGraphTypeReferenceResolver> resolver;

  explicit TypeScript(const std::string& header)
      : scoped(engine.script("%cv 2.0\n" + header + "\n---\nnull")),
        resolver(std::make_unique<ScopeGraphTypeReferenceResolver>(*scoped.scope())) {}

  parser::TypeDirective* directive(const std::string& name) {
    auto found = scope::testing::named<parser::TypeDirective>(scoped.astNode(), name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? nullptr : found.front();
  }

  // The declared type of `type name = ...`, as every reference to it sees it (before its copy).
  const CorvType& declared(const std::string& name) {
    auto* type = directive(name);
    std::optional<std::string> documentation;
    if (const auto* doc = type->corvDoc()) documentation = std::string(doc->literalValue());
    return *resolver->resolveType(*type->typeExpression(), name, documentation);
  }

  // The type a reference to the declared type resolves to: follows the declared type when it is
  // itself a reference.
  const CorvType& resolved(const std::string& name) {
    const CorvType& type = declared(name);
    if (const auto* reference = dynamic_cast<const ReferenceType*>(&type)) return *reference->resolveType();
    return type;
  }
};

// A reference's holder answering one fixed type.
class FixedTypeRef final : public TypeRef {
 public:
  explicit FixedTypeRef(const CorvType* type) : type_(type) {}
  const CorvType* ref() const override { return type_; }

 private:
  const CorvType* type_;
};

}  // namespace corvane::ts::testing
