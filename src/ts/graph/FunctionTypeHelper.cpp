#include "ts/graph/FunctionTypeHelper.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "core/Casting.h"
#include "parser/MessageCollector.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/UntypedFunctionInference.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeGraphBuilder.h"

namespace corvane::ts {

namespace {

bool existsExactly(const CorvType& type, TypeKind kind) {
  return CorvTypeTraverse::exists(type, [kind](const CorvType& part) { return part.kind() == kind; });
}

Types parameterTypes(const DynamicReturnType& dynamicReturn) {
  Types types;
  for (const auto& parameter : dynamicReturn.typeParameters()) types.push_back(parameter.wtype);
  return types;
}

// The type-name resolver of a graph (its own, else its parents').
CorvTypeReferenceResolver* typeResolverOf(const TypeGraph* graph) {
  for (; graph; graph = graph->parentGraph()) {
    if (graph->typeResolver()) return graph->typeResolver();
  }
  return nullptr;
}

// The literal's node in the graph of its body, as the graph's index answers (the last node made
// for it, else the enclosing graphs'), read from the body's few nodes: a body's graph is searched
// for its literal alone, so its index is not built for it.
TypeNode* literalNodeIn(const TypeGraph& body, const parser::AstNode* function) {
  const std::vector<TypeNode*>& nodes = body.nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if ((*it)->astNode() != function) continue;
    body.settle(**it);
    return *it;
  }
  return body.findLocalNode(function);
}

}  // namespace

TypeParameter* FunctionTypeHelper::createDynamicParameter(TypeArena& arena, std::int32_t index) {
  // The prefix and the digits written side by side, the name made from them at once (it fits in
  // the string's own room).
  char text[kDynamicPrefix.size() + 16];
  std::copy(kDynamicPrefix.begin(), kDynamicPrefix.end(), text);
  char* const digits = text + kDynamicPrefix.size();
  const char* const end = std::to_chars(digits, text + sizeof text, index).ptr;
  // The parameter's name is made from the text right where the constructor takes it (a string
  // handed to make() is moved once more on its way).
  struct NameText {
    std::string_view text;
    operator std::string() const { return std::string(text); }
  };
  return arena.make<TypeParameter>(NameText{std::string_view(text, static_cast<std::size_t>(end - text))});
}

bool FunctionTypeHelper::isDynamicTypeParameter(const CorvType& type) { return ts::isDynamicTypeParameter(type); }

bool FunctionTypeHelper::isDynamicFunction(const FunctionType& function) {
  for (const auto& parameter : function.params()) {
    if (parameter.wtype && isDynamicTypeParameter(*parameter.wtype)) return true;
  }
  return false;
}

std::vector<const FunctionType*> FunctionTypeHelper::collectDynamicFunctions(const CorvType& type) {
  std::vector<const FunctionType*> found;
  CorvTypeTraverse::shallowCollectAll(&type, [&](const CorvType& part) {
    const auto* function = part.as<FunctionType>();
    if (function && isDynamicFunction(*function)) found.push_back(function);
  });
  return found;
}

bool FunctionTypeHelper::hasDynamicReturn(const CorvType& type) { return existsExactly(type, TypeKind::DynamicReturn); }

bool FunctionTypeHelper::hasNothingType(const CorvType& type) { return existsExactly(type, TypeKind::Nothing); }

TypeNode* FunctionTypeHelper::getFunctionSubGraphFor(const DynamicReturnType& dynamicReturn,
                                                     CorvTypeResolutionContext& context) {
  const auto* entry = context.rootGraph().getFunctionSubGraph(dynamicReturn.node(), parameterTypes(dynamicReturn));
  return entry ? entry->graph->findLocalNode(dynamicReturn.node()) : nullptr;
}

