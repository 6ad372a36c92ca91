#pragma once

// The declarations common-subexpression reduction makes in one collected scope (a document, a do
// block, a function body): lazy variables for factored chains and namespace prefixes for rebuilt
// keys. It records while the scope is reduced and changes the scope's header only in
// createDeclarations. Used by one thread; only the name counter is shared.

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/Arena.h"
#include "parser/location/CorvLocation.h"

namespace corvane::scope {
class VariableScope;
}

namespace corvane::parser {

class AstNode;
class DirectiveNode;
class HeaderNode;
class NamespaceDirective;
class VarDirective;

class SubexpressionDeclarationCollector final {
 public:
  SubexpressionDeclarationCollector(std::atomic<int>& nameCounter, scope::VariableScope& scope, core::Arena& arena)
      : nameCounter_(nameCounter), scope_(scope), arena_(arena) {}

  // A new lazy variable of the expression, to follow `after` (none: the front of the header); it
  // and its name stand at `location`.
  VarDirective* addDeclaration(AstNode* expression, DirectiveNode* after, const CorvLocationRef& location);
  // The prefix of the URI: one an enclosing `ns` directive declares (innermost first), else a new one.
  std::string nsPrefix(const std::string& uri);
  std::string declareNamespace(const std::string& uri);
  bool hasDeclaration() const noexcept { return !insertions_.empty(); }
  // Inserts the variables (each behind its anchor, else at the front) and then the new prefixes at
  // the front; nothing when no variable was declared. Answers hasDeclaration.
  bool createDeclarations(HeaderNode& header);

 private:
  struct InsertAfter {
    VarDirective* declaration;
    DirectiveNode* after;
  };
  std::string nextName(const char* prefix) { return prefix + std::to_string(++nameCounter_); }

  std::atomic<int>& nameCounter_;
  scope::VariableScope& scope_;
  core::Arena& arena_;
  std::map<std::string, std::string> namespacePrefixes_;
  std::vector<NamespaceDirective*> namespaceDirectives_;
  std::vector<InsertAfter> insertions_;
};

}  // namespace corvane::parser
