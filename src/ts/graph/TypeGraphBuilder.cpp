/*
 * Builds the type graph of a syntax tree: a node for each part that gets a type, holding the rule
 * that computes it, and edges from the nodes that rule reads. The walk takes chains of operators
 * and calls over explicit stacks and other syntax through one switch. A use of a name passes
 * through a resolver, which the branches of a conditional wrap to narrow types; plain uses are
 * only recorded, and linked to their declarations when the walk is over. Nodes and edges live in
 * the shared arena, and finishing the graph moves the builder's lists out, so a builder serves one
 * build.
 */
#include "ts/graph/TypeGraphBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/Casting.h"
#include "core/NativeStack.h"
#include "grammar/literals/TypeLiteral.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/exception/ParseException.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/ParsingResults.h"
#include "scope/ScopesNavigator.h"
#include "ts/ReferenceTypes.h"
#include "ts/graph/CryptoTaintAnalyzer.h"
#include "ts/resolvers/KeyTypeResolvers.h"

namespace corvane::ts {

using parser::AstNode;

namespace {

// A bare value use of a built-in type name that no declaration binds (the built-in types cv::Core
// does not declare, such as Function): a type value, linked from a node of its own.
bool linkUndeclaredBuiltInType(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                               const EdgeLabel* label) {
  // A namespace prefix or an update's selector may come here as well; such a use is no type value
  // and falls through to the caller's error.
  if (!core::isa<parser::VariableReferenceNode>(use.astNode())) return false;
  if (name.loader() || !grammar::TypeLiteral::isSystemType(name.name())) return false;
  TypeArena& arena = builder.arena();
  // Each use gets its own node, as there is no declaration to share. Its type is the type value of
  // Any, so the rule of the use learns that the name denotes a type, not which one.
  TypeNode* type = builder.createNode(const_cast<parser::NameIdentifier&>(name),
                                      arena.make<LiteralTypeResolver>(arena.make<TypeType>(arena.make<AnyType>())));
  builder.keptLabelEdge(type, &use, label);
  return true;
}

}  // namespace

// --- DefaultResolver.

const DefaultResolver& DefaultResolver::instance() {
  static const DefaultResolver* resolver = new DefaultResolver();  // stateless; never destroyed
  return *resolver;
}

// Looks the name up at once but leaves the edge for later. The scope is asked first, so a
// declaration hides a built-in type of the same name. A name found in neither place is reported
// and the walk goes on: the use stays in the graph without an edge, and further unknown names are
// reported in the same build.
void DefaultResolver::resolveVariable(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                                      const EdgeLabel* label) const {
  builder.parsingContext().notificationManager().progress();
  if (auto reference = builder.scope().resolveVariable(name)) {
    builder.addReferenceEdge(*reference, use, label);
    return;
  }
  if (linkUndeclaredBuiltInType(builder, name, use, label)) return;
  builder.parsingContext().messageCollector().error(
      parser::InvalidReferenceMessage::make(const_cast<parser::NameIdentifier*>(&name)), name.location());
}

// The entry for a caller that has already looked the name up, such as a wrapped resolver that
// links its narrowing node.
void DefaultResolver::linkResolved(TypeGraphBuilder& builder, const parser::NameIdentifier&,
                                   const scope::Reference& reference, TypeNode& use, const EdgeLabel* label) const {
  builder.addReferenceEdge(reference, use, label);
}

// --- WrappedResolver.

const ReferenceResolver& WrappedResolver::cleanResolver(TypeArena& arena) const {
  // A new wrapper for the same condition and branch around the inner resolver's own clean form. It
  // starts without the narrowing nodes gathered here, which belong to the graph they were made
  // for.
  return *arena.make<WrappedResolver>(inner_.cleanResolver(arena), condition_, branch_);
}

// Takes the same steps in the same order as the default resolver; a found reference goes through a
// narrowing node instead of straight to the use.
void WrappedResolver::resolveVariable(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                                      const EdgeLabel* label) const {
  builder.parsingContext().notificationManager().progress();
  auto reference = builder.scope().resolveVariable(name);
  if (!reference) {
    if (linkUndeclaredBuiltInType(builder, name, use, label)) return;
    builder.parsingContext().messageCollector().error(
        parser::InvalidReferenceMessage::make(const_cast<parser::NameIdentifier*>(&name)), name.location());
    return;
  }
  linkResolved(builder, name, *reference, use, label);
}

// Puts a node between declaration and use that retypes the name by the condition. Three uses of x
// in one branch share one such node and add three edges from it. In nested conditionals each
// wrapper adds its own: the declaration feeds the outer narrowing, that one the inner, and the
// inner the use, so both conditions apply.
void WrappedResolver::linkResolved(TypeGraphBuilder& builder, const parser::NameIdentifier& name,
                                   const scope::Reference& reference, TypeNode& use, const EdgeLabel* label) const {
  TypeNode* narrowing = nullptr;
  // Compared by reference, not by spelling, so two declarations of the same name get separate
  // narrowings. The list holds the names used in one branch and is searched from the newest.
  for (const Narrowed* known = cache_; known && !narrowing; known = known->next) {
    if (known->reference == reference) narrowing = known->node;
  }
  if (!narrowing) {
    // Stands for the name at its first use in the branch, also when later uses share it.
    narrowing = builder.createNode(const_cast<parser::NameIdentifier&>(name),
                                   builder.arena().make<RetyperResolver>(reference, branch_));
    // The condition may belong to a finished graph of another arena when a function body is built
    // later, so it is read through a node this build may attach edges to.
    builder.edge(builder.readableNode(condition_), narrowing, EdgeLabels::BRANCH_CONSTRAINT);
    // The inner linker takes the reference as found: the scopes answer a name once.
    inner_.linkResolved(builder, name, reference, *narrowing, &EdgeLabels::ORIGINAL_TYPE);
    // The new entry goes in front and lives in the arena with the resolver, so nothing has to free
    // the list.
    cache_ = builder.arena().make<Narrowed>(Narrowed{reference, narrowing, cache_});
  }
  builder.keptLabelEdge(narrowing, &use, label);
}

// --- TypeGraphBuilder.

TypeGraphBuilder::TypeGraphBuilder(parser::ParsingContext& parsingContext, const scope::ScopesNavigator& scope,
                                   TypeGraph* parentGraph,
                                   std::vector<std::pair<std::string, const CorvType*>> implicitInputs,
                                   const CorvType* expectedOutput, std::shared_ptr<core::Arena> arena,
                                   std::shared_ptr<CorvTypeReferenceResolver> typeResolver, BuilderScratch* scratch)
    : parsingContext_(parsingContext),
      scope_(scope),
      parentGraph_(parentGraph),
      implicitInputs_(std::move(implicitInputs)),
      expectedOutput_(expectedOutput),
      arena_(std::move(arena)),
      typeResolver_(std::move(typeResolver)),
      scratch_(scratch) {
  // A function body's few nodes and uses without growing the lists step by step.
  nodes_.reserve(32);
  // Takes over the lists of an earlier build with the room they have grown; createTypeGraph gives
  // them back emptied. A build that throws does not return them, which costs the next one only
  // that room.
  if (scratch_) {
    referenceEdges_ = std::move(scratch_->referenceEdges);
    chainLinks_ = std::move(scratch_->links);
    chainOperands_ = std::move(scratch_->operands);
  }
  // True for a build without scratch lists and for the first build that uses them.
  if (referenceEdges_.capacity() == 0) referenceEdges_.reserve(16);
  if (!typeResolver_ && parentGraph_) {
    // Takes the resolver of the nearest enclosing graph that has one; a body's builder may thus be
    // made without a resolver of its own.
    for (TypeGraph* graph = parentGraph_; graph && !typeResolver_; graph = graph->parentGraph()) {
      // Borrowed from the enclosing graph, which outlives this one: a pointer without an owner.
      if (graph->typeResolver()) typeResolver_ = std::shared_ptr<CorvTypeReferenceResolver>(std::shared_ptr<void>(), graph->typeResolver());
    }
  }
}

void TypeGraphBuilder::progress() const { parsingContext_.notificationManager().progress(); }

// A module has directives only, so they are walked without a node for the module itself. Any other
// root is walked whole, with its header handled where the walk meets the document.
std::shared_ptr<TypeGraph> TypeGraphBuilder::build(AstNode& root) {
  if (auto* module = core::dynCast<parser::ModuleNode>(&root)) {
    processDirectives(module->directives(), DefaultResolver::instance());
  } else {
    traverse(root, DefaultResolver::instance());
  }
  return createTypeGraph();
}

// Builds the graph of a function's body for one call. The argument types become fixed types of the
// parameters' names, the body is walked, and the function's own node passes the body's type on as
// the call's result. Which parameters the arguments fill depends on where the defaults stand.
std::shared_ptr<TypeGraph> TypeGraphBuilder::build(parser::FunctionNode& function, const Types& arguments,
                                                   const ReferenceResolver& resolver) {
  const auto& params = function.params()->paramList();
  auto literal = [&](AstNode& name, const CorvType* type) {
    createNode(name, arena_->make<LiteralTypeResolver>(type));
  };
  // The default is walked in this graph and feeds the parameter, so the parameter gets its type by
  // the usual rule instead of a fixed one.
  auto withDefault = [&](parser::FunctionParameter& parameter) {
    TypeNode* name = traverse(*parameter.variable(), resolver);
    TypeNode* value = traverse(*parameter.defaultValue(), resolver);
    edge(value, name);
  };
  // With a full list no default is looked at.
  if (arguments.size() == params.size()) {
    for (std::size_t i = 0; i < params.size(); ++i) literal(*params[i]->variable(), arguments[i]);
  } else if (!params.empty() && params.front()->defaultValue()) {
    // Defaults stand in front, so arguments fill the end: for (a = 1, b) and one argument, missing
    // is 1, a takes its default and b gets arguments[0]. The count is signed because surplus
    // arguments make it negative: two parameters and three arguments give -1, the first loop does
    // nothing and the third argument goes unused.
    const std::ptrdiff_t missing = static_cast<std::ptrdiff_t>(params.size()) - static_cast<std::ptrdiff_t>(arguments.size());
    std::size_t i = 0;
    for (; static_cast<std::ptrdiff_t>(i) < missing; ++i) {
      if (params[i]->defaultValue()) {
        withDefault(*params[i]);
      } else {
        // Neither argument nor default: the name still gets a node, so uses in the body can be
        // linked to it.
        createNode(*params[i]->variable(), resolver);
      }
    }
    for (std::size_t j = 0; i < params.size(); ++i, ++j) literal(*params[i]->variable(), arguments[j]);
  } else {
    // Defaults stand behind, so arguments fill from the front: for (a, b = 2) and one argument, a
    // gets arguments[0] and b its default.
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i < arguments.size()) {
        literal(*params[i]->variable(), arguments[i]);
      } else if (params[i]->defaultValue()) {
        withDefault(*params[i]);
      } else {
        createNode(*params[i]->variable(), resolver);
      }
    }
  }
  TypeNode* body = traverse(*function.body(), resolver);
  // Made after the body and marked internal. It has no rule of its own beyond handing on what
  // arrives over the edge below.
  TypeNode* result = createNode(function, &PassThroughTypeResolver::instance())->internalNode();
  // The expected output, when there is one, is asked of the body here, with coercion switched off
  // for this edge.
  edge(body, result, std::nullopt, expectedOutput_, false);
  return createTypeGraph();
}

