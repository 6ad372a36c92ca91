#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parser/ast/AstNode.h"
#include "scope/Reference.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/graph/TypeGraph.h"
#include "utils/AddressMap.h"

namespace corvane::parser {
class ParsingContext;
class NameIdentifier;
class FunctionNode;
class AnnotationNode;
class PatternExpressionNode;
class PatternMatcherNode;
class UpdateNode;
}  // namespace corvane::parser
namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::ts {

class TypeGraphBuilder;
class ScopeGraphTypeReferenceResolver;

// How the walk resolves a use of a variable into a (pending) edge from its declaration. The
// edge's label, if any, is a fixed constant of EdgeLabels or one the builder's arena keeps: it is
// held as it is until the edge is made.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  // The same narrowing with nothing remembered; made in the arena when it is new.
  virtual const ReferenceResolver& cleanResolver(TypeArena& arena) const = 0;
  virtual void resolveVariable(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                               const EdgeLabel* label = nullptr) const = 0;
  // The same for a name the scopes resolved already (to `reference`); a linker that does not
  // take the reference resolves the name again.
  virtual void linkResolved(TypeGraphBuilder& builder, const parser::NameIdentifier& name,
                            const scope::Reference& reference, TypeNode& use, const EdgeLabel* label) const {
    (void)reference;
    resolveVariable(builder, name, use, label);
  }
};

// Records the pending edge of every name the scopes resolve; reports the others.
class DefaultResolver final : public ReferenceResolver {
 public:
  static const DefaultResolver& instance();
  const ReferenceResolver& cleanResolver(TypeArena&) const override { return *this; }
  void resolveVariable(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                       const EdgeLabel* label = nullptr) const override;
  void linkResolved(TypeGraphBuilder& builder, const parser::NameIdentifier& name, const scope::Reference& reference,
                    TypeNode& use, const EdgeLabel* label) const override;
};

// The linker of a branch a condition guards: each declaration used in the branch is routed through
// one narrowing node (fed by the declaration through the inner linker and by the condition), created
// at its first use. Nested branches wrap the outer wrapper.
class WrappedResolver final : public ReferenceResolver {
 public:
  WrappedResolver(const ReferenceResolver& inner, TypeNode& condition, bool branch)
      : inner_(inner), condition_(condition), branch_(branch) {}
  const ReferenceResolver& cleanResolver(TypeArena& arena) const override;
  void resolveVariable(TypeGraphBuilder& builder, const parser::NameIdentifier& name, TypeNode& use,
                       const EdgeLabel* label = nullptr) const override;
  void linkResolved(TypeGraphBuilder& builder, const parser::NameIdentifier& name, const scope::Reference& reference,
                    TypeNode& use, const EdgeLabel* label) const override;

 private:
  const ReferenceResolver& inner_;
  TypeNode& condition_;
  bool branch_;
  // One builder walks a branch at a time; the cache is its memory of the branch (a few
  // declarations, linked in the builder's arena, the latest first).
  struct Narrowed {
    scope::Reference reference;
    TypeNode* node;
    const Narrowed* next;
  };
  mutable const Narrowed* cache_ = nullptr;
};

// A use whose declaration's node is linked after the walk (the label as ReferenceResolver has it).
struct ReferenceEdge {
  scope::Reference source;
  TypeNode* target;
  const EdgeLabel* label;
};

// The lists a builder walks with, handed from one build of a check to the next with their room:
// the uses to link and traverseChain's stacks (all empty between builds).
struct BuilderScratch {
  // An operand of a chain link and the label of its edge.
  struct Operand {
    parser::AstNode* node;
    const EdgeLabel* label;
  };
  // A link of a chain: its operands end at `end` on the operand stack; `nested` is the nested
  // link's operand (`end` when none).
  struct Link {
    parser::AstNode* ast;
    TypeNode* type;
    std::size_t end;
    std::size_t nested;
  };
  std::vector<ReferenceEdge> referenceEdges;
  std::vector<Link> links;
  std::vector<Operand> operands;
};

// Turns one unit (document, module, or function body for one call) into one graph: nodes and
// edges in walk order, references linked once every declaration has its node. Used once.
class TypeGraphBuilder {
 public:
  // `implicitInputs`: the host's inputs by name with their types (null: none known).
  TypeGraphBuilder(parser::ParsingContext& parsingContext, const scope::ScopesNavigator& scope,
                   TypeGraph* parentGraph, std::vector<std::pair<std::string, const CorvType*>> implicitInputs,
                   const CorvType* expectedOutput, std::shared_ptr<core::Arena> arena,
                   std::shared_ptr<CorvTypeReferenceResolver> typeResolver, BuilderScratch* scratch = nullptr);

  std::shared_ptr<TypeGraph> build(parser::AstNode& root);
  // Functions' written parameter and result types are converted when their nodes first resolve
  // (for a graph resolved on demand), not while the graph is built.
  void deferWrittenTypes() noexcept { deferWrittenTypes_ = true; }
  std::shared_ptr<TypeGraph> build(parser::FunctionNode& function, const Types& arguments,
                                   const ReferenceResolver& resolver);

  // `label`: null, a fixed constant, or one the builder's arena keeps (see ReferenceResolver).
  void addReferenceEdge(const scope::Reference& reference, TypeNode& use, const EdgeLabel* label);
  parser::ParsingContext& parsingContext() const noexcept { return parsingContext_; }
  const scope::ScopesNavigator& scope() const noexcept { return scope_; }
  TypeArena& arena() const noexcept { return *arena_; }

