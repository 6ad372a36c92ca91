#pragma once

// The materialisation marks of the scope stage. MaterializeVariableMarkerPhase decides for every
// declared variable whether its value is read more than once on some path of execution (the arms
// of if/unless and the cases of a match are alternatives) or from inside a nested function, and
// marks its declaring name with the decision and the located reasons. MaterializeTypeMarkerPhase
// marks every place where a value meets a written type (as, is, type patterns, parameter types,
// type directives) with whether that type holds an object type with declared properties.
// Marking phases never fail and report nothing; a mark is added only where the node has none of
// its class where the rules say so, and readers take the first.

#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::parser {

class NameIdentifier;

class MaterializeVariableMarkerPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;

  // Whether the declared name is read twice on one path, or once inside a function nested in
  // scopeNode; the reason goes to the collector as an error.
  static bool variableNeedsMaterialization(NameIdentifier& name, AstNode& scopeNode,
                                           const scope::ScopesNavigator& scopes, MessageCollector& collector);
  // The same, the reason (at most one) appended to the list.
  static bool variableNeedsMaterialization(NameIdentifier& name, AstNode& scopeNode,
                                           const scope::ScopesNavigator& scopes, std::vector<MessageEntry>& reasons);
};

class MaterializeTypeMarkerPhase final : public FullCompileOnlyPhase<ScopeGraphResult> {
 public:
  void run(const ScopeGraphResult& input, ParsingContext& context) const override;

  // Whether a value tested against or converted to this type must be read fully: the static type
  // holds an object type that declares a property outside arrays (references followed; a reference
  // met again on its own path counts). Anything that is no type expression: true.
  static bool typeNeedsMaterialize(const AstNode& node, const scope::ScopesNavigator& scopes);
};

}  // namespace corvane::parser