// Only notes the use, since the declaration may not have a node yet, as when a function uses a
// later one. The label is kept as a pointer and must live until the uses are linked: callers pass
// shared constants or labels made in the arena.
void TypeGraphBuilder::addReferenceEdge(const scope::Reference& reference, TypeNode& use, const EdgeLabel* label) {
  referenceEdges_.push_back(ReferenceEdge{reference, &use, label});
}

// Makes an edge that refers to the label instead of copying it, so the label must live as long as
// the edge; null stands for no label. Callers drop the result, as making the edge is what ties the
// two nodes together.
Edge* TypeGraphBuilder::keptLabelEdge(TypeNode* source, TypeNode* target, const EdgeLabel* label) {
  return arena_->make<Edge>(source, target, Edge::KeptLabel{label});
}

// Expected is the type asked of the source at this edge, null for none. It belongs to the edge, so
// one source can meet different expectations at different targets.
Edge* TypeGraphBuilder::edge(TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label,
                             const CorvType* expected, bool supportsCoercion) {
  return arena_->make<Edge>(source, target, std::move(label), expected, supportsCoercion);
}

Edge* TypeGraphBuilder::edge(TypeNode* source, TypeNode* target, const EdgeLabel& label, const CorvType* expected,
                             bool supportsCoercion) {
  return arena_->make<Edge>(source, target, label, expected, supportsCoercion);
}

// The rule is chosen from the syntax node. It is given the resolver too, so a resolver must live
// as long as the rules made with it.
TypeNode* TypeGraphBuilder::createNode(AstNode& node, const ReferenceResolver& resolver) {
  return createNode(node, CorvTypeResolver::apply(node, *typeResolver_, scope_, resolver, *arena_));
}

// Appends in creation order, which matters where one syntax node gets two nodes, such as a
// namespace prefix: look-ups during the build return the first, while the finished graph's index
// keeps the last.
TypeNode* TypeGraphBuilder::createNode(AstNode& node, const CorvTypeResolver* rule) {
  TypeNode* typeNode = arena_->make<TypeNode>(&node, rule);
  nodes_.push_back(typeNode);
  return typeNode;
}

namespace {

// Operators and calls (`a ++ b` is a call of `++`) nest one level a term in chains such as
// `a ++ b ++ … ++ z`.
bool chainLink(const AstNode* node) {
  // Null is no link, so a missing operand ends a chain.
  return node && (core::isa<parser::OpNode>(node) || node->kind() == parser::AstKind::FunctionCallNode);
}

using Operand = TypeGraphBuilder::ChainOperand;

// A link's operands in the order the walk takes them, with their edge labels, appended to
// `operands`: an operator's operands; a call's type parameters, function and arguments.
void appendOperands(AstNode& node, std::vector<Operand>& operands) {
  // The callee carries a label of its own, by which the chain walk tells it from the arguments.
  if (node.kind() == parser::AstKind::FunctionCallNode) {
    auto& call = *core::cast<parser::FunctionCallNode>(&node);
    if (call.typeParameters()) {
      for (parser::CorvTypeNode* type : call.typeParameters()->typeParameters())
        operands.push_back(Operand{type, &EdgeLabels::TYPE_PARAMETER});
    }
    operands.push_back(Operand{call.function(), &EdgeLabels::FUNCTION_LABEL});
    for (AstNode* argument : call.args()->args()) operands.push_back(Operand{argument, &EdgeLabels::ARGUMENT});
    return;
  }
  // Annotations are left out here, as they are walked on their own after the operands.
  node.forEachChild([&](AstNode* child) {
    if (child && !core::isa<parser::AnnotationNode>(child)) operands.push_back(Operand{child, &EdgeLabels::ARGUMENT});
  });
}

}  // namespace

