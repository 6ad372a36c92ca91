#pragma once

// The engine's lint rules. Each tests the shape of the one node it is given (exact classes,
// literal texts) and, on a match, warns at that node; names are resolved only for candidates.
// Stateless singletons, in the order the provider lists them.

#include "lint/LintRules.h"

namespace corvane::lint {

// `typeOf(x) ~= "String"`, `(typeOf(x) as String) == "String"`, `typeOf(x) == t`, with the core
// `typeOf`: compare with `is`.
class TypeOfInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `if (x == null) d else x`, `if (x is Null) d else x`, `if (x != null) x else d`: `x default d`.
class IfNotNullInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `sizeOf(x) == 0` (or `~=`) and `sizeOf(x) > 0`, with the core `sizeOf`: use isEmpty.
class SizeOfEqualsZeroInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// Every `using` expression: a do block says the same.
class ReplaceUsingWithDoInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `default` after a literal: the fallback is always or never taken.
class UnnecessaryDefaultInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `x == true`, `x != false` (unnecessary) and `x == false`, `x != true` (a negation).
class EqualsBooleanInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `if (c) true else false` and `if (c) false else true`.
class UnnecessaryIfBlockInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `not not x`.
class UnnecessaryDoubleNegationInspector final : public ScopeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::ScopeGraphResult& data, parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// `items reduce ((item, acc) -> acc ++ item)` over an array of objects, with the core `reduce`
// and `++`: a dynamic-elements object says the same. A type inspector (the array's inferred type).
class ReduceConcatObjectsInspector final : public TypeCodeInspector {
 public:
  void inspect(parser::AstNode& node, const parser::TypeCheckingResult& data,
               parser::ParsingContext& context) const override;
  bool mayInspect(const parser::AstNode& node) const override;
};

// The built-in inspectors above: the scope inspectors in the order listed, then the type inspector.
class BuiltInCodeInspectorProvider final : public CodeInspectorProvider {
 public:
  ScopeInspectors scopeInspectors() const override;
  TypeInspectors typeInspectors() const override;
};

}  // namespace corvane::lint
