/*
 * Type-checks one scoped unit. It collects the implicit inputs and the expected output type, lets
 * a TypeGraphBuilder turn the syntax tree into a graph, then either returns the graph with
 * on-demand resolution installed or runs the whole propagation first. Owners of what the graph
 * points into are handed to the graph before it leaves. Exceptions of the check become a
 * diagnostic and a result without a graph, except a failed allocation, which passes on.
 */
#include "ts/graph/TypeCheckingPhase.h"

#include <memory>
#include <typeinfo>
#include <vector>

#include "parser/exception/ParseException.h"
#include "parser/messages/Diagnostics.h"
#include "scope/ScopesNavigator.h"
#include "ts/UnitTypeResolvers.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/DataGraphDotEmitter.h"
#include "ts/graph/OnDemandResolution.h"
#include "ts/graph/TypeGraphBuilder.h"
#include "utils/StandardStreams.h"

namespace corvane::ts {

namespace {

parser::MessageRef unexpected(std::string text) {
  return parser::DefaultMessage::make("UnexpectedException", std::move(text), parser::TypePhaseCategory::instance());
}

}  // namespace

parser::PhaseResult<parser::TypeCheckingResult> TypeCheckingPhase::doCall(const parser::ScopeGraphResult& input,
                                                                          parser::ParsingContext& context) const {
  using Result = parser::TypeCheckingResult;
  // Messages of the check hold types of the graph's arena and of what the graph retains; they are
  // rendered after the check's result is gone, so the collector keeps the graph when it got any.
  parser::MessageCollector& collector = context.messageCollector();
  // Counts on entry, since the collector may already hold messages: with 2 errors before and 3
  // after the graph is kept, with equal counts it is not.
  const std::size_t errorsBefore = collector.errorMessages().size();
  const std::size_t warningsBefore = collector.warningMessages().size();
  // Declared outside the try and before the guard, so it is still there when the guard's
  // destructor reads it, also after a catch clause.
  std::shared_ptr<TypeGraph> graph;
  struct KeepGraph {
    parser::MessageCollector& collector;
    std::shared_ptr<TypeGraph>& graph;
    std::size_t errors, warnings;
    // Runs on each way out. A check that fails during propagation still keeps its graph, as the
    // catch clause has added its message by then; a failed build leaves the graph null.
    ~KeepGraph() {
      if (graph && (collector.errorMessages().size() != errors || collector.warningMessages().size() != warnings))
        collector.retain(graph);
    }
  } keep{collector, graph, errorsBefore, warningsBefore};
  try {
    std::vector<std::pair<std::string, const CorvType*>> implicitInputs;
    std::vector<std::shared_ptr<const CorvType>> kept;
    for (const auto& entry : context.implicitInput()) {
      kept.push_back(entry.type);
      bool replaced = false;
      // A repeated name keeps its first place and takes the last type: x:A, y:B, x:C gives x:C,
      // y:B.
      for (auto& [name, type] : implicitInputs) {
        if (name == entry.name) {
          type = entry.type.get();
          replaced = true;
        }
      }
      if (!replaced) implicitInputs.emplace_back(entry.name, entry.type.get());
    }
    kept.push_back(context.expectedOutputType());
    const scope::ScopesNavigator& scopes = *input.scope();
    auto resolvers = std::make_shared<UnitTypeResolvers>(input.scope());
    // The pointer leads to the root resolver but shares ownership of the whole resolver set, which
    // therefore lives as long as the graph holds it.
    std::shared_ptr<CorvTypeReferenceResolver> typeResolver(resolvers, &resolvers->root());
    auto arena = std::make_shared<core::Arena>();
    TypeGraphBuilder builder(context, scopes, nullptr, std::move(implicitInputs), context.expectedOutputType().get(),
                             arena, typeResolver);
    // Must come before the build, which asks for this while it walks parameters and return types.
    if (trustDeclaredSignatures_) builder.deferWrittenTypes();
    graph = builder.build(*input.astNode());
    // The builder got raw pointers; until here the local list owned their types.
    for (auto& type : kept) graph->retain(type);
    graph->retain(input.sharedArena());
    if (trustDeclaredSignatures_) {
      // Such a unit adds no message: its nodes are resolved as requests reach them.
      graph->retain(input.scope());
      graph->resolveOnDemand(std::make_unique<OnDemandResolution>(*graph, scopes, context, true));
      return parser::successResult(Result(input, graph), context);
    }
    CorvTypeResolutionContext resolution(*graph, context);
    resolution.trustDeclaredSignatures(trustDeclaredSignatures_);
    DataGraphDotEmitter::debugLog(*graph, "TypeCheckPre");
    resolution.newExecutorWithContext(scopes, *graph, context).run();
    resolution.annotateCoercedResults(scopes, input.arena());
    DataGraphDotEmitter::debugLog(*graph, "TypeCheckPost");
    return parser::successResult(Result(input, graph), context);
  } catch (const parser::ParseTimeOutException& timeout) {
    context.messageCollector().error(unexpected("Type checking took: " + std::to_string(timeout.timeTaken()) +
                                                "ms, which exceeds the max time: " +
                                                std::to_string(timeout.maxTime()) + "ms"),
                                     parser::UnknownLocation::ref());
    // The exception is passed on with the result, unlike for a located failure, which leaves only
    // its message.
    return parser::panicResult<Result>(std::current_exception(), context);
  } catch (const parser::LocatableException& located) {
    parser::LocationRef location = located.location();
    // Null for a location of another kind; the message then gets the unknown location.
    const auto* place = core::dynCast<parser::CorvLocation>(location.get());
    context.messageCollector().error(unexpected(located.message()),
                                     place ? parser::CorvLocationRef(place) : parser::UnknownLocation::ref());
    return parser::failureResult<Result>(context);
  } catch (const std::bad_alloc&) {
    // Reported where the compilation ends, once what the check held is given back.
    throw;
  } catch (const std::exception& failure) {
    // The class's name for a text, not a class test.
    const char* className = typeid(failure).name();
    utils::standardError() << className << ": " << failure.what() << std::endl;
    context.messageCollector().error(unexpected(std::string("Exception while running type check ") + className +
                                                " :\n" + failure.what()),
                                     parser::UnknownLocation::ref());
    return parser::panicResult<Result>(std::current_exception(), context);
  }
}

}  // namespace corvane::ts
