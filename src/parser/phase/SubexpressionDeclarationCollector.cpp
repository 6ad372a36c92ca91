/*
 * Gathers new variable and namespace directives for one scope and writes them into its header in a
 * single step. Recording only appends to lists, so the header's directives stay as they are until
 * createDeclarations copies, extends and replaces them. Variables and generated prefixes draw on
 * the same counter: after 4, a variable becomes __fakeVariable5 and a prefix made next __ns6.
 */
#include "parser/phase/SubexpressionDeclarationCollector.h"

#include <algorithm>
#include <set>

#include "core/Casting.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

VarDirective* SubexpressionDeclarationCollector::addDeclaration(AstNode* expression, DirectiveNode* after,
                                                                const CorvLocationRef& location) {
  auto* name = arena_.make<NameIdentifier>(nextName("__fakeVariable"));
  name->_location(location);
  auto* lazy = arena_.make<AnnotationNode>(arena_.make<NameIdentifier>("cv::Core::Lazy"),
                                           arena_.make<AnnotationArgumentsNode>(std::vector<AnnotationArgumentNode*>{}));
  VarDirective* directive = VarDirective::make(arena_, name, expression, nullptr, {lazy});
  directive->_location(location);
  AstNodeHelper::markInjectedNode(directive, arena_);
  AstNodeHelper::markInjectedNode(name, arena_);
  insertions_.push_back({directive, after});
  return directive;
}

// Each URI is resolved once and remembered, so later requests get the same prefix without another
// walk or a second directive.
std::string SubexpressionDeclarationCollector::nsPrefix(const std::string& uri) {
  if (auto it = namespacePrefixes_.find(uri); it != namespacePrefixes_.end()) return it->second;
  // A prefix an inner scope declares again (for another URI) does not name this one here.
  std::string prefix;
  // Holds prefixes declared in scopes further in. If an inner scope binds p to B and an outer one
  // binds p to A, a request for A must pass over p, which would mean B here.
  std::set<std::string> innerPrefixes;
  for (scope::VariableScope* scope = &scope_; scope && prefix.empty(); scope = scope->parentScope()) {
    auto* holder = core::dynCast<DirectivesCapableNode>(scope->astNode());
    if (!holder) continue;
    std::vector<std::string> declaredHere;
    for (AstNode* d : holder->directives()) {
      auto* ns = core::dynCast<NamespaceDirective>(d);
      if (!ns) continue;
      declaredHere.push_back(ns->prefix()->name());
      if (ns->uri()->literalValue() == uri && !innerPrefixes.count(ns->prefix()->name())) {
        prefix = ns->prefix()->name();
        break;
      }
    }
    innerPrefixes.insert(declaredHere.begin(), declaredHere.end());
  }
  if (prefix.empty()) prefix = declareNamespace(uri);
  namespacePrefixes_.emplace(uri, prefix);
  return prefix;
}

std::string SubexpressionDeclarationCollector::declareNamespace(const std::string& uri) {
  std::string prefix = nextName("__ns");
  auto* directive = arena_.make<NamespaceDirective>(arena_.make<NameIdentifier>(prefix), arena_.make<UriNode>(uri),
                                                    AnnotationNodes{}, ScopeNode::publicScope(arena_));
  AstNodeHelper::markInjectedNode(directive, arena_);
  namespaceDirectives_.push_back(directive);
  return prefix;
}

// Call once, after all recording: the lists are not emptied, so a second call would insert the
// same directives again.
bool SubexpressionDeclarationCollector::createDeclarations(HeaderNode& header) {
  if (insertions_.empty()) return false;
  DirectiveNodes directives = header.directives();
  auto insert = [&](DirectiveNode* directive, const DirectiveNode* after) {
    auto at = directives.begin();
    if (after) {
      auto same = std::find(directives.begin(), directives.end(), after);
      // The anchor is sought by identity first, then by equality; with neither found, the
      // directive goes to the front.
      if (same == directives.end())
        same = std::find_if(directives.begin(), directives.end(), [&](DirectiveNode* d) { return d->equals(*after); });
      if (same != directives.end()) at = same + 1;
    }
    directives.insert(at, directive);
  };
  // Variables go in as recorded, so an anchor may be a variable added earlier. Two sharing anchor
  // A end up as A, second, first.
  for (const InsertAfter& insertion : insertions_) insert(insertion.declaration, insertion.after);
  // Running after the variables puts the prefixes ahead of those inserted at the front.
  for (NamespaceDirective* ns : namespaceDirectives_) insert(ns, nullptr);
  header.directives(std::move(directives));
  return true;
}

}  // namespace corvane::parser