// Makes the node of a syntax node before those of its children, so a parent stands before them in
// the list, then wires the children. The node returned is not yet tied to anything; the caller
// adds the edge that gives it a meaning.
TypeNode* TypeGraphBuilder::traverse(AstNode& node, const ReferenceResolver& resolver) {
  // The walk recurses by nesting; a tree nested deeper than the thread's stack allows ends the
  // check with a located error instead of overflowing.
  if (!core::nativeStackHasRoom()) [[unlikely]] {
    throw parser::ParseException("The code is nested too deeply to be type-checked", node.location());
  }
  // A chain of a thousand terms is a thousand levels deep in the tree; walked here by recursion,
  // it could use up the native stack.
  if (chainLink(&node)) return traverseChain(node, resolver);
  TypeNode* typeNode = createNode(node, resolver);
  traverseNode(node, *typeNode, resolver);
  return typeNode;
}

// For ++(++(a, b), c) the way down makes the outer node, walks its callee, notes the inner call as
// nested, makes the inner node and walks its callee, a and b. The way up finds nothing left in the
// inner link but its annotations, then ties the inner node to the outer one, walks c and ends with
// the outer annotations. Nodes and edges thus come in the order a recursive walk would make them.
TypeNode* TypeGraphBuilder::traverseChain(AstNode& node, const ReferenceResolver& resolver) {
  // Down the chain: each link's node, then its operands before the nested link (as a recursive
  // walk takes them); up the chain, innermost first: the nested link's edge, the operands after
  // it, the link's annotations. The nested link is a link's first operand that is one, a call's
  // function aside. Links and operands go on the builder's two stacks, by index (a walk nested in
  // an operand pushes above them and leaves them as it found them).
  if (chainLinks_.capacity() == 0) {
    // Room for a few chains nested at once, not grown step by step.
    chainLinks_.reserve(8);
    chainOperands_.reserve(16);
  }
  // Not zero when this walk was started from an operand of another chain, whose entries lie below
  // and must stay untouched.
  const std::size_t linksBase = chainLinks_.size();
  const std::size_t operandsBase = chainOperands_.size();
  for (AstNode* current = &node; current;) {
    TypeNode* typeNode = createNode(*current, resolver);
    // Links do not pass through traverseNode, so progress is reported here for each.
    progress();
    const std::size_t first = chainOperands_.size();
    appendOperands(*current, chainOperands_);
    const std::size_t end = chainOperands_.size();
    std::size_t nested = first;
    // A callee that is itself a call is passed over here and walked by the loop below as a chain
    // of its own. With no nested link the index ends at end, which marks the innermost link.
    while (nested < end && (chainOperands_[nested].label == &EdgeLabels::FUNCTION_LABEL ||
                            !chainLink(chainOperands_[nested].node)))
      ++nested;
    for (std::size_t k = first; k < nested; ++k) {
      // Copied, not referenced: the walk of the operand may push onto the same vector and move its
      // storage.
      const Operand operand = chainOperands_[k];
      edge(traverse(*operand.node, resolver), typeNode, *operand.label);
    }
    // Both positions are absolute and stay valid, since walks nested in an operand cut the stacks
    // back to where they found them.
    chainLinks_.push_back(ChainLink{current, typeNode, end, nested});
    current = nested < end ? chainOperands_[nested].node : nullptr;
  }
  // Tests before it decrements, so the body runs for the innermost link first and for linksBase
  // last.
  for (std::size_t i = chainLinks_.size(); i-- > linksBase;) {
    // A copy for the same reason as the operands: later walks may move the stack.
    const ChainLink link = chainLinks_[i];
    if (link.nested < link.end) {
      // The nested link was pushed right after this one, so its entry is the next. Its edge comes
      // after those of the earlier operands and before those of the later ones, which keeps a
      // call's arguments in order.
      edge(chainLinks_[i + 1].type, link.type, *chainOperands_[link.nested].label);
      for (std::size_t k = link.nested + 1; k < link.end; ++k) {
        const Operand operand = chainOperands_[k];
        edge(traverse(*operand.node, resolver), link.type, *operand.label);
      }
    }
    // Comes after the operands, as traverseNode does for the other kinds.
    processAnnotationsNodes(*link.ast, resolver);
  }
  // The first link is the node the caller asked for; it is read before its entry is cut off.
  TypeNode* head = chainLinks_[linksBase].type;
  chainLinks_.resize(linksBase);
  chainOperands_.resize(operandsBase);
  return head;
}

// Finds the first node made for a syntax node, by scan or by index. With 100 nodes the scan is
// used until 464 entries have been read: five misses read 500, so the sixth look-up builds the
// index.
TypeNode* TypeGraphBuilder::findLocalNode(const AstNode* node) const {
  // The list is searched until the searches have read a few times its length; then it is indexed
  // (every use of a module's declarations is linked through here: a search per use would grow
  // with the square of their number), so the look-ups cost in the list's length either way.
  if (indexedNodes_ == 0 && searchedNodes_ < 4 * nodes_.size() + 64) {
    for (TypeNode* typeNode : nodes_) {
      ++searchedNodes_;
      if (typeNode->astNode() == node) return typeNode;
    }
    return nullptr;
  }
  // Takes in just the nodes added since the last look-up. Once a node is indexed, the condition
  // above never leads back to the scan until the graph is finished.
  if (indexedNodes_ < nodes_.size()) {
    firstNodes_.reserve(nodes_.size());
    for (; indexedNodes_ < nodes_.size(); ++indexedNodes_) {
      TypeNode* typeNode = nodes_[indexedNodes_];
      // Keeps the first node of a syntax node, so the index answers as the scan does.
      if (!firstNodes_.contains(typeNode->astNode())) firstNodes_.update(typeNode->astNode(), typeNode);
    }
  }
  return firstNodes_.getOrElse(node, nullptr);
}

// Names of the body come first, then those of the enclosing graphs, which the parent's look-up
// climbs itself, settling the node it finds in a graph resolved on demand.
TypeNode* TypeGraphBuilder::findNode(const AstNode* node) const {
  if (TypeNode* found = findLocalNode(node)) return found;
  return parentGraph_ ? parentGraph_->findLocalNode(node) : nullptr;
}

// The argument must be a type node, as the cast admits nothing else. The converted type is made in
// the build's arena.
const CorvType* TypeGraphBuilder::convert(const AstNode& typeExpression) {
  return CorvType::apply(*core::cast<parser::CorvTypeNode>(&typeExpression), *typeResolver_, *arena_);
}

