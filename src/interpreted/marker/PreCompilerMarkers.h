#pragma once

// The twelve markers of the pre-compiler phase, in the phase's order of the list. NameSlotMarker.cpp
// holds the name slot marker, CallSiteMarkers.cpp the six call-site markers, ValueMarkers.cpp the
// literal, lazy-variable, do-block, materialisation and type-parameter markers.

#include "interpreted/marker/InterpreterPreCompilerMarker.h"

namespace corvane::interpreted {

// Calls: the name shown in stack traces; a `fun` calling itself from its own body.
class FunctionCallNodeMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// `var` directives annotated with cv::Core::Lazy.
class LazyVarDirectiveMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// References to a `fun` of the same unit, with the parameter counts of its declarations.
class StaticFunctionCallMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Arguments that pass the enclosing function literal's parameter of the same position on.
class ParameterReferenceFunctionCallArgumentMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Function bodies that only call `native`.
class NativeFunctionMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Arguments and operands whose type is fixed before evaluation.
class ConstantArgumentMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Literal arrays, objects, keys and key namespaces.
class LiteralValueMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// `do` blocks whose own declarations shadow nothing.
class DoBlockNodeMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Types of `as`, of type patterns and of parameters that need a fully read value.
class RequiresMaterializationMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Overload groups whose dispatch choice must not be remembered.
class OverloadedFunctionNotCacheableMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Resolved names (references, type references, namespace prefixes, annotation names), the inputs
// they use and the interceptors of annotations.
class NameSlotMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

// Type references to a type parameter of a function literal.
class TypeParameterNodeMarker final : public InterpreterPreCompilerMarker {
 public:
  void mark(parser::AstNode& node, const MarkingScope& scope) const override;
  bool mayMark(const parser::AstNode& node) const override;
};

}  // namespace corvane::interpreted
