#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scope/Reference.h"
#include "ts/Types.h"

namespace corvane::parser {
class AstNode;
}
namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::ts {

class TypeNode;
class CorvTypeResolutionContext;
class CorvTypeReferenceResolver;
class ReferenceResolver;
class RetyperResolver;

// A type rule: what a node's type is, from its syntax node and the types on its incoming edges.
// Rules live in the graph's arena; stateless ones are shared by every node of their kind.
class CorvTypeResolver {
 public:
  static constexpr std::string_view kUndefinedPrefix = "_Undefined";

  virtual ~CorvTypeResolver() = default;
  // The rule's own computation; null when it cannot give a type yet.
  virtual const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const = 0;
  // What the node calls: the rule's result with the taint arriving at the node (a copy receives it).
  const CorvType* resolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const;
  virtual bool supportsPartialResolution() const { return false; }
  virtual bool isLiteral() const { return false; }
  // Whether a result made during its resolution (in the compilation's arena, after the resolution
  // began) is a type made for that resolution alone that nothing else holds: the node then locates
  // it in place instead of locating a copy. Any other result is copied.
  virtual bool makesOwnResult() const { return false; }
  virtual bool equals(const CorvTypeResolver& other) const { return this == &other; }
  virtual std::string toString() const = 0;
  // The rule as a retyper (the graph's printer names its reference), or null.
  virtual const RetyperResolver* asRetyper() const noexcept { return nullptr; }

  // The rule of a new node of the syntax node (the selection table).
  static const CorvTypeResolver* apply(parser::AstNode& node, CorvTypeReferenceResolver& typeResolver,
                                       const scope::ScopesNavigator& scopes, const ReferenceResolver& references,
                                       TypeArena& arena);
};

// The one instance of a stateless rule, shared by every node of its kind; never destroyed.
template <class T>
const T& sharedRule() {
  static const T* instance = new T();
  return *instance;
}

// Always the one type it holds, whatever the edges carry; its node counts as ready.
class LiteralTypeResolver final : public CorvTypeResolver {
 public:
  explicit LiteralTypeResolver(const CorvType* fixedType) : fixedType_(fixedType) {}
  const CorvType* fixedType() const noexcept { return fixedType_; }
  const CorvType* doResolveReturnType(TypeNode&, CorvTypeResolutionContext&) const override { return fixedType_; }
  bool isLiteral() const override { return true; }
  bool equals(const CorvTypeResolver& other) const override;
  std::string toString() const override { return "LiteralTypeResolver(" + fixedType_->toString() + ")"; }

 private:
  const CorvType* fixedType_;
};

// A written type (a parameter's or a function's result), converted on the node's first resolution:
// a graph resolved on demand converts only the types a request reaches. A parameter's type carries
// the function's crypto-sink mark, as the builder's conversion gives it. Its node counts as ready.
class DeferredLiteralTypeResolver final : public CorvTypeResolver {
 public:
  DeferredLiteralTypeResolver(const parser::CorvTypeNode& written, CorvTypeReferenceResolver& types,
                              const parser::AstNode* parameter, const parser::AstNode* function)
      : written_(written), types_(types), parameter_(parameter), function_(function) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool isLiteral() const override { return true; }
  bool equals(const CorvTypeResolver& other) const override;
  std::string toString() const override { return "DeferredLiteralTypeResolver"; }

 private:
  const parser::CorvTypeNode& written_;
  CorvTypeReferenceResolver& types_;
  const parser::AstNode* parameter_;
  const parser::AstNode* function_;
  mutable const CorvType* made_ = nullptr;
};

// The type of the single incoming edge; another number of edges is a malformed graph.
class PassThroughTypeResolver final : public CorvTypeResolver {
 public:
  static const PassThroughTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "PassThroughTypeResolver"; }
};

// The same with a declaration's documentation attached (to a copy: the edge's type is upstream's).
class PassThroughWithDocs final : public CorvTypeResolver {
 public:
  explicit PassThroughWithDocs(std::optional<std::string> documentation) : documentation_(std::move(documentation)) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool equals(const CorvTypeResolver& other) const override;
  std::string toString() const override { return "PassThroughWithDocs"; }

 private:
  std::optional<std::string> documentation_;
};

// Never a type.
class UnknownTypeResolver final : public CorvTypeResolver {
 public:
  static const UnknownTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode&, CorvTypeResolutionContext&) const override { return nullptr; }
  std::string toString() const override { return "UnknownTypeResolver"; }
};

// Literal rules that read their syntax node: numbers and strings by their text, URIs.
class NumberTypeResolver final : public CorvTypeResolver {
 public:
  static const NumberTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NumberTypeResolver"; }
  bool makesOwnResult() const override { return true; }
};
class StringTypeResolver final : public CorvTypeResolver {
 public:
  static const StringTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "StringTypeResolver"; }
  bool makesOwnResult() const override { return true; }
};
class UriTypeResolver final : public CorvTypeResolver {
 public:
  static const UriTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "UriTypeResolver"; }
  bool makesOwnResult() const override { return true; }
};
// One part: its type; otherwise String.
class StringInterpolationTypeResolver final : public CorvTypeResolver {
 public:
  static const StringInterpolationTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "StringInterpolationTypeResolver"; }
};
// A schema property: the pair of its two edges' types.
class SchemePropertyResolver final : public CorvTypeResolver {
 public:
  static const SchemePropertyResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "SchemePropertyResolver"; }
};
// A type expression: the Type of the type it denotes.
class TypeNodeTypeResolver final : public CorvTypeResolver {
 public:
  explicit TypeNodeTypeResolver(CorvTypeReferenceResolver& referenceResolver) : referenceResolver_(referenceResolver) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "TypeNodeTypeResolver"; }

 private:
  CorvTypeReferenceResolver& referenceResolver_;
};
// A syntax-error placeholder: Nothing.
class ErrorAstNodeResolver final : public CorvTypeResolver {
 public:
  static const ErrorAstNodeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "ErrorAstNodeResolver"; }
};
// A namespace directive: the namespace of its prefix and the URI on its first edge.
class CorvNamespaceTypeDirectiveResolver final : public CorvTypeResolver {
 public:
  explicit CorvNamespaceTypeDirectiveResolver(const parser::NameIdentifier* prefix) : prefix_(prefix) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "CorvNamespaceTypeDirectiveResolver"; }

 private:
  const parser::NameIdentifier* prefix_;
};

// The type of a variable inside a guarded branch: its declaration's type ("original_type") narrowed
// by the facts of the condition ("branch_constraint"), the positive ones in the branch taken when
// the condition holds (`branch` true), the negative ones in the other.
class RetyperResolver final : public CorvTypeResolver {
 public:
  RetyperResolver(scope::Reference reference, bool branch) : reference_(std::move(reference)), branch_(branch) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  const scope::Reference& reference() const noexcept { return reference_; }
  bool branch() const noexcept { return branch_; }
  std::string toString() const override { return "RetyperResolver"; }
  const RetyperResolver* asRetyper() const noexcept override { return this; }

 private:
  scope::Reference reference_;
  bool branch_;
};

}  // namespace corvane::ts