  TypeNode* traverse(parser::AstNode& node, const ReferenceResolver& resolver);
  // An operator or call and the operators and calls nested in it as operands, walked without
  // recursing down that chain, in the order traverse takes them.
  TypeNode* traverseChain(parser::AstNode& node, const ReferenceResolver& resolver);
  TypeNode* createNode(parser::AstNode& node, const ReferenceResolver& resolver);
  TypeNode* createNode(parser::AstNode& node, const CorvTypeResolver* rule);
  Edge* edge(TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label = std::nullopt,
             const CorvType* expected = nullptr, bool supportsCoercion = true);
  // A label given in place (most are the fixed vocabulary's constants): no copy of its name.
  Edge* edge(TypeNode* source, TypeNode* target, const EdgeLabel& label, const CorvType* expected = nullptr,
             bool supportsCoercion = true);
  // A label held as ReferenceResolver holds it (null for none), stored as it is.
  Edge* keptLabelEdge(TypeNode* source, TypeNode* target, const EdgeLabel* label);

  // The node a use in this build reads `node`'s type from: the node itself where this compilation
  // made it, else (a node of a module's graph, shared by every compilation that imports it and
  // written by none) a detached node of this build that hands on a copy of its finished type.
  TypeNode* readableNode(TypeNode& node);

  // The first node made for the syntax node in this build, else null.
  TypeNode* findLocalNode(const parser::AstNode* node) const;
  TypeNode* findNode(const parser::AstNode* node) const;

  using ChainOperand = BuilderScratch::Operand;

 private:
  using ChainLink = BuilderScratch::Link;
  struct DirectivesResult {
    const CorvType* output = nullptr;
  };
  std::shared_ptr<TypeGraph> createTypeGraph();
  void link(const ReferenceEdge& reference);
  TypeNode* resolveReferenceNode(const scope::Reference& reference, TypeGraph** moduleGraph);
  // This build's detached node for a declaration of a module's graph (see readableNode).
  TypeNode* detachedNode(TypeNode& declaration);
  void traverseNode(parser::AstNode& node, TypeNode& typeNode, const ReferenceResolver& resolver);
  void traverseChildren(parser::AstNode& node, TypeNode& parent, const ReferenceResolver& resolver,
                        std::optional<EdgeLabel> label = std::nullopt);
  DirectivesResult processDirectives(const std::vector<parser::AstNode*>& directives,
                                     const ReferenceResolver& resolver);
  DirectivesResult processDirective(parser::AstNode& directive, const ReferenceResolver& resolver);
  void processAnnotationsNodes(const parser::AstNode& node, const ReferenceResolver& resolver);
  void processChildAnnotationNodes(parser::AstNode& node, const ReferenceResolver& resolver);
  void functionNode(parser::FunctionNode& function, TypeNode& node, const ReferenceResolver& resolver);
  // A function literal of the names (no types, no defaults) whose body is `body`, made in the
  // graph's arena: the form a pattern or update case is typed in, per call.
  parser::FunctionNode* syntheticFunction(std::vector<parser::NameIdentifier*> names, parser::AstNode& body);
  TypeNode* buildPattern(parser::PatternExpressionNode& pattern, TypeNode& matched, parser::AstNode& caseExpression,
                         parser::FunctionNode& result, bool patternEdge, const ReferenceResolver& resolver);
  void patternMatcherNode(parser::PatternMatcherNode& match, TypeNode& node, const ReferenceResolver& resolver);
  void updateNode(parser::UpdateNode& update, TypeNode& node, const ReferenceResolver& resolver);
  const CorvType* convert(const parser::AstNode& typeExpression);
  void progress() const;

  parser::ParsingContext& parsingContext_;
  const scope::ScopesNavigator& scope_;
  TypeGraph* parentGraph_;
  std::vector<std::pair<std::string, const CorvType*>> implicitInputs_;
  const CorvType* expectedOutput_;
  std::shared_ptr<core::Arena> arena_;
  std::shared_ptr<CorvTypeReferenceResolver> typeResolver_;
  bool deferWrittenTypes_ = false;
  std::vector<TypeNode*> nodes_;
  // The first node made per syntax node, over nodes_[0, indexedNodes_): made once the searches of
  // the list have read a few times its length (searchedNodes_), and extended by the nodes made since.
  mutable utils::AddressMap<const parser::AstNode, TypeNode*> firstNodes_;
  mutable std::size_t indexedNodes_ = 0;
  mutable std::size_t searchedNodes_ = 0;
  std::vector<ReferenceEdge> referenceEdges_;
  // traverseChain's stacks of links and operands (empty between walks).
  std::vector<ChainLink> chainLinks_;
  std::vector<ChainOperand> chainOperands_;
  // Where the lists came from and go back once the graph is made (null: the builder's own).
  BuilderScratch* scratch_;
  // The module graphs cross-module references were linked against (kept alive with this graph).
  std::vector<std::shared_ptr<TypeGraph>> moduleGraphs_;
  // Per module node a use reached: the detached node that hands its type to every use, made once
  // for the node's type it was made of.
  struct Detached {
    const CorvType* of;
    TypeNode* node;
  };
  utils::AddressMap<const TypeNode, Detached> detached_;
};

}  // namespace corvane::ts
