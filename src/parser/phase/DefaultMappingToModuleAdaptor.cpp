/*
 * Parses the resource with the script parser's canonical chain and maps the value to a module tree
 * by wrapping the script's own nodes in new ones. Both function builders walk the header through
 * assignmentsOf and nest the outcome with bound, so each function has its own assignment nodes
 * around the same variable and value nodes. New nodes go into the arena of the parse result, and
 * the returned ParsingResult carries that arena, since the module points at old and new nodes
 * alike.
 */
#include "parser/phase/DefaultMappingToModuleAdaptor.h"

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/CompilationChains.h"

namespace corvane::parser {
namespace {

// The declared parameter and the references to it must spell the same name, so both take it from
// here.
constexpr std::string_view kContext = "context";

// Makes the adaptor's nodes, each at the script's place and marked as injected.
class AdaptedNodes {
 public:
  AdaptedNodes(core::Arena& arena, const DocumentNode& document) : arena_(arena), place_(document.location()) {}

  // The arena owns the node, so callers keep a plain pointer. In nested calls the arguments are
  // made first, so children are already placed and marked when their parent is built.
  template <class T, class... Args>
  T* make(Args&&... args) {
    T* node = arena_.make<T>(std::forward<Args>(args)...);
    node->_location(place_);
    AstNodeHelper::markInjectedNode(node, arena_);
    return node;
  }
  // Each call makes a new name node, so a parameter and the references to it never share one.
  NameIdentifier* name(std::string_view text) { return make<NameIdentifier>(text); }
  VariableReferenceNode* reference(std::string_view text) { return make<VariableReferenceNode>(name(text)); }
  FunctionParameters* contextParameter() {
    return make<FunctionParameters>(std::vector<FunctionParameter*>{make<FunctionParameter>(name(kContext))});
  }
  KeyNode* key(const std::string& text) { return make<KeyNode>(make<StringNode>(text)); }
  core::Arena& arena() { return arena_; }

