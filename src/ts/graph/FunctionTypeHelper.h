#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ts/Types.h"

namespace corvane::parser {
class MessageCollector;
}
namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::ts {

class CorvTypeResolutionContext;
class ReferenceResolver;
class TypeGraph;
class TypeNode;

// Where an untyped function literal was typed: the graph that holds its node, the scopes in force
// there, the linker of its body's variables (null: the default one) and the return type its
// literal declares (null: none, or a written one the inference converts itself). Lives in the
// graph's arena, which destroys nothing of it.
struct DynamicReturnOrigin {
  TypeGraph* graph = nullptr;
  const scope::ScopesNavigator* scopes = nullptr;
  const ReferenceResolver* references = nullptr;
  const CorvType* expectedReturn = nullptr;
};

// Untyped functions: their dynamic type parameters and the per-call inference of their return
// type, a run over a new sub-graph of the body with the parameters typed by the call's arguments,
// cached on the context's root graph per function node and argument types. Stateless.
class FunctionTypeHelper {
 public:
  static constexpr std::string_view kDynamicPrefix = "_Undefined";
  // Runs of one function's body for new argument types may nest this deep (a recursion that grows
  // its argument type never hits the cache); a deeper call's result is Any, with a warning.
  static constexpr std::size_t kMaxNestedInference = 8;

  // "_Undefined" and the index in decimal; no bounds, no instance id.
  static TypeParameter* createDynamicParameter(TypeArena& arena, std::int32_t index);
  static bool isDynamicTypeParameter(const CorvType& type);
  // Some parameter's own type (not nested) is a dynamic type parameter.
  static bool isDynamicFunction(const FunctionType& function);
  static std::vector<const FunctionType*> collectDynamicFunctions(const CorvType& type);
  static bool hasDynamicReturn(const CorvType& type);
  static bool hasNothingType(const CorvType& type);

  // The node of the function in the cached sub-graph built for its own parameter types, if any.
  static TypeNode* getFunctionSubGraphFor(const DynamicReturnType& dynamicReturn, CorvTypeResolutionContext& context);

  // The return type of the function for the argument types: from the cache (its messages merged
  // into the collector), else from a new run registered before it starts. With `inferenceFlag`
  // the run reports to the current parsing context and its entry stays whatever it gave; without,
  // it reports to the collector, and a run that gave no type but errors leaves no entry.
  static std::optional<const CorvType*> resolveReturnType(const Types& argumentTypes,
                                                          const CorvType* expectedReturnType,
                                                          CorvTypeResolutionContext& context,
                                                          const DynamicReturnType& dynamicReturn, bool inferenceFlag,
                                                          parser::MessageCollector& collector);
};

}  // namespace corvane::ts