// Ends the build. Uses are linked while the nodes are still in the builder, because the look-ups
// read that list; only then are the nodes moved into the graph. Linking also gathers the module
// graphs that the new graph must keep alive.
std::shared_ptr<TypeGraph> TypeGraphBuilder::createTypeGraph() {
  // Linking makes edges and detached nodes but records no further uses, so the list does not
  // change while it is walked.
  for (const auto& reference : referenceEdges_) link(reference);
  // Linked: the list goes before the graph resolves (a use's entry is larger than its node), back
  // to the next build with its room when it came from one.
  if (scratch_) {
    // Clearing keeps the capacity, which is what the next build gains from the scratch lists.
    referenceEdges_.clear();
    scratch_->referenceEdges = std::move(referenceEdges_);
    scratch_->links = std::move(chainLinks_);
    scratch_->operands = std::move(chainOperands_);
    scratch_ = nullptr;
  }
  // Swapping with an empty vector gives the memory back, which clearing would not.
  std::vector<ReferenceEdge>().swap(referenceEdges_);
  detached_ = {};
  firstNodes_ = {};
  indexedNodes_ = 0;
  searchedNodes_ = 0;
  // The graph's constructor makes itself the parent of each listed node. Until then a node of this
  // build has no parent, which readableNode relies on.
  auto graph = std::make_shared<TypeGraph>(std::move(nodes_), parentGraph_, arena_, typeResolver_);
  for (auto& module : moduleGraphs_) graph->retain(module);
  return graph;
}

TypeNode* TypeGraphBuilder::readableNode(TypeNode& node) {
  // A graph of this compilation shares its arena with the graphs of its bodies; a node of another
  // arena is a module's (an imported module's graph, or a body the module typed for itself), whose
  // graph is finished, or settles the node on demand, and is read by every compilation that
  // imports the module.
  const TypeGraph* graph = node.parentGraph();
  // Without a parent the node was made by this very build. With the same arena it belongs to the
  // same compilation, so edges may be added to it directly.
  if (!graph || &graph->arena() == arena_.get()) return &node;
  // Must come before the copy is made, since detachedNode takes the type the node has at that
  // moment.
  graph->settle(node);
  return detachedNode(node);
}

TypeNode* TypeGraphBuilder::detachedNode(TypeNode& declaration) {
  // The shared node's finished type goes on in a detached node of this build, which hands on a copy
  // made here, located at the declaration as the node's own result would be; one node for all uses
  // of the declaration (a node marks a copy of its own).
  const CorvType* type = declaration.resultType();
  // The entry is used again only while the declaration still has the type it was made from; for
  // another type a new node takes its place.
  const Detached* made = detached_.get(&declaration);
  if (!made || made->of != type) {
    // A declaration without a result type is read as unknown, so the use still gets its edge.
    const CorvTypeResolver* rule = &UnknownTypeResolver::instance();
    if (type) {
      const parser::CorvLocationRef at = declaration.astNode()->location();
      rule = arena_->make<LiteralTypeResolver>(CorvTypeCloneHelper::copy(*arena_, *type, at));
    }
    // Made straight in the arena, not through createNode. The node stays out of the graph's list,
    // so a look-up of the declaration's syntax node cannot find it there.
    detached_.update(&declaration, Detached{type, arena_->make<TypeNode>(declaration.astNode(), rule)->internalNode()});
    made = detached_.get(&declaration);
  }
  return made->node;
}

// Turns a recorded use into an edge. A declaration of another module is always read through a
// detached node, a local one only when it belongs to another arena. A use that leads to neither
// stays without an edge, or ends the build with a located error in strict mode.
void TypeGraphBuilder::link(const ReferenceEdge& reference) {
  TypeGraph* moduleGraph = nullptr;
  TypeNode* declaration = resolveReferenceNode(reference.source, &moduleGraph);
  if (declaration && reference.source.isCrossModule()) {
    // The module's finished type is shared with every compilation that imports the module.
    keptLabelEdge(detachedNode(*declaration), reference.target, reference.label);
    return;
  }
  if (declaration && reference.source.isLocalReference()) {
    // A declaration of the graph that holds the body, or of a graph enclosing it: a module's when
    // the body is a module's function typed for this compilation's call.
    keptLabelEdge(readableNode(*declaration), reference.target, reference.label);
    return;
  }
  // Outside strict mode the use simply keeps no incoming edge from this reference, and no message
  // is added here.
  if (!parsingContext_.strictMode()) return;
  const parser::NameIdentifier* name = reference.source.referencedNode();
  const std::string from = reference.source.moduleSource() ? reference.source.moduleSource()->name() : "local module";
  throw parser::ParseException("Unable to resolve reference to " + name->name() + " from " + from, name->location());
}

// Returns null when the module's check gave no result, when that result has no graph, or when the
// graph has no node for the name; the caller handles these alike. A reference without a module is
// looked up in this build and its enclosing graphs.
TypeNode* TypeGraphBuilder::resolveReferenceNode(const scope::Reference& reference, TypeGraph** moduleGraph) {
  progress();
  if (!reference.moduleSource()) return findNode(reference.referencedNode());
  auto result = parsingContext_.getTypeCheckingForModule(*reference.moduleSource());
  if (!result.hasResult()) return nullptr;
  const auto& graph = result.getResult().typeGraph();
  if (!graph) return nullptr;
  // Kept once per module (a compilation reaches few; a use of one reaches it again).
  if (std::find(moduleGraphs_.begin(), moduleGraphs_.end(), graph) == moduleGraphs_.end()) moduleGraphs_.push_back(graph);
  *moduleGraph = graph.get();
  // In a module graph resolved on demand this look-up also settles the node, so its type is final
  // when link copies it.
  return graph->findLocalNode(reference.referencedNode());
}

// --- Directives and annotations.

TypeGraphBuilder::DirectivesResult TypeGraphBuilder::processDirectives(const std::vector<AstNode*>& directives,
                                                                       const ReferenceResolver& resolver) {
  DirectivesResult merged;
  for (AstNode* directive : directives) {
    DirectivesResult result = processDirective(*directive, resolver);
    // The first output directive with a type decides; later directives are still processed for
    // their nodes.
    if (!merged.output) merged.output = result.output;
  }
  return merged;
}

