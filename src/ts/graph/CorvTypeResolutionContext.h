#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/ObjectBlocks.h"
#include "parser/MessageCollector.h"
#include "ts/TypeHelper.h"
#include "ts/graph/TypeGraph.h"
#include "ts/solver/Constraint.h"
#include "utils/AddressMap.h"

namespace corvane::parser {
class ParsingContext;
class VersionDirective;
}  // namespace corvane::parser
namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::ts {

class CorvTypePropagator;
class ReferenceResolver;
class UnionSelections;
struct BuilderScratch;

// The messages of one executor's nodes, per syntax node, so a node's earlier messages are dropped
// before it runs again. Nothing is de-duplicated here; listings are sorted by start offset.
class NodeBaseMessageCollector {
 public:
  void error(parser::MessageRef message, const TypeNode& node,
             parser::CorvLocationRef location = parser::UnknownLocation::ref());
  void warning(parser::MessageRef message, const TypeNode& node,
               parser::CorvLocationRef location = parser::UnknownLocation::ref());
  // Kept at its location even outside the node.
  void unsafeLocationWarning(parser::MessageRef message, const TypeNode& node, parser::CorvLocationRef location);
  void clearMessagesFor(const TypeNode& node) {
    // Most resolutions leave no message: nothing to look up.
    if (errors_.byNode.empty() && warnings_.byNode.empty()) return;
    dropMessagesOf(node);
  }
  std::vector<parser::MessageEntry> nodeErrors() const { return listing(errors_); }
  // Whether nothing was ever reported here (such a collector is as good as a new one).
  bool untouched() const noexcept {
    return errors_.order.empty() && warnings_.order.empty() && errors_.byNode.empty() && warnings_.byNode.empty();
  }
  std::vector<parser::MessageEntry> nodeWarnings() const { return listing(warnings_); }

  static parser::CorvLocationRef getCorrectLocation(const TypeNode& node, const parser::CorvLocationRef& location);

 private:
  // Insertion-ordered per syntax node (the order of equal offsets of different nodes is fixed).
  struct Entries {
    std::vector<const parser::AstNode*> order;
    std::unordered_map<const parser::AstNode*, std::vector<parser::MessageEntry>> byNode;
  };
  static void add(Entries& entries, const TypeNode& node, parser::MessageEntry entry);
  void dropMessagesOf(const TypeNode& node);
  static std::vector<parser::MessageEntry> listing(const Entries& entries);
  Entries errors_;
  Entries warnings_;
};

// The context of one type check: the root graph (registry of function sub-graphs), the relations
// over the root graph's arena, and a stack of executors (nested for function bodies typed per
// call). One thread.
class CorvTypeResolutionContext final : public DynamicReturnInference {
 public:
  CorvTypeResolutionContext(TypeGraph& rootGraph, parser::ParsingContext& parsingContext);
  ~CorvTypeResolutionContext() override;

  TypeGraph& rootGraph() const noexcept { return rootGraph_; }
  const TypeHelper& typeHelper() const noexcept { return helper_; }
  const SolverContext& solverContext() const noexcept { return solver_; }
  TypeArena& arena() const noexcept { return rootGraph_.arena(); }
  // Where the nodes' own locations are made (counted objects side by side, not one heap block
  // each); what outlives the check keeps its block.
  core::ObjectBlocks& locationBlocks() noexcept { return locationBlocks_; }
  // The lists the graph builders of this check's bodies walk with, passed from one to the next.
  BuilderScratch* builderScratch();
  void progress() const;
  // Set for a unit known to type-check without a message: a function literal whose parameters and
  // result are all declared takes that signature, its body left untyped.
  bool trustsDeclaredSignatures() const noexcept { return trustDeclaredSignatures_; }
  void trustDeclaredSignatures(bool trust) noexcept { trustDeclaredSignatures_ = trust; }

  // A propagator over the graph with a new node collector, current until its run ends.
  CorvTypePropagator& newExecutorWithContext(const scope::ScopesNavigator& scopes, TypeGraph& graph,
                                             parser::ParsingContext& parsingContext);
  // Hands the current collector's errors, then warnings (by start offset) to the parsing context
  // and leaves the executor.
  void endContext();

  TypeGraph& currentGraph() const;
  CorvTypePropagator& currentExecutor() const { return *top().executor; }
  const scope::ScopesNavigator& currentScopeNavigator() const;
  parser::ParsingContext& currentParsingContext() const;
  NodeBaseMessageCollector& currentNodeMessageCollector() const { return *top().collector; }
  // The current node collector, kept by the caller past the end of its run.
  std::shared_ptr<NodeBaseMessageCollector> sharedNodeMessageCollector() const;
  // Whether an executor runs, and how many of those under way type the body of `function` for a
  // call (drive a graph typing it: `TypeGraph::typedFunction`).
  bool running() const noexcept { return !stack_.empty(); }
  std::size_t runsOfBody(const parser::AstNode* function) const;
  // The version directive of the unit the current executor types; null when the unit has none
  // (the default version, 2.0) or no executor runs.
  const parser::VersionDirective* currentSyntaxVersion() const;

  void error(parser::MessageRef message, const TypeNode& node,
             parser::CorvLocationRef location = parser::UnknownLocation::ref());
  void warning(parser::MessageRef message, const TypeNode& node,
               parser::CorvLocationRef location = parser::UnknownLocation::ref());
  void unsafeLocationWarning(parser::MessageRef message, const TypeNode& node, parser::CorvLocationRef location);
  void clearMessageFor(const TypeNode& node) { currentNodeMessageCollector().clearMessagesFor(node); }
  // How many messages the check has reported through the three above.
  std::size_t reports() const noexcept { return reports_; }
  // The value selections over long unions of objects of this check.
  UnionSelections& unionSelections();

  // The type parameters that the call checks under way take as having no implicit bound: the
  // parameters of the candidates being checked and the per-call copies of those. A check nested
  // in a candidate's check (a lambda's body typed for it) sees its enclosing checks' parameters.
  const NoImplicitBounds& noImplicitBounds() const noexcept { return noImplicitBounds_; }
  // A per-call copy of a parameter without implicit bound has none either, for as long as the
  // check that holds the original runs.
  void copyNoImplicitBound(const TypeParameter& original, const TypeParameter& copy);
  // Adds parameters for its lifetime; the set is back as it was when it ends (also by an exception).
  class NoImplicitBoundsScope {
   public:
    NoImplicitBoundsScope(CorvTypeResolutionContext& context, const NoImplicitBounds& added);
    ~NoImplicitBoundsScope();
    NoImplicitBoundsScope(const NoImplicitBoundsScope&) = delete;
    NoImplicitBoundsScope& operator=(const NoImplicitBoundsScope&) = delete;

   private:
    CorvTypeResolutionContext& context_;
    NoImplicitBounds saved_;
  };

  // The positions of a call's arguments that its last resolution took only through coerced
  // results of the functions they hold (`ResolutionResult::coercedResults`); none forgets them.
  // Kept per call node of every graph of the check.
  void coercedResults(const TypeNode& call, std::vector<std::int32_t> positions);
  // Marks each call of the unit's own tree that some graph recorded positions for with a
  // `CoercedResultsAnnotation` of their union, made in `arena` (the tree's): its translation
  // coerces those results at run time, as the check did. A call of another unit's tree (a module's
  // body typed for a call of this unit) is left as it is.
  void annotateCoercedResults(const scope::ScopesNavigator& unit, core::Arena& arena) const;

  // The function node's type for the argument types, from the body typed in a sub-graph of the
  // root graph: cached per function node and structurally equal arguments, registered before its
  // run so that a direct recursion reads the entry (no type yet) instead of typing it again.
  const CorvType* resolveFunctionReturnType(parser::AstNode& function, const Types& arguments,
                                            const CorvType* expectedReturn, const ReferenceResolver& references,
                                            parser::MessageCollector* messages = nullptr);
  std::optional<const CorvType*> resolveReturnType(const Types& arguments, const CorvType* expectedReturnType,
                                                   const DynamicReturnType& dynamicReturn, bool resolveDR,
                                                   parser::MessageCollector& collector) override;

 private:
  struct Values {
    TypeGraph* graph;
    std::unique_ptr<CorvTypePropagator> executor;
    const scope::ScopesNavigator* scopes;
    parser::ParsingContext* parsingContext;
    std::shared_ptr<NodeBaseMessageCollector> collector;
  };
  // The running executor's entry (a resolution step reads it several times).
  const Values& top() const {
    if (stack_.empty()) [[unlikely]] noExecutor();
    return stack_.back();
  }
  [[noreturn]] static void noExecutor();

  TypeGraph& rootGraph_;
  parser::ParsingContext& parsingContext_;
  TypeHelper helper_;
  SolverContext solver_;
  std::vector<Values> stack_;
  // Propagators whose run ended, taken again by the next executor.
  std::vector<std::unique_ptr<CorvTypePropagator>> retired_;
  // The message collector of the last executor that ended: the next one takes it when nobody else
  // holds it and it never took a message.
  std::shared_ptr<NodeBaseMessageCollector> spareCollector_;
  std::unique_ptr<BuilderScratch> builderScratch_;
  std::unique_ptr<ExpectedUnionLiterals> expectedUnions_;
  std::unique_ptr<UnionSelections> unionSelections_;
  std::size_t reports_ = 0;
  NoImplicitBounds noImplicitBounds_;
  std::unordered_map<const TypeNode*, std::vector<std::int32_t>> coercedResults_;
  bool trustDeclaredSignatures_ = false;
  // Sized blocks: from the heap, reused per thread, holding about what a check made (a module's
  // graph keeps its locations as long as it lives).
  core::ObjectBlocks locationBlocks_;
};

// Drives one graph to a fixed point: FIFO worklist, a node at most once (scheduling a queued node
// moves it to the back: its earlier entry is left in the queue, stale, and skipped).
class CorvTypePropagator {
 public:
  // Decides which scheduled nodes are queued; the others it holds for later.
  class Gate {
   public:
    virtual ~Gate() = default;
    virtual bool admits(const TypeNode& node) const = 0;
    virtual void hold(TypeNode& node) = 0;
  };

  // `graph`: the graph it drives (its nodes keep their schedule numbers themselves).
  CorvTypePropagator(CorvTypeResolutionContext& context, TypeGraph& graph)
      : context_(context), own_(graph.claimScheduling(this) ? &graph : nullptr) {}
  void run();
  // Drives `graph` from now on: a propagator whose run ended, its queue empty.
  void reuseFor(TypeGraph& graph);
  void scheduleNode(TypeNode* node) {
    // A node of the graph it drives, without a gate: numbered and queued in place.
    if (gate_ || !own_ || node->parentGraph() != own_) [[unlikely]] {
      scheduleElsewhere(node);
      return;
    }
    if (++lastSchedule_ == 0) lastSchedule_ = 1;
    node->schedule_ = lastSchedule_;
    queue_.push_back(Entry{node, lastSchedule_});
  }
  void scheduleNodes();
  void start();
  void scheduleDependencies(Edge* edge, std::vector<TypeNode*>& stack);
  void gateWith(Gate* gate) noexcept { gate_ = gate; }

 private:
  // Through the gate, or for a node of another graph (numbered in `others_`).
  void scheduleElsewhere(TypeNode* node);
  // The current number of a node: in the node for one of the graph it drives, else in `others_`
  // (0: not queued).
  std::uint32_t* scheduleOf(TypeNode* node) {
    if (own_ && node->parentGraph() == own_) return &node->schedule_;
    return others_.get(node);
  }

  CorvTypeResolutionContext& context_;
  TypeGraph* own_;
  Gate* gate_ = nullptr;
  // Entries by schedule number. The numbers wrap around past zero: a stale entry could match only
  // after 2^32 entries behind it in the queue.
  struct Entry {
    TypeNode* node;
    std::uint32_t schedule;
    bool waited = false;  // set once the entry waited for the queue to empty
  };
  std::deque<Entry> queue_;
  // Entries of nodes that can answer with some inputs missing, popped while other nodes were
  // queued: they run once the queue is empty (or, rescheduled, with their inputs in), so an `if`
  // whose branches arrive one by one answers once.
  std::vector<Entry> waiting_;
  utils::AddressMap<TypeNode, std::uint32_t> others_;
  std::uint32_t lastSchedule_ = 0;
};

}  // namespace corvane::ts