 private:
  core::Arena& arena_;
  CorvLocationRef place_;
};

// The inputs bound from the fields of `context`, then the variables and functions, header order.
struct Assignments {
  // Kept apart from the declarations so that bound can put them in the outer using. With a header
  // of variable a = b followed by input b, inputs holds b and declarations holds a, and a's value
  // still stands inside the scope that binds b.
  std::vector<UsingVariableAssignment*> inputs;
  std::vector<UsingVariableAssignment*> declarations;
};

Assignments assignmentsOf(const DocumentNode& document, AdaptedNodes& nodes) {
  Assignments out;
  for (DirectiveNode* d : document.header()->directives()) {
    if (auto* input = core::dynCast<InputDirective>(d)) {
      // An input named payload is bound to the null-safe selection of "payload" on context. The
      // field is a new string node made from the name's text, while the assignment reuses the
      // script's own identifier.
      auto* field = nodes.make<NameNode>(nodes.make<StringNode>(input->variable()->name()));
      auto* selection = nodes.make<BinaryOpNode>(grammar::ValueSelectorOpId, nodes.reference(kContext), field);
      out.inputs.push_back(nodes.make<UsingVariableAssignment>(input->variable(), nodes.make<NullSafeNode>(selection)));
    } else if (auto* var = core::dynCast<VarDirective>(d)) {
      out.declarations.push_back(nodes.make<UsingVariableAssignment>(var->variable(), var->value()));
    } else if (auto* fun = core::dynCast<FunctionDirectiveNode>(d)) {
      // The canonical phases have already aggregated overloads, so two functions f arrive as one
      // directive and give one assignment rather than two of the same name.
      out.declarations.push_back(nodes.make<UsingVariableAssignment>(fun->variable(), fun->literal()));
    }
  }
  return out;
}

// using (inputs) using (declarations) expression
UsingNode* bound(const Assignments& assignments, AstNode* expression, AdaptedNodes& nodes) {
  // Built from the inside out. An empty list still gives a using node, so the nesting has the same
  // shape for every script.
  auto* inner = nodes.make<UsingNode>(nodes.make<UsingVariableAssignments>(assignments.declarations), expression);
  return nodes.make<UsingNode>(nodes.make<UsingVariableAssignments>(assignments.inputs), inner);
}

// The directive comes from its own factory and not from AdaptedNodes::make, so its location and
// injected mark are set by hand here.
FunctionDirectiveNode* function(const char* name, AstNode* body, AdaptedNodes& nodes) {
  auto* literal = nodes.make<FunctionNode>(nodes.contextParameter(), body);
  FunctionDirectiveNode* directive = FunctionDirectiveNode::make(nodes.arena(), nodes.name(name), literal);
  directive->_location(literal->location());
  AstNodeHelper::markInjectedNode(directive, nodes.arena());
  return directive;
}

}  // namespace

// The document must be the tree held by script: the new nodes go into script's arena but point
// into document.
FunctionDirectiveNode* DefaultMappingToModuleAdaptor::buildMainFunction(const ParsingResult& script,
                                                                       DocumentNode& document) {
  AdaptedNodes nodes(script.arena(), document);
  return function("main", bound(assignmentsOf(document, nodes), document.root(), nodes), nodes);
}

FunctionDirectiveNode* DefaultMappingToModuleAdaptor::buildBindFunction(const ParsingResult& script,
                                                                       DocumentNode& document) {
  AdaptedNodes nodes(script.arena(), document);
  AstNodes pairs;
  for (DirectiveNode* d : document.header()->directives()) {
    NameIdentifier* declared = nullptr;
    if (auto* var = core::dynCast<VarDirective>(d)) declared = var->variable();
    if (auto* fun = core::dynCast<FunctionDirectiveNode>(d)) declared = fun->variable();
    // Inputs and other directives declare nothing here, so they get no field in the object.
    if (!declared) continue;
    // The reference gets a new name node, leaving the declaring one to its assignment. A variable
    // a and a function f give the pairs a: a and f: f, followed by main.
    auto* value = nodes.make<VariableReferenceNode>(nodes.make<NameIdentifier>(declared->identifier()));
    pairs.push_back(nodes.make<KeyValuePairNode>(nodes.key(declared->name()), value));
  }
  auto* call = nodes.make<FunctionCallNode>(
      nodes.reference("main"), nodes.make<FunctionCallParametersNode>(AstNodes{nodes.reference(kContext)}));
  // The function takes no parameters and closes over bind's context, so the script's body runs
  // when the caller invokes it, not when the object is built.
  auto* boundMain = nodes.make<FunctionNode>(nodes.make<FunctionParameters>(), call);
  pairs.push_back(nodes.make<KeyValuePairNode>(nodes.key("main"), boundMain));
  return function("bind", bound(assignmentsOf(document, nodes), nodes.make<ObjectNode>(std::move(pairs)), nodes), nodes);
}

PhaseResult<ParsingResult> DefaultMappingToModuleAdaptor::mappingAsModuleNode(const ResourceIdentifier& id,
                                                                              const sdk::CorvResourceRef& resource,
                                                                              ParsingContext& context) const {
  const MappingParser& parser = MappingParser::instance();
  PhaseResult<ParsingResultWithDummyScopeNavigator> parsed = parser.parse(parser.canonicalAstPhase(), resource, context);
  return parsed.map([&](const ParsingResultWithDummyScopeNavigator& script) {
    // The cast is unchecked; it relies on the script grammar's entry rule giving a document as the
    // root.
    auto& document = static_cast<DocumentNode&>(*script.astNode());
    DirectiveNodes elements;
    // Variables, functions and inputs are left out as elements because they live inside main and
    // bind. The directives kept stay in header order, ahead of both functions.
    for (DirectiveNode* d : document.header()->directives())
      if (core::dynCast<TypeDirective>(d) || core::dynCast<NamespaceDirective>(d) || core::dynCast<ImportDirective>(d))
        elements.push_back(d);
    elements.push_back(buildMainFunction(script, document));
    elements.push_back(buildBindFunction(script, document));
    auto* name = script.arena().make<NameIdentifier>(id);
    auto* module = script.arena().make<ModuleNode>(name, std::move(elements));
    module->_location(document.location());
    return ParsingResult(script.input(), module, script.sharedArena());
  });
}

}  // namespace corvane::parser