std::optional<const CorvType*> FunctionTypeHelper::resolveReturnType(const Types& argumentTypes,
                                                                     const CorvType* expectedReturnType,
                                                                     CorvTypeResolutionContext& context,
                                                                     const DynamicReturnType& dynamicReturn,
                                                                     bool inferenceFlag,
                                                                     parser::MessageCollector& collector) {
  const parser::AstNode* function = dynamicReturn.node();
  auto* literal = core::dynCast<parser::FunctionNode>(const_cast<parser::AstNode*>(function));
  if (!literal) throw std::logic_error("Not a function literal: " + function->toString());
  const DynamicReturnOrigin* origin = dynamicReturn.origin();
  TypeGraph* enclosing = origin && origin->graph ? origin->graph : &context.currentGraph();
  // The given expected result, else the literal's declared one (a written result other than `?`).
  auto expectedResult = [&]() -> const CorvType* {
    if (expectedReturnType) return expectedReturnType;
    if (origin && origin->expectedReturn) return origin->expectedReturn;
    parser::CorvTypeNode* written = literal->returnType();
    CorvTypeReferenceResolver* typeResolver = typeResolverOf(enclosing);
    if (written && typeResolver && !core::isa<parser::DynamicReturnTypeNode>(written)) {
      return CorvType::apply(*written, *typeResolver, context.arena());
    }
    return nullptr;
  };
  // A body whose type stays unknown (an untyped input read, a recursion under way) leaves the
  // declared result as the call's.
  const bool declaresResult =
      literal->returnType() && !core::isa<parser::DynamicReturnTypeNode>(literal->returnType());
  auto resultOr = [&](const CorvType* result, const CorvType* expected) -> std::optional<const CorvType*> {
    if (result) return result;
    if (declaresResult && expected) return expected;
    return std::nullopt;
  };
  TypeGraph& root = context.rootGraph();
  if (const auto* entry = root.getFunctionSubGraph(function, argumentTypes)) {
    if (entry->messageCollector) collector.mergeWith(*entry->messageCollector);
    TypeNode* node = entry->graph->findLocalNode(function);
    const CorvType* result = node ? node->resultType() : nullptr;
    return resultOr(result, result ? nullptr : expectedResult());
  }
  if (context.runsOfBody(function) >= kMaxNestedInference) {
    collector.warning(parser::UntypedFunctionInferenceLimit::make(static_cast<std::int32_t>(kMaxNestedInference)),
                      function->location());
    return context.arena().make<AnyType>();
  }

  const scope::ScopesNavigator& scopes =
      origin && origin->scopes ? *origin->scopes : context.currentScopeNavigator();
  const ReferenceResolver& references =
      origin && origin->references ? *origin->references : DefaultResolver::instance();

  parser::ParsingContext& current = context.currentParsingContext();
  std::unique_ptr<parser::ParsingContext> reporting;
  if (!inferenceFlag) {
    // The copy reports to the caller's collector, which outlives the run.
    std::shared_ptr<parser::MessageCollector> callers(std::shared_ptr<void>(), &collector);
    reporting = current.withMessageCollector(std::move(callers));
  }
  parser::ParsingContext& parsingContext = reporting ? *reporting : current;

  const CorvType* expected = expectedResult();

  TypeGraphBuilder builder(parsingContext, scopes, enclosing, {}, expected, root.sharedArena(), nullptr,
                           context.builderScratch());
  std::shared_ptr<TypeGraph> graph = builder.build(*literal, argumentTypes, references.cleanResolver(context.arena()));
  // Registered before it runs: a call with matching arguments inside the body reads the entry (its
  // messages, made once the run left some, are none until then).
  root.addFunctionSubGraph(function, argumentTypes, graph, nullptr);
  CorvTypePropagator& executor = context.newExecutorWithContext(scopes, *graph, parsingContext);
  std::shared_ptr<NodeBaseMessageCollector> nodeMessages = context.sharedNodeMessageCollector();
  executor.run();

  TypeNode* node = literalNodeIn(*graph, function);
  const CorvType* result = node ? node->resultType() : nullptr;
  const std::vector<parser::MessageEntry> errors = nodeMessages->nodeErrors();
  if (!result && !inferenceFlag && !errors.empty()) {
    root.removeFunctionSubGraph(function, argumentTypes);
    // Declarations outside the body keep edges into its nodes: the graph stays alive with the root.
    root.retain(graph);
    return std::nullopt;
  }
  std::vector<parser::MessageEntry> warnings = nodeMessages->nodeWarnings();
  if (!errors.empty() || !warnings.empty()) {
    auto messages = std::make_shared<parser::MessageCollector>();
    for (const auto& entry : errors) messages->error(entry.message, entry.location);
    for (const auto& entry : warnings) messages->warning(entry.message, entry.location);
    // The entry this run registered: the first for these arguments (a call inside found it).
    auto* entry = root.getFunctionSubGraph(function, argumentTypes);
    if (entry && entry->graph == graph) entry->messageCollector = std::move(messages);
  }
  return resultOr(result, expected);
}

std::optional<const CorvType*> inferUntypedFunctionReturn(const CorvTypeResolutionContext& context,
                                                          const Types& argumentTypes,
                                                          const CorvType* expectedReturnType,
                                                          const DynamicReturnType& dynamicReturn, bool inferenceFlag,
                                                          parser::MessageCollector& collector) {
  if (!dynamicReturn.node() || !context.running()) return std::nullopt;
  // The relations hold the context read-only; the inference extends its cache and its run stack.
  auto& running = const_cast<CorvTypeResolutionContext&>(context);
  return FunctionTypeHelper::resolveReturnType(argumentTypes, expectedReturnType, running, dynamicReturn,
                                               inferenceFlag, collector);
}

}  // namespace corvane::ts