// Adds the nodes of one directive. Just an output directive puts something in the result; the
// others act through the nodes and edges they leave behind.
TypeGraphBuilder::DirectivesResult TypeGraphBuilder::processDirective(AstNode& directive,
                                                                      const ReferenceResolver& resolver) {
  using K = parser::AstKind;
  processAnnotationsNodes(directive, resolver);
  switch (directive.kind()) {
    case K::FunctionDirectiveNode: {
      auto& function = *core::cast<parser::FunctionDirectiveNode>(&directive);
      // The function's value feeds its name, so uses linked to the name see the function's type.
      TypeNode* literal = traverse(*function.literal(), resolver);
      TypeNode* name = traverse(*function.variable(), resolver);
      edge(literal, name);
      return {};
    }
    case K::VarDirective: {
      auto& var = *core::cast<parser::VarDirective>(&directive);
      const parser::CommentNode* doc = directive.corvDoc();
      // Stays without a value when the directive has no doc comment, which is different from an
      // empty comment.
      std::optional<std::string> text;
      if (doc) text = std::string(doc->literalValue());
      const CorvType* declared = nullptr;
      if (var.wtype()) {
        CorvType* type = CorvType::apply(*var.wtype(), *typeResolver_, *arena_);
        declared = type->withDocumentation(*arena_, text, doc ? doc->location() : parser::UnknownLocation::ref());
      }
      // A written type is the variable's type whatever the value is: in `var x: Number = "a"` uses
      // of x see Number, and the expectation is put on the value's edge below. Without a written
      // type the name takes over the value's type and adds the documentation.
      TypeNode* name = declared ? createNode(*var.variable(), arena_->make<LiteralTypeResolver>(declared))
                                : createNode(*var.variable(), arena_->make<PassThroughWithDocs>(text));
      TypeNode* value = traverse(*var.value(), resolver);
      edge(value, name, std::nullopt, declared, false);
      return {};
    }
    case K::TypeDirective: {
      auto& type = *core::cast<parser::TypeDirective>(&directive);
      const parser::CommentNode* doc = directive.corvDoc();
      std::optional<std::string> text;
      if (doc) text = std::string(doc->literalValue());
      // The type expression gets a single node for the whole of it, so annotations deeper inside
      // would be missed unless they are visited here.
      processChildAnnotationNodes(*type.typeExpression(), resolver);
      TypeNode* expression = createNode(*type.typeExpression(), resolver);
      TypeNode* name = createNode(*type.variable(), arena_->make<PassThroughWithDocs>(text));
      edge(expression, name);
      return {};
    }
    case K::NamespaceDirective: {
      auto& ns = *core::cast<parser::NamespaceDirective>(&directive);
      const auto* uriType = arena_->make<UriType>(std::string(ns.uri()->literalValue()));
      // The prefix gets a namespace type built from the written URI, so it does not wait for the
      // URI's node.
      TypeNode* prefix =
          createNode(*ns.prefix(), arena_->make<LiteralTypeResolver>(arena_->make<NamespaceType>(ns.prefix(), uriType)));
      CorvType* anyUri = arena_->make<UriType>();
      anyUri->withLocation(ns.uri()->location());
      TypeNode* uri = traverse(*ns.uri(), resolver);
      // Asks the written value for a URI type, located at the URI, while the prefix keeps its
      // fixed type.
      edge(uri, prefix, std::nullopt, anyUri);
      // A second node for the prefix, with the usual rule and fed by the first. The build's
      // look-ups return the first, the finished graph's this one.
      TypeNode* walked = traverse(*ns.prefix(), resolver);
      edge(prefix, walked);
      return {};
    }
    case K::InputDirective: {
      auto& input = *core::cast<parser::InputDirective>(&directive);
      // Unknown unless something below says more: a written type comes first, then the type the
      // caller supplied for this name. A supplied entry without a type leaves it unknown too.
      const CorvTypeResolver* rule = &UnknownTypeResolver::instance();
      if (input.wtype()) {
        rule = arena_->make<LiteralTypeResolver>(convert(*input.wtype()));
      } else {
        for (const auto& [name, type] : implicitInputs_) {
          if (name == input.variable()->name()) {
            rule = type ? static_cast<const CorvTypeResolver*>(arena_->make<LiteralTypeResolver>(type))
                        : &UnknownTypeResolver::instance();
          }
        }
      }
      // No edge leads here, as the value comes from outside; the rule alone gives the type.
      createNode(*input.variable(), rule);
      return {};
    }
    case K::OutputDirective: {
      auto& output = *core::cast<parser::OutputDirective>(&directive);
      // No node is made. The type goes back to the document's case, which puts it on the body's
      // edge.
      return DirectivesResult{output.wtype() ? convert(*output.wtype()) : nullptr};
    }
    // These add nothing of their own to the graph, but the arguments of their annotations were
    // walked above.
    case K::AnnotationDirectiveNode:
    case K::ImportDirective:
    case K::VersionDirective:
    case K::ErrorDirectiveNode: return {};
    default: throw std::logic_error("Unexpected directive: " + directive.toString());
  }
}

// Walks the arguments so their names are resolved and their types computed, but ties them to
// nothing: they do not affect the type of the annotated node.
void TypeGraphBuilder::processAnnotationsNodes(const AstNode& node, const ReferenceResolver& resolver) {
  for (parser::AnnotationNode* annotation : node._codeAnnotations()) {
    if (!annotation->args()) continue;
    for (parser::AnnotationArgumentNode* argument : annotation->args()->args()) traverse(*argument->value(), resolver);
  }
}

