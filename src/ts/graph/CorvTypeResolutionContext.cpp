/*
 * Types the graphs of one check with a stack of executors, each draining a worklist of nodes over
 * its own graph. Typing a function body for given arguments builds a sub-graph, registers it with
 * the root graph and runs it on a new executor pushed above the caller's, so the accessors for the
 * current graph, scopes and messages answer for the innermost run. Messages gather per syntax node
 * during a run and reach the parsing context when the run ends and its entry is popped.
 * Propagators, and collectors that hold no message, are passed on to later runs.
 */
#include "ts/graph/CorvTypeResolutionContext.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "ts/TypeSteps.h"
#include "ts/solver/ConstraintSet.h"
#include "ts/UntypedFunctionInference.h"
#include "ts/graph/TypeGraphBuilder.h"
#include "ts/resolvers/UnionSelections.h"

namespace corvane::ts {

using parser::CorvLocationRef;
using parser::MessageEntry;
using parser::MessageRef;

// --- NodeBaseMessageCollector.

CorvLocationRef NodeBaseMessageCollector::getCorrectLocation(const TypeNode& node, const CorvLocationRef& location) {
  CorvLocationRef own = node.location();
  // The placeholder for "no location" is recognised by identity. For a node at 10..20, a given
  // 12..15 is kept, while 30..35 or the placeholder is replaced by 10..20.
  if (location.get() != &parser::UnknownLocation::instance() && own->contains(*location)) return location;
  return own;
}

// Messages are keyed by the syntax node, so type nodes made for the same syntax node share one
// list, and dropping the messages of one drops those of the others. A key enters `order` only with
// its first message, which keeps it there once.
void NodeBaseMessageCollector::add(Entries& entries, const TypeNode& node, MessageEntry entry) {
  const parser::AstNode* key = node.astNode();
  auto found = entries.byNode.find(key);
  if (found == entries.byNode.end()) {
    entries.order.push_back(key);
    found = entries.byNode.emplace(key, std::vector<MessageEntry>{}).first;
  }
  found->second.push_back(std::move(entry));
}

void NodeBaseMessageCollector::error(MessageRef message, const TypeNode& node, CorvLocationRef location) {
  add(errors_, node, MessageEntry{getCorrectLocation(node, location), std::move(message)});
}

void NodeBaseMessageCollector::warning(MessageRef message, const TypeNode& node, CorvLocationRef location) {
  add(warnings_, node, MessageEntry{getCorrectLocation(node, location), std::move(message)});
}

void NodeBaseMessageCollector::unsafeLocationWarning(MessageRef message, const TypeNode& node,
                                                     CorvLocationRef location) {
  add(warnings_, node, MessageEntry{std::move(location), std::move(message)});
}

void NodeBaseMessageCollector::dropMessagesOf(const TypeNode& node) {
  for (Entries* entries : {&errors_, &warnings_}) {
    // `order` and `byNode` must hold the same keys: a key left in `order` alone would make the
    // `at` in `listing` throw. When the map had no entry, the linear scan of `order` is skipped.
    if (entries->byNode.empty() || entries->byNode.erase(node.astNode()) == 0) continue;
    entries->order.erase(std::remove(entries->order.begin(), entries->order.end(), node.astNode()),
                         entries->order.end());
  }
}

std::vector<MessageEntry> NodeBaseMessageCollector::listing(const Entries& entries) {
  std::vector<MessageEntry> all;
  for (const auto* key : entries.order) {
    const auto& list = entries.byNode.at(key);
    all.insert(all.end(), list.begin(), list.end());
  }
  // The sort must be stable to keep insertion order among equal offsets: starts 7 (a), 3 (b), 7
  // (c) come out as b, a, c.
  std::stable_sort(all.begin(), all.end(), [](const MessageEntry& a, const MessageEntry& b) {
    return a.location->startIndex() < b.location->startIndex();
  });
  return all;
}

// --- CorvTypeResolutionContext.

CorvTypeResolutionContext::CorvTypeResolutionContext(TypeGraph& rootGraph, parser::ParsingContext& parsingContext)
    : rootGraph_(rootGraph),
      parsingContext_(parsingContext),
      helper_(rootGraph.arena(), [this] { progress(); }),
      solver_{helper_, this, this},
      expectedUnions_(std::make_unique<ExpectedUnionLiterals>()) {
  // Set in the body because `solver_` is declared before `expectedUnions_` and so is initialized
  // first, when this pointer does not exist yet.
  solver_.unions = expectedUnions_.get();
  locationBlocks_.useSizedBlocks();
}

// Defined here, where the types that the header only forward-declares and holds by `unique_ptr`
// are complete.
CorvTypeResolutionContext::~CorvTypeResolutionContext() = default;

BuilderScratch* CorvTypeResolutionContext::builderScratch() {
  if (!builderScratch_) builderScratch_ = std::make_unique<BuilderScratch>();
  return builderScratch_.get();
}

UnionSelections& CorvTypeResolutionContext::unionSelections() {
  if (!unionSelections_) unionSelections_ = std::make_unique<UnionSelections>();
  return *unionSelections_;
}

// The copy joins the set only if the original is in it at this moment, so a copy of a copy works
// too. It leaves when the enclosing `NoImplicitBoundsScope` restores its saved set.
void CorvTypeResolutionContext::copyNoImplicitBound(const TypeParameter& original, const TypeParameter& copy) {
  if (noImplicitBounds_.count(&original)) noImplicitBounds_.insert(&copy);
}

void CorvTypeResolutionContext::coercedResults(const TypeNode& call, std::vector<std::int32_t> positions) {
  // Most calls take no coerced result: nothing kept, nothing to look up.
  if (positions.empty()) {
    // An earlier resolution of the same node may have recorded positions; they must not outlive a
    // resolution that coerced nothing.
    if (!coercedResults_.empty()) coercedResults_.erase(&call);
    return;
  }
  coercedResults_[&call] = std::move(positions);
}

void CorvTypeResolutionContext::annotateCoercedResults(const scope::ScopesNavigator& unit, core::Arena& arena) const {
  if (coercedResults_.empty()) return;
  // A call typed in several graphs (a body typed per call) runs once: every position counts.
  std::unordered_map<const parser::AstNode*, std::vector<std::int32_t>> byCall;
  for (const auto& [node, positions] : coercedResults_) {
    std::vector<std::int32_t>& all = byCall[node->astNode()];
    all.insert(all.end(), positions.begin(), positions.end());
  }
  // The walk goes over the unit's tree and not over the map, so recorded calls that belong to
  // other trees are simply never reached.
  for (parser::AstNode* call : unit.astNavigator().allWithType<parser::FunctionCallNode>()) {
    const auto found = byCall.find(call);
    if (found == byCall.end() || call->isAnnotatedWith<parser::CoercedResultsAnnotation>()) continue;
    std::vector<std::int32_t> positions = std::move(found->second);
    // `std::unique` removes only neighbouring duplicates, so the sort has to come first: {2, 0}
    // from one graph and {0} from another become {0, 0, 2}, then {0, 2}.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    call->annotate(arena.make<parser::CoercedResultsAnnotation>(std::move(positions)), arena);
  }
}

CorvTypeResolutionContext::NoImplicitBoundsScope::NoImplicitBoundsScope(CorvTypeResolutionContext& context,
                                                                        const NoImplicitBounds& added)
    : context_(context), saved_(context.noImplicitBounds_) {
  context_.noImplicitBounds_.insert(added.begin(), added.end());
}

// Puts the whole earlier set back instead of removing what was added: a parameter an enclosing
// scope had already listed stays, and copies registered in the meantime go. Scopes must therefore
// end in the reverse order of their creation.
CorvTypeResolutionContext::NoImplicitBoundsScope::~NoImplicitBoundsScope() {
  context_.noImplicitBounds_ = std::move(saved_);
}

// The type helper's callback may fire while no executor runs, hence the fallback to the parsing
// context of the check itself.
void CorvTypeResolutionContext::progress() const {
  parser::ParsingContext& context = stack_.empty() ? parsingContext_ : *stack_.back().parsingContext;
  context.notificationManager().progress();
}

void CorvTypeResolutionContext::noExecutor() { throw std::logic_error("No type inference executor is running"); }

// The caller has to call `run` on the result, which pops the entry pushed here. The graph, scopes
// and parsing context are held by plain pointer and must outlive that run. The returned reference
// survives further pushes, since the propagator lives on the heap and only its owning pointer
// moves with the stack.
CorvTypePropagator& CorvTypeResolutionContext::newExecutorWithContext(const scope::ScopesNavigator& scopes,
                                                                      TypeGraph& graph,
                                                                      parser::ParsingContext& parsingContext) {
  std::unique_ptr<CorvTypePropagator> executor;
  if (retired_.empty()) {
    executor = std::make_unique<CorvTypePropagator>(*this, graph);
  } else {
    // A retired propagator's run is over: it drives the new graph with its lists kept.
    executor = std::move(retired_.back());
    retired_.pop_back();
    executor->reuseFor(graph);
  }
  std::shared_ptr<NodeBaseMessageCollector> collector;
  // A use count of 1 means that only `spareCollector_` holds it. Someone who kept it through
  // `sharedNodeMessageCollector` would otherwise see the messages of an unrelated run appear in
  // it.
  if (spareCollector_ && spareCollector_.use_count() == 1 && spareCollector_->untouched()) {
    collector = std::move(spareCollector_);
  } else {
    collector = std::make_shared<NodeBaseMessageCollector>();
  }
  stack_.push_back(Values{&graph, std::move(executor), &scopes, &parsingContext, std::move(collector)});
  return *stack_.back().executor;
}

void CorvTypeResolutionContext::endContext() {
  // Refers into the top stack entry, so everything read through it has to come before the moves
  // and the pop below.
  const Values& values = top();
  parser::MessageCollector& collector = values.parsingContext->messageCollector();
  for (auto& entry : values.collector->nodeErrors()) collector.error(entry.message, entry.location);
  for (auto& entry : values.collector->nodeWarnings()) collector.warning(entry.message, entry.location);
  // The propagator that ends here is still running its `run`: it is released with the context.
  retired_.push_back(std::move(stack_.back().executor));
  spareCollector_ = std::move(stack_.back().collector);
  stack_.pop_back();
}

TypeGraph& CorvTypeResolutionContext::currentGraph() const { return *top().graph; }
const scope::ScopesNavigator& CorvTypeResolutionContext::currentScopeNavigator() const { return *top().scopes; }
parser::ParsingContext& CorvTypeResolutionContext::currentParsingContext() const { return *top().parsingContext; }
std::shared_ptr<NodeBaseMessageCollector> CorvTypeResolutionContext::sharedNodeMessageCollector() const {
  return top().collector;
}
// Answers null on an empty stack, unlike the accessors above, which go through `top` and throw.
const parser::VersionDirective* CorvTypeResolutionContext::currentSyntaxVersion() const {
  if (stack_.empty() || !stack_.back().scopes) return nullptr;
  return stack_.back().scopes->astNavigator().versionDirective();
}

// Counts nested runs, not distinct graphs' results: with graphs typing f, g and f on the stack, f
// gives 2 and g gives 1.
std::size_t CorvTypeResolutionContext::runsOfBody(const parser::AstNode* function) const {
  std::size_t count = 0;
  for (const Values& values : stack_) count += values.graph->typedFunction() == function ? 1 : 0;
  return count;
}

// The counter only grows. Messages dropped later, when a node is resolved again, stay counted, so
// a difference between two readings tells that something was reported, not that it survived.
void CorvTypeResolutionContext::error(MessageRef message, const TypeNode& node, CorvLocationRef location) {
  ++reports_;
  currentNodeMessageCollector().error(std::move(message), node, std::move(location));
}
void CorvTypeResolutionContext::warning(MessageRef message, const TypeNode& node, CorvLocationRef location) {
  ++reports_;
  currentNodeMessageCollector().warning(std::move(message), node, std::move(location));
}
void CorvTypeResolutionContext::unsafeLocationWarning(MessageRef message, const TypeNode& node,
                                                      CorvLocationRef location) {
  ++reports_;
  currentNodeMessageCollector().unsafeLocationWarning(std::move(message), node, std::move(location));
}

const CorvType* CorvTypeResolutionContext::resolveFunctionReturnType(parser::AstNode& function,
                                                                     const Types& arguments,
                                                                     const CorvType* expectedReturn,
                                                                     const ReferenceResolver& references,
                                                                     parser::MessageCollector* messages) {
  // The lookup uses the function node and the arguments only; `expectedReturn` matters just when
  // the body is built. A hit also passes on the messages stored with the entry, so each caller
  // that asks for messages receives those of the body. A hit on an entry whose run is still under
  // way may yield null.
  if (const auto* entry = rootGraph_.getFunctionSubGraph(&function, arguments)) {
    if (messages && entry->messageCollector) messages->mergeWith(*entry->messageCollector);
    TypeNode* node = entry->graph->findLocalNode(&function);
    return node ? node->resultType() : nullptr;
  }
  auto* literal = core::dynCast<parser::FunctionNode>(&function);
  if (!literal) throw std::logic_error("Not a function literal: " + function.toString());
  parser::ParsingContext& outer = currentParsingContext();
  const scope::ScopesNavigator& scopes = currentScopeNavigator();
  TypeGraphBuilder builder(outer, scopes, &currentGraph(), {}, expectedReturn, rootGraph_.sharedArena(),
                           nullptr, builderScratch());
  std::shared_ptr<TypeGraph> graph = builder.build(*literal, arguments, references.cleanResolver(rootGraph_.arena()));
  auto collector = std::make_shared<parser::MessageCollector>();
  // Registered before it runs: a direct recursion finds the entry and no type.
  rootGraph_.addFunctionSubGraph(&function, arguments, graph, collector);
  // The nested run reports into the collector registered with the entry, not into the caller's,
  // which is what lets later hits replay its messages. `inner` must live until `run` returns, as
  // the executor's stack entry only points to it.
  std::unique_ptr<parser::ParsingContext> inner = outer.withMessageCollector(collector);
  newExecutorWithContext(scopes, *graph, *inner).run();
  if (messages) messages->mergeWith(*collector);
  TypeNode* node = graph->findLocalNode(&function);
  return node ? node->resultType() : nullptr;
}

std::optional<const CorvType*> CorvTypeResolutionContext::resolveReturnType(const Types& arguments,
                                                                            const CorvType* expectedReturnType,
                                                                            const DynamicReturnType& dynamicReturn,
                                                                            bool resolveDR,
                                                                            parser::MessageCollector& collector) {
  // The empty optional keeps "not attempted" apart from an attempt that yields a null type.
  // Without an executor there is no current graph or scope to type a body in.
  if (!dynamicReturn.node() || stack_.empty()) return std::nullopt;
  return inferUntypedFunctionReturn(*this, arguments, expectedReturnType, dynamicReturn, resolveDR, collector);
}

// --- CorvTypePropagator.

void CorvTypePropagator::run() {
  scheduleNodes();
  start();
  // Must stay the last step: it pops the top of the stack, which has to be this propagator's
  // entry, and hands the propagator over for reuse.
  context_.endContext();
}

void CorvTypePropagator::reuseFor(TypeGraph& graph) {
  // If the graph refuses the claim, `own_` is null and the schedule numbers of all its nodes are
  // kept in `others_` instead of in the nodes.
  own_ = graph.claimScheduling(this) ? &graph : nullptr;
  gate_ = nullptr;
  queue_.clear();
  waiting_.clear();
  // `lastSchedule_` goes on: a number an earlier graph's node or `others_` still holds matches no
  // new entry.
}

void CorvTypePropagator::scheduleElsewhere(TypeNode* node) {
  // A node held by the gate gets neither a number nor a queue entry; an entry it already has stays
  // current.
  if (gate_ && !gate_->admits(*node)) {
    gate_->hold(*node);
    return;
  }
  // Zero is reserved for "not queued", so after 4294967295 the counter skips 0 and goes on with 1.
  if (++lastSchedule_ == 0) lastSchedule_ = 1;
  if (own_ && node->parentGraph() == own_) {
    node->schedule_ = lastSchedule_;
  } else {
    others_.update(node, lastSchedule_);
  }
  queue_.push_back(Entry{node, lastSchedule_});
}

void CorvTypePropagator::scheduleNodes() {
  for (TypeNode* node : context_.currentGraph().nodes()) {
    if (node->allDependenciesResolved()) {
      scheduleNode(node);
      continue;
    }
    // A node that still lacks inputs is not queued here; only its edges from other graphs are
    // followed, to get moving whatever they wait for. Each such edge starts with an empty path.
    for (Edge* edge : node->incomingEdges()) {
      if (!edge->crossGraphEdge()) continue;
      std::vector<TypeNode*> stack;
      scheduleDependencies(edge, stack);
    }
  }
}

// Walks backwards from an edge until it finds something to start: a target whose edge already has
// its type, a source with a result to push along the edge, or a source without inputs. Otherwise
// it goes on through the source's own inputs.
void CorvTypePropagator::scheduleDependencies(Edge* edge, std::vector<TypeNode*>& stack) {
  if (edge->incomingTypeDefined()) {
    context_.currentExecutor().scheduleNode(edge->target());
    return;
  }
  TypeNode* source = edge->source();
  if (const CorvType* result = source->resultType()) {
    edge->propagateType(result, context_);
    return;
  }
  if (source->incomingEdges().empty()) {
    scheduleNode(source);
    return;
  }
  // `stack` holds the sources on the current path only, so a cycle A, B, A ends at the second A,
  // while a node reached by two separate paths is followed on both.
  for (const TypeNode* onPath : stack) {
    if (onPath->sameAs(*source)) return;
  }
  stack.push_back(source);
  const auto& inputs = source->incomingEdges();
  // Iterates over a copy, so the loop stays valid even if the recursion changes the source's
  // edges.
  for (Edge* input : std::vector<Edge*>(inputs.begin(), inputs.end())) {
    // Skips an input that comes straight from the node this edge leads to, a loop of two nodes
    // that would lead back to where the walk came from.
    if (input->source()->sameAs(*edge->target())) continue;
    scheduleDependencies(input, stack);
  }
  stack.pop_back();
}

void CorvTypePropagator::start() {
  // Example: A can answer partially but lacks an input, and B is queued behind it. A moves to
  // `waiting_` and B runs. If B's result schedules A again, A's new entry runs and the waiting one
  // turns stale; if not, A returns with `waited` set, which stops it from being put off a second
  // time.
  while (true) {
    if (queue_.empty()) {
      if (waiting_.empty()) return;
      // Nothing else runs before them: they answer with the inputs they have (a recursion's
      // partial answer), in the order they waited.
      for (Entry& entry : waiting_) {
        entry.waited = true;
        queue_.push_back(entry);
      }
      waiting_.clear();
    }
    const Entry entry = queue_.front();
    queue_.pop_front();
    TypeNode* node = entry.node;
    std::uint32_t* current = scheduleOf(node);
    if (!current || *current != entry.schedule) continue;  // scheduled again later
    // Putting a node off makes sense only while other entries are queued; with an empty queue it
    // resolves at once.
    if (!entry.waited && !queue_.empty() && node->resolver().supportsPartialResolution() &&
        !node->allDependenciesResolved()) {
      waiting_.push_back(entry);  // still the node's current entry
      continue;
    }
    *current = 0;
    // The node's number is already 0 here, so scheduling it from within its own `resolve` creates
    // a valid new entry. Clearing the number afterwards would make that entry look stale and lose
    // it.
    try {
      node->resolve(context_);
    } catch (const TypesNestedTooDeeply&) {
      rethrowLocatedAt(node->location());
    } catch (const parser::LocatedCompilationOutOfMemory&) {
      // Passed on unchanged and caught ahead of `std::bad_alloc`: a nested run has already
      // attached the location of the inner node, which is more precise than this one's.
      throw;
    } catch (const std::bad_alloc&) {
      throw parser::LocatedCompilationOutOfMemory(node->location());
    }
  }
}

}  // namespace corvane::ts
