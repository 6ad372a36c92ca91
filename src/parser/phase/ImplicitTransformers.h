#pragma once

// The rewrites that make explicit what the embedding declared outside the text: the output
// media type it names, the inputs it passes and the modules every unit imports. Each acts on the
// root only; the nodes it adds carry InjectedNodeAnnotation. Stateless and shared.

#include <map>
#include <string>
#include <vector>

#include "parser/ast/header/DirectiveNode.h"
#include "parser/phase/TreeWalkingPhases.h"

namespace corvane::parser {

class ImportDirective;

// Acts only when the context names an implicit output media type and the script has no output
// directive: an output directive of that type is added at the end of the header.
class ImplicitOutputTransformer final : public AstNodeTransformer {
 public:
  void transform(AstNode& node, ParsingContext& context, core::Arena& arena) const override;
  bool rootOnly() const override { return true; }
};

// One input directive (media type "internal/internal") per implicit input the script neither
// declares as an input nor as a var, ns or type (a clash is a warning at each clashing
// directive). Each goes in front of the header, so they stand in reverse order of registration.
class ImplicitInputsTransformer final : public AstNodeTransformer {
 public:
  void transform(AstNode& node, ParsingContext& context, core::Arena& arena) const override;
  bool rootOnly() const override { return true; }
  // The var, ns, type and input directives by declared name, each list in header order.
  static std::map<std::string, std::vector<DirectiveNode*>> groupVariablesByNames(const DirectiveNodes& directives);
};

// `import * from m` for each implicit import m, appended to a script's header or to a module's
// elements (a module never imports itself).
class ImplicitImportsTransformer final : public AstNodeTransformer {
 public:
  void transform(AstNode& node, ParsingContext& context, core::Arena& arena) const override;
  bool rootOnly() const override { return true; }
  static ImportDirective* createImportDirective(const std::string& module, core::Arena& arena);
};

}  // namespace corvane::parser