// Visits the annotations of a whole subtree without making nodes for the subtree itself. It keeps
// its own stack, so depth costs no native stack.
void TypeGraphBuilder::processChildAnnotationNodes(AstNode& node, const ReferenceResolver& resolver) {
  std::vector<AstNode*> pending{&node};
  while (!pending.empty()) {
    AstNode* current = pending.back();
    pending.pop_back();
    processAnnotationsNodes(*current, resolver);
    parser::AstNodes children = current->children();
    // Pushed from last to first, so they are popped in source order: for children A and B, all of
    // A's subtree is visited before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

// --- The walk.

void TypeGraphBuilder::traverseChildren(AstNode& node, TypeNode& parent, const ReferenceResolver& resolver,
                                        std::optional<EdgeLabel> label) {
  // Walked in place: no list of the children.
  node.forEachChild([&](AstNode* child) {
    // An annotation is no operand; as a child it would add an edge and be read as part of the
    // parent's type.
    if (!child || core::isa<parser::AnnotationNode>(child)) return;
    TypeNode* childNode = traverse(*child, resolver);
    edge(childNode, &parent, label);
  });
}

// Wires the signature alone: written parameter types, defaults and the written result. The body is
// not walked here, as its type depends on the arguments and it is built per call in a graph of its
// own. A parameter with neither type nor default gets no node.
void TypeGraphBuilder::functionNode(parser::FunctionNode& function, TypeNode& node, const ReferenceResolver& resolver) {
  for (parser::FunctionParameter* parameter : function.params()->paramList()) {
    const std::string& name = parameter->variable()->name();
    // Conversion is put off only without a default, because the default's edge needs the converted
    // type as its expectation right away.
    if (parameter->wtype() && deferWrittenTypes_ && !parameter->defaultValue()) {
      // The rule holds the written type and what is needed to convert it later. It is given the
      // parameter and the function, from which the branch below derives the sink metadata at once.
      TypeNode* typed = createNode(*parameter->variable(), arena_->make<DeferredLiteralTypeResolver>(
                                                               *parameter->wtype(), *typeResolver_, parameter, &function));
      edge(typed, &node, EdgeLabels::PARAM_TYPE(name));
    } else if (parameter->wtype()) {
      CorvType* converted = CorvType::apply(*parameter->wtype(), *typeResolver_, *arena_);
      const CorvType* declared =
          CryptoTaintAnalyzer::generateCryptoSinkMetadataFromAstNode(*parameter, converted, function.location(), *arena_);
      TypeNode* typed = createNode(*parameter->variable(), arena_->make<LiteralTypeResolver>(declared));
      edge(typed, &node, EdgeLabels::PARAM_TYPE(name));
      // The default has two edges: one to the parameter, which asks it for the declared type, and
      // one to the function, labelled with the parameter's name, by which the function's rule can
      // tell that the parameter has a default.
      if (parameter->defaultValue()) {
        TypeNode* value = traverse(*parameter->defaultValue(), resolver);
        edge(value, typed, std::nullopt, declared, false);
        edge(value, &node, EdgeLabels::DEFAULT_VALUE(name));
      }
    } else if (parameter->defaultValue()) {
      // The parameter takes its type from the default, and the function gets the default's edge
      // but none for a parameter type.
      TypeNode* value = traverse(*parameter->defaultValue(), resolver);
      TypeNode* untyped = createNode(*parameter->variable(), resolver);
      edge(value, untyped, std::nullopt, nullptr, false);
      edge(value, &node, EdgeLabels::DEFAULT_VALUE(name));
    }
  }
  // A dynamic return type is treated like a missing one: the function gets no return-type edge.
  if (parser::CorvTypeNode* result = function.returnType(); result && !core::isa<parser::DynamicReturnTypeNode>(result)) {
    const CorvTypeResolver* rule =
        deferWrittenTypes_ ? static_cast<const CorvTypeResolver*>(
                                 arena_->make<DeferredLiteralTypeResolver>(*result, *typeResolver_, nullptr, nullptr))
                           : arena_->make<LiteralTypeResolver>(convert(*result));
    // The written type is its own syntax node here, so what concerns the declared result is
    // located where it was written.
    TypeNode* declared = createNode(*result, rule);
    edge(declared, &node, EdgeLabels::RETURN_TYPE);
  }
}

// --- Pattern and update cases: functions typed per call in sub-graphs.

parser::FunctionNode* TypeGraphBuilder::syntheticFunction(std::vector<parser::NameIdentifier*> names, AstNode& body) {
  // Wraps an expression in a function of the names it binds, so the expression is typed later like
  // any function body, once the types of the names are known. The parameters are made from the
  // names alone. The function takes the body's location, since it has no place of its own in the
  // source.
  std::vector<parser::FunctionParameter*> parameters;
  for (parser::NameIdentifier* name : names) parameters.push_back(arena_->make<parser::FunctionParameter>(name));
  auto* function = arena_->make<parser::FunctionNode>(arena_->make<parser::FunctionParameters>(std::move(parameters)), &body);
  function->_location(body.location());
  return function;
}

// Wires a case whose test is an expression of its own. The matched value's edge is optional, but
// the function of the result and the tested expression are always attached.
TypeNode* TypeGraphBuilder::buildPattern(parser::PatternExpressionNode& pattern, TypeNode& matched,
                                         AstNode& caseExpression, parser::FunctionNode& result, bool patternEdge,
                                         const ReferenceResolver& resolver) {
  TypeNode* node = createNode(pattern, resolver);
  TypeNode* function = traverse(result, resolver);
  TypeNode* tested = traverse(caseExpression, resolver);
  // Type patterns ask for this edge, literal patterns do not.
  if (patternEdge) edge(&matched, node, EdgeLabels::PATTERN_EXPRESSION);
  edge(function, node, EdgeLabels::MATCH_EXPRESSION);
  edge(tested, node, EdgeLabels::CASE_EXPRESSION);
  return node;
}

// Gives each case a node that reads the matched value, a function for its result and, where it has
// one, its test. The cases then feed the match. What a case binds is a parameter of its function,
// so it is visible in that case alone.
void TypeGraphBuilder::patternMatcherNode(parser::PatternMatcherNode& match, TypeNode& node,
                                          const ReferenceResolver& resolver) {
  using K = parser::AstKind;
  // Walked once and shared by the cases, however many there are.
  TypeNode* matched = traverse(*match.lhs(), resolver);
  std::vector<TypeNode*> cases;
  for (parser::PatternExpressionNode* pattern : match.patterns()->patterns()) {
    AstNode& onMatch = *pattern->onMatch();
    auto bound = [&](std::vector<parser::NameIdentifier*> names) { return syntheticFunction(std::move(names), onMatch); };
    // The case's function of the names it binds; its edge after the matched value's.
    auto plain = [&](std::vector<parser::NameIdentifier*> names) {
      TypeNode* caseNode = createNode(*pattern, resolver);
      edge(matched, caseNode, EdgeLabels::PATTERN_EXPRESSION);
      edge(traverse(*bound(std::move(names)), resolver), caseNode, EdgeLabels::MATCH_EXPRESSION);
      return caseNode;
    };
    switch (pattern->kind()) {
      case K::RegexPatternNode: {
        auto& regex = *core::cast<parser::RegexPatternNode>(pattern);
        TypeNode* caseNode = createNode(*pattern, resolver);
        // A regular expression applies to text, so the matched value is asked for a String at this
        // case's edge and not at those of other cases.
        edge(matched, caseNode, EdgeLabels::PATTERN_EXPRESSION, arena_->make<StringType>());
        edge(traverse(*bound({regex.name()}), resolver), caseNode, EdgeLabels::MATCH_EXPRESSION);
        // The pattern is wrapped like the result, in a function of the same name, so both can use
        // the value the case binds.
        edge(traverse(*syntheticFunction({regex.name()}, *regex.pattern()), resolver), caseNode,
             EdgeLabels::CASE_EXPRESSION);
        cases.push_back(caseNode);
        break;
      }
      case K::TypePatternNode: {
        auto& type = *core::cast<parser::TypePatternNode>(pattern);
        cases.push_back(buildPattern(type, *matched, *type.pattern(), *bound({type.name()}), true, resolver));
        break;
      }
      case K::LiteralPatternNode: {
        auto& literal = *core::cast<parser::LiteralPatternNode>(pattern);
        cases.push_back(buildPattern(literal, *matched, *literal.pattern(), *bound({literal.name()}), false, resolver));
        break;
      }
      case K::ExpressionPatternNode: {
        auto& guard = *core::cast<parser::ExpressionPatternNode>(pattern);
        TypeNode* caseNode = createNode(*pattern, resolver);
        // The guard is walked before the result, so its nodes stand first, while the edges below
        // go matched value, result, guard.
        TypeNode* test = traverse(*syntheticFunction({guard.name()}, *guard.pattern()), resolver);
        TypeNode* result = traverse(*bound({guard.name()}), resolver);
        edge(matched, caseNode, EdgeLabels::PATTERN_EXPRESSION);
        edge(result, caseNode, EdgeLabels::MATCH_EXPRESSION);
        edge(test, caseNode, EdgeLabels::CASE_EXPRESSION);
        cases.push_back(caseNode);
        break;
      }
      case K::DefaultPatternNode: cases.push_back(plain({core::cast<parser::DefaultPatternNode>(pattern)->name()})); break;
      case K::DeconstructArrayPatternNode: {
        auto& array = *core::cast<parser::DeconstructArrayPatternNode>(pattern);
        // Two names, head and tail in this order: the function's parameters are positional, so the
        // order is part of what the case's rule must match.
        cases.push_back(plain({array.head(), array.tail()}));
        break;
      }
      case K::EmptyArrayPatternNode:
      // Nothing is bound, so the result becomes a function without parameters.
      case K::EmptyObjectPatternNode: cases.push_back(plain({})); break;
      case K::DeconstructObjectPatternNode: {
        auto& object = *core::cast<parser::DeconstructObjectPatternNode>(pattern);
        // Key, value and rest of the object, in the order of the function's parameters.
        cases.push_back(plain({object.headKey(), object.headValue(), object.tail()}));
        break;
      }
      default: throw std::logic_error("Unexpected pattern: " + pattern->toString());
    }
  }
  // Added when all cases are complete, in source order and without a label.
  for (TypeNode* caseNode : cases) edge(caseNode, &node);
}

// Wires an update: for each case an optional condition and the new value, both as functions of the
// current value and its index, and last the value being updated.
void TypeGraphBuilder::updateNode(parser::UpdateNode& update, TypeNode& node, const ReferenceResolver& resolver) {
  TypeNode* updated = traverse(*update.expression(), resolver);
  const auto& expressions = update.matchers()->expressions();
  for (std::size_t i = 0; i < expressions.size(); ++i) {
    parser::UpdateExpressionNode* updateCase = expressions[i];
    // Checked for null first, so the message can be built either way.
    if (!updateCase || updateCase->kind() != parser::AstKind::UpdateExpressionNode) {
      throw std::logic_error("Unexpected update case: " + (updateCase ? updateCase->toString() : std::string("null")));
    }
    // The position ties the edges of one case together: the second case has condition and function
    // labelled with "1". A case without a condition has just the function's edge.
    const std::string index = std::to_string(i);
    if (AstNode* condition = updateCase->condition()) {
      TypeNode* test = traverse(*syntheticFunction({updateCase->name(), updateCase->indexId()}, *condition), resolver);
      edge(test, &node, EdgeLabels::CONDITION(index));
    }
    if (updateCase->selector()) {
      for (parser::NamespaceNode* ns : parser::AstNodeHelper::collectChildrenWith<parser::NamespaceNode>(updateCase->selector())) {
        EdgeLabel label = EdgeLabels::NAMESPACE_PREFIX(ns->prefix()->name());
        if (node.incomingEdge(label)) continue;
        // The update's own node is the use here, so its rule can read the prefix by this label.
        // The label is made in the arena because a recorded use keeps just a pointer to it until
        // the graph is finished.
        resolver.resolveVariable(*this, *ns->prefix(), node, arena_->make<EdgeLabel>(std::move(label)));
      }
    }
    TypeNode* value =
        traverse(*syntheticFunction({updateCase->name(), updateCase->indexId()}, *updateCase->updateExpression()), resolver);
    edge(value, &node, EdgeLabels::FUNCTION(index));
  }
  // Walked first but attached last, so this edge follows those of the cases.
  edge(updated, &node, EdgeLabels::UPDATE_TO);
}

// Wires one node by its kind: walks the children its rule needs and ties each to it with the label
// and expectation that rule reads. A label changed here must be changed in the rule as well.
// Chains of operators and calls do not come here.
void TypeGraphBuilder::traverseNode(AstNode& node, TypeNode& typeNode, const ReferenceResolver& resolver) {
  using K = parser::AstKind;
  progress();
  switch (node.kind()) {
    case K::DocumentNode: {
      auto& document = *core::cast<parser::DocumentNode>(&node);
      DirectivesResult directives = processDirectives(document.header()->children(), resolver);
      // A type the caller asks for takes precedence over the document's own output directive; with
      // neither the body is free.
      const CorvType* expected = expectedOutput_ ? expectedOutput_ : directives.output;
      TypeNode* body = traverse(*document.root(), resolver);
      edge(body, &typeNode, EdgeLabels::OUTPUT, expected);
      break;
    }
    case K::DoBlockNode: {
      auto& block = *core::cast<parser::DoBlockNode>(&node);
      // The header's declarations get their nodes in this same graph, so the body's uses are
      // linked to them like any others.
      processDirectives(block.header()->children(), resolver);
      edge(traverse(*block.body(), resolver), &typeNode);
      break;
    }
    case K::UsingNode: {
      auto& using_ = *core::cast<parser::UsingNode>(&node);
      for (parser::UsingVariableAssignment* assignment : using_.assignments()->assignmentSeq()) {
        TypeNode* name = traverse(*assignment->name(), resolver);
        // The value feeds the name, and uses in the expression are linked to the name, as with a
        // variable directive.
        edge(traverse(*assignment->value(), resolver), name);
      }
      edge(traverse(*using_.expr(), resolver), &typeNode);
      break;
    }
    case K::FunctionNode: functionNode(*core::cast<parser::FunctionNode>(&node), typeNode, resolver); break;
    case K::OverloadedFunctionNode: {
      // Each overload is reached through its name: the literal feeds the name and the name feeds
      // the overloaded function, in source order.
      for (parser::FunctionDirectiveNode* directive : core::cast<parser::OverloadedFunctionNode>(&node)->functionDirectives()) {
        TypeNode* name = traverse(*directive->variable(), resolver);
        edge(traverse(*directive->literal(), resolver), name);
        edge(name, &typeNode);
      }
      break;
    }
    case K::VariableReferenceNode:
      // The use has no children to walk. Its type arrives over the edge the resolver makes or
      // records, narrowed inside a conditional's branch.
      resolver.resolveVariable(*this, *core::cast<parser::VariableReferenceNode>(&node)->variable(), typeNode);
      break;
    case K::NamespaceNode:
      // A prefix is looked up like a variable, since the namespace directive declares it as one.
      resolver.resolveVariable(*this, *core::cast<parser::NamespaceNode>(&node)->prefix(), typeNode);
      break;
    case K::StringInterpolationNode:
      for (AstNode* part : node.children()) {
        if (!part || core::isa<parser::AnnotationNode>(part)) continue;
        // Each part is asked for a String on its own edge, so a part that does not fit can be told
        // from the others.
        edge(traverse(*part, resolver), &typeNode, std::nullopt, arena_->make<StringType>());
      }
      break;
    // Gets no edges; the reference's rule works from the syntax node alone.
    case K::TypeReferenceNode: break;
    case K::KeyValuePairNode:
    case K::NameValuePairNode: {
      AstNode* key = node.kind() == K::KeyValuePairNode ? core::cast<parser::KeyValuePairNode>(&node)->key()
                                                        : core::cast<parser::NameValuePairNode>(&node)->key();
      AstNode* value = node.kind() == K::KeyValuePairNode ? core::cast<parser::KeyValuePairNode>(&node)->value()
                                                          : core::cast<parser::NameValuePairNode>(&node)->value();
      AstNode* cond = node.kind() == K::KeyValuePairNode ? core::cast<parser::KeyValuePairNode>(&node)->cond()
                                                         : core::cast<parser::NameValuePairNode>(&node)->cond();
      // A key or attribute name written as plain text alone, and a number or text literal value,
      // are read by the pair's rule itself.
      if (!KeyTypeResolver::plainKeyName(*key)) edge(traverse(*key, resolver), &typeNode, EdgeLabels::NAME);
      // A skipped name or value leaves no edge, so the rule must take a missing label as a sign to
      // read the syntax.
      if (!KeyTypeResolver::plainValue(*value)) edge(traverse(*value, resolver), &typeNode, EdgeLabels::VALUE);
      // Carries no label and is told apart by its Boolean expectation alone.
      if (cond) edge(traverse(*cond, resolver), &typeNode, std::nullopt, arena_->make<BooleanType>());
      break;
    }
    case K::KeyNode:
    case K::DynamicKeyNode: {
      const bool dynamic = node.kind() == K::DynamicKeyNode;
      AstNode* name = dynamic ? core::cast<parser::DynamicKeyNode>(&node)->keyName() : core::cast<parser::KeyNode>(&node)->keyName();
      AstNode* attributes = dynamic ? core::cast<parser::DynamicKeyNode>(&node)->attr() : core::cast<parser::KeyNode>(&node)->attr();
      // A written name without namespace is read by the key's rule itself.
      if (dynamic || !KeyTypeResolver::literalName(node)) edge(traverse(*name, resolver), &typeNode, EdgeLabels::LOCALNAME);
      // A dynamic key has no namespace part of its own to walk.
      if (!dynamic) {
        if (AstNode* ns = core::cast<parser::KeyNode>(&node)->ns()) edge(traverse(*ns, resolver), &typeNode, EdgeLabels::NAMESPACE);
      }
      if (attributes) {
        // The attributes are attached straight to the key one by one; the node that groups them
        // gets none here.
        for (AstNode* attribute : attributes->children()) edge(traverse(*attribute, resolver), &typeNode, EdgeLabels::ATTRIBUTE);
      }
      break;
    }
    case K::NameNode:
    case K::MissingKeySelector: {
      auto& name = *core::cast<parser::NameNode>(&node);
      // A literal name is read from the syntax by the rule, as with keys; the namespace is walked
      // in either case.
      if (!KeyTypeResolver::literalName(node)) edge(traverse(*name.keyName(), resolver), &typeNode, EdgeLabels::LOCALNAME);
      if (name.ns()) edge(traverse(*name.ns(), resolver), &typeNode, EdgeLabels::NAMESPACE);
      break;
    }
    case K::DynamicNameNode:
      edge(traverse(*core::cast<parser::DynamicNameNode>(&node)->keyName(), resolver), &typeNode, EdgeLabels::LOCALNAME);
      break;
    case K::ObjectNode:
      node.forEachChild([&](AstNode* member) {
        if (!member || core::isa<parser::AnnotationNode>(member)) return;
        TypeNode* walked = traverse(*member, resolver);
        // A pair is a member as it stands. Anything else is spliced into the object and is asked
        // below for an object, an array of objects or null.
        if (member->kind() == K::KeyValuePairNode) {
          edge(walked, &typeNode);
          return;
        }
        CorvType* objects = arena_->make<ArrayType>(arena_->make<ObjectType>());
        CorvType* object = arena_->make<ObjectType>();
        CorvType* either = arena_->make<UnionType>(Types{objects, object, arena_->make<NullType>()});
        // The types are made per member and located at it, so a mismatch can point at the member
        // that caused it.
        for (CorvType* located : {objects, object, either}) located->withLocation(member->location());
        edge(walked, &typeNode, std::nullopt, either);
      });
      break;
    case K::AttributesNode:
      for (AstNode* attribute : core::cast<parser::AttributesNode>(&node)->attrs()) {
        // A name-value pair is taken as it is; any other attribute expression must give an object.
        TypeNode* walked = traverse(*attribute, resolver);
        edge(walked, &typeNode, std::nullopt,
             attribute->kind() == K::NameValuePairNode ? nullptr : arena_->make<ObjectType>());
      }
      break;
    case K::HeadTailArrayNode: {
      auto& array = *core::cast<parser::HeadTailArrayNode>(&node);
      edge(traverse(*array.head(), resolver), &typeNode, EdgeLabels::HEAD);
      edge(traverse(*array.tail(), resolver), &typeNode, EdgeLabels::TAIL);
      break;
    }
    case K::HeadTailObjectNode: {
      auto& object = *core::cast<parser::HeadTailObjectNode>(&node);
      edge(traverse(*object.headKey(), resolver), &typeNode, EdgeLabels::HEAD_KEY);
      edge(traverse(*object.headValue(), resolver), &typeNode, EdgeLabels::HEAD_VALUE);
      edge(traverse(*object.tail(), resolver), &typeNode, EdgeLabels::TAIL);
      break;
    }
    case K::ConditionalNode: {
      auto& conditional = *core::cast<parser::ConditionalNode>(&node);
      edge(traverse(*conditional.value(), resolver), &typeNode, EdgeLabels::VALUE);
      edge(traverse(*conditional.cond(), resolver), &typeNode, EdgeLabels::CONDITION_LABEL, arena_->make<BooleanType>());
      break;
    }
    case K::AndNode:
    case K::OrNode: {
      // Both operands are walked before either edge is made, and both are asked for a Boolean. The
      // node must have its two operands as its first children.
      auto children = node.children();
      TypeNode* left = traverse(*children[0], resolver);
      TypeNode* right = traverse(*children[1], resolver);
      edge(left, &typeNode, std::nullopt, arena_->make<BooleanType>());
      edge(right, &typeNode, std::nullopt, arena_->make<BooleanType>());
      break;
    }
    case K::IfNode:
    case K::UnlessNode: {
      // The first expression runs where the condition holds (if) or fails (unless).
      const bool unless = node.kind() == K::UnlessNode;
      AstNode* first = unless ? core::cast<parser::UnlessNode>(&node)->ifExpr() : core::cast<parser::IfNode>(&node)->ifExpr();
      AstNode* condition =
          unless ? core::cast<parser::UnlessNode>(&node)->condition() : core::cast<parser::IfNode>(&node)->condition();
      AstNode* other =
          unless ? core::cast<parser::UnlessNode>(&node)->elseExpr() : core::cast<parser::IfNode>(&node)->elseExpr();
      // Walked with the outer resolver: the condition itself must not be narrowed by what it
      // tests.
      TypeNode* tested = traverse(*condition, resolver);
      // The flag says whether the condition holds in the branch: true then false for `if`, false
      // then true for `unless`. Each branch has a wrapper of its own, so a name narrowed in one is
      // not narrowed the same way in the other. The arena holds the wrapper, as rules made in the
      // branch are given it.
      auto* whenFirst = arena_->make<WrappedResolver>(resolver, *tested, !unless);
      edge(traverse(*first, *whenFirst), &typeNode, EdgeLabels::IF);
      edge(tested, &typeNode, EdgeLabels::CONDITION_LABEL, arena_->make<BooleanType>());
      auto* whenOther = arena_->make<WrappedResolver>(resolver, *tested, unless);
      edge(traverse(*other, *whenOther), &typeNode, EdgeLabels::ELSE);
      break;
    }
    case K::PatternMatcherNode:
      patternMatcherNode(*core::cast<parser::PatternMatcherNode>(&node), typeNode, resolver);
      break;
    case K::UpdateNode: updateNode(*core::cast<parser::UpdateNode>(&node), typeNode, resolver); break;
    default:
      // Operators and calls are walked by traverseChain.
      if (core::isa<parser::CorvTypeNode>(&node)) {
        // A type expression is not walked child by child: its annotations are visited, then a
        // second node for the same syntax feeds the first.
        processChildAnnotationNodes(node, resolver);
        edge(createNode(node, resolver), &typeNode);
      } else {
        // The structure, condition, pattern and update rows wire the labels their rules read; until
        // those rules exist their nodes take their children unlabelled (the rule answers Any).
        traverseChildren(node, typeNode, resolver);
      }
      break;
  }
  // Comes after the children and uses the same resolver, so names in an annotation within a branch
  // are narrowed as well.
  processAnnotationsNodes(node, resolver);
}

}  // namespace corvane::ts
