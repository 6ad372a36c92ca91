/*
 * Builds the function type of a function literal and the combined type of several same-named
 * functions. For a literal, the types on the node's incoming edges become parameters and a
 * declared return, and are rewritten from the concrete type parameters used in the body to the
 * abstract ones call sites solve. The result is then either left dynamic, to be computed per call,
 * or settled now by typing the body once. Crypto taint found in the body is copied onto the
 * signature. The overload rule works on finished member types, so its incoming edges must already
 * carry them.
 */
#include "ts/resolvers/FunctionTypeResolver.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/Casting.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/Message.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/ScopeGraphTypeReferenceResolver.h"
#include "ts/TypeDiagnostics.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CryptoTaintAnalyzer.h"
#include "ts/graph/FunctionTypeHelper.h"
#include "ts/graph/TypeGraphBuilder.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/CustomFunctionTypeResolver.h"

namespace corvane::ts {

namespace {

// A parameter with the inserted name is left out of the signature, so it adds neither an entry nor
// an index to the function type.
bool isPlaceholder(const parser::FunctionParameter& parameter) {
  return parameter.variable()->name() == parser::NameIdentifier::INSERTED_FAKE_VARIABLE_NAME;
}

// A null type stays null, and an empty substitution hands back the same pointer, so callers may
// pass an absent declared return without checking it first.
const CorvType* applied(const Substitution& substitution, const CorvType* type, CorvTypeResolutionContext& context) {
  if (!type || substitution.empty()) return type;
  parser::MessageCollector scratch;  // speculative: never reported
  return substitution.apply(context.solverContext(), *type, &scratch);
}

void setDocumentation(const parser::AstNode& astNode, FunctionType& functionType, TypeArena& arena) {
  if (const parser::CommentNode* doc = astNode.corvDoc()) {
    functionType.withDocumentation(arena, std::string(doc->literalValue()), doc->location());
  }
}

// The parent of a function literal (its documentation may stand there). A literal in a body is
// looked for below the declaration that holds it when the tree's scopes are mapped already.
parser::AstNode* parentOfLiteral(const parser::FunctionNode& function, const scope::ScopesNavigator& scopes) {
  const scope::AstNavigator& tree = scopes.astNavigator();
  const parser::AstNode* below = nullptr;
  if (scopes.hasAstNodeToScope()) {
    auto isRoot = [&](const parser::AstNode* node) {
      return node == tree.documentNode() || node->kind() == parser::AstKind::ModuleNode ||
             node->kind() == parser::AstKind::DocumentNode;
    };
    // Climbs from the literal's own scope and keeps the last scope node before the root, so
    // `below` ends as the outermost declaration around the literal. It stays null when the scope
    // is missing or is already the root's, and the parent is then looked up without that hint.
    for (scope::VariableScope* scope = scopes.scopeOf(&function); scope && scope->astNode() && !isRoot(scope->astNode());
         scope = scope->parentScope())
      below = scope->astNode();
  }
  return tree.parentOf(&function, below);
}

// The type on the incoming edge labelled `head` + `name` + `tail` (what EdgeLabels::PARAM_TYPE and
// DEFAULT_VALUE make), read without making the label's text.
const CorvType* incomingTypeNamed(const TypeNode& node, std::string_view head, std::string_view name,
                                  std::string_view tail) {
  // The total length is compared first, which rejects most labels cheaply and also makes the later
  // test exact. With a head of 6 characters, a name of 1 and no tail, only labels of 7 characters
  // go on, so head, name and tail cannot overlap or leave a gap between them.
  const std::size_t size = head.size() + name.size() + tail.size();
  for (Edge* edge : node.incomingEdges()) {
    const EdgeLabel* label = edge->label();
    if (!label || label->name.size() != size) continue;
    const std::string_view text = label->name;
    if (text.starts_with(head) && text.ends_with(tail) && text.substr(head.size(), name.size()) == name) {
      return edge->incomingType();
    }
  }
  return nullptr;
}

// Null when no edge is labelled for this parameter, which the caller takes as an untyped
// parameter.
const CorvType* parameterTypeOn(const TypeNode& node, const std::string& name) {
  return incomingTypeNamed(node, EdgeLabels::PARAM_TYPE_HEAD, name, "");
}

const CorvType* defaultValueTypeOn(const TypeNode& node, const std::string& name) {
  return incomingTypeNamed(node, "", name, EdgeLabels::DEFAULT_VALUE_TAIL);
}

// A declared type carrying the inferred body's taint: a copy, the declared one is the edge's.
const CorvType* withTaintOf(const CorvType* inferred, const CorvType* declared, TypeArena& arena) {
  // Without an inferred type, a declared type or any taint to carry over, the declared pointer
  // itself is returned and nothing is allocated.
  if (!inferred || !declared || CryptoTaintAnalyzer::getAllCryptoTaintMetadata(*inferred).empty()) return declared;
  CorvType* copy = CorvTypeCloneHelper::copy(arena, *declared);
  // The copy helper may hand back the very object it was given. Writing taint into it would then
  // change the type the edge shares, so it is returned untouched.
  if (copy == declared) return declared;
  CryptoTaintAnalyzer::transferCryptoTaintMetadata(*inferred, *copy);
  return copy;
}

}  // namespace

// Names bound directly to the literal win over an overloaded function's name, hence two passes
// over the same edges: an overloaded target met first must not hide a name on a later edge. The
// second pass recurses into the overloaded node, whose own targets hold the shared name. Null
// means the literal is bound to no name, as with a lambda passed in place.
const parser::NameIdentifier* FunctionTypeResolver::getFunctionNameIdentifier(const TypeNode& node) {
  for (Edge* edge : node.outgoingEdges()) {
    if (const auto* name = core::dynCast<parser::NameIdentifier>(edge->target()->astNode())) return name;
  }
  for (Edge* edge : node.outgoingEdges()) {
    if (edge->target()->astNode()->kind() == parser::AstKind::OverloadedFunctionNode) {
      return getFunctionNameIdentifier(*edge->target());
    }
  }
  return nullptr;
}

std::optional<std::string> FunctionTypeResolver::getFunctionName(const TypeNode& node) {
  const parser::NameIdentifier* name = getFunctionNameIdentifier(node);
  if (!name) return std::nullopt;
  return name->name();
}

// The origin records where the literal stands, so that its body can be typed later from a call
// elsewhere. It holds addresses and not copies, so the graph, the scopes and the linker must
// outlive the type made here. `expectedReturnType` may be null, meaning that nothing constrains
// the result.
const DynamicReturnType* FunctionTypeResolver::createDynamicReturnType(
    TypeNode& node, CorvTypeResolutionContext& context, const std::optional<std::string>& name,
    const parser::FunctionNode& function, DynamicReturnType::Parameters parameters,
    const CorvType* expectedReturnType) const {
  TypeArena& arena = context.arena();
  static_assert(std::is_trivially_destructible_v<DynamicReturnOrigin>);  // the arena keeps no record of it
  auto* origin = arena.make<DynamicReturnOrigin>();
  // A node without a parent graph falls back to the graph being resolved at this moment.
  origin->graph = node.parentGraph() ? node.parentGraph() : &context.currentGraph();
  origin->scopes = &context.currentScopeNavigator();
  origin->references = &references_;
  origin->expectedReturn = expectedReturnType;
  return arena.make<DynamicReturnType>(std::move(parameters), &function, name, origin);
}

std::pair<const CorvType*, Types> FunctionTypeResolver::validateFunctionBody(CorvTypeResolutionContext& context,
                                                                             const DynamicReturnType& dynamicReturn,
                                                                             const parser::FunctionNode& function,
                                                                             const CorvType* expectedReturnType) const {
  // Each parameter must have a written type, since it is dereferenced here without a check. The
  // caller ensures this by coming here only when `untyped` is false.
  Types argumentTypes;
  for (parser::FunctionParameter* parameter : function.params()->paramList()) {
    argumentTypes.push_back(CorvType::apply(*parameter->wtype(), typeResolver_, context.arena()));
  }
  // Messages go to the current parsing context's collector, not to a scratch one, so errors in the
  // body are reported even if no call ever reaches the function.
  auto inferred = FunctionTypeHelper::resolveReturnType(argumentTypes, expectedReturnType, context, dynamicReturn,
                                                        true, context.currentParsingContext().messageCollector());
  return {inferred ? *inferred : nullptr, argumentTypes};
}

const CorvType* FunctionTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  TypeArena& arena = context.arena();
  const std::optional<std::string> name = getFunctionName(node);
  auto* function = core::cast<parser::FunctionNode>(node.astNode());

  // Type parameters: the abstract forms call sites solve; inside the body the concrete ones stand.
  std::vector<const TypeParameter*> typeParameters;
  // Entries map concrete to abstract. A parameter without a concrete form still joins the
  // signature but needs no entry, so this list may be shorter than `typeParameters`.
  std::vector<Substitution::Entry> toAbstract;
  auto* scoped = typeResolver_.asScopeGraph();
  if (function->typeParameterList() && scoped) {
    for (parser::TypeParameterNode* declared : function->typeParameterList()->typeParameters()) {
      const auto* abstract = scoped->resolveAbstractTypeParameter(*declared);
      const auto* parameter = abstract ? abstract->as<TypeParameter>() : nullptr;
      if (!parameter) continue;
      typeParameters.push_back(parameter);
      if (const TypeParameter* concrete = scoped->getConcreteTypeOf(*parameter)) toAbstract.emplace_back(concrete, parameter);
    }
  }
  const Substitution substitution(std::move(toAbstract));

  std::vector<FunctionTypeParameter> parameters;
  const auto& paramList = function->params()->paramList();
  parameters.reserve(paramList.size());
  // The graph's builder labels an edge by a parameter's name only for a written type or a default
  // value: without any, the edges are not searched.
  const bool anyWrittenType =
      std::any_of(paramList.begin(), paramList.end(), [](const parser::FunctionParameter* p) { return p->wtype(); });
  const bool anyDefault =
      std::any_of(paramList.begin(), paramList.end(), [](const parser::FunctionParameter* p) { return p->defaultValue(); });
  // An empty parameter list counts as fully typed, because `all_of` holds for no elements. A
  // literal without parameters therefore has its body typed right away, unless its written return
  // is dynamic or is trusted as declared.
  const bool untyped = !std::all_of(paramList.begin(), paramList.end(),
                                    [](const parser::FunctionParameter* p) { return p->wtype(); });
  // Counts the parameters kept, not their places in the source: for (a, placeholder, b), `b` gets
  // index 1.
  std::int32_t index = 0;
  for (parser::FunctionParameter* parameter : paramList) {
    if (isPlaceholder(*parameter)) continue;
    const std::string& parameterName = parameter->variable()->name();
    const CorvType* type = anyWrittenType ? parameterTypeOn(node, parameterName) : nullptr;
    // Also covers a parameter with no type on its edge while others have one: each such parameter
    // gets a dynamic type of its own, told apart by index.
    if (!type) type = FunctionTypeHelper::createDynamicParameter(arena, index);
    // Filled in place (the aggregate has no constructor to emplace through).
    FunctionTypeParameter& made = parameters.emplace_back();
    made.name = parameterName;
    made.wtype = type;
    made.optional = parameter->defaultValue() != nullptr;
    made.defaultValueType = anyDefault ? defaultValueTypeOn(node, parameterName) : nullptr;
    ++index;
  }
  // The parameters as the signature states them: a substituted copy, else the list itself, which
  // only a name with a result rule of its own reads once more (to find that rule).
  const bool keepsParameters = !substitution.empty() || (name && CustomFunctionTypeResolver::hasRuleNamed(*name));
  std::vector<FunctionTypeParameter> substituted;
  if (keepsParameters) {
    // A copy, because `parameters` is read again below when the custom rule is looked up, and must
    // then still hold the types from before the substitution.
    substituted = parameters;
  } else {
    substituted = std::move(parameters);
  }
  if (!substitution.empty()) {
    for (auto& parameter : substituted) parameter.wtype = applied(substitution, parameter.wtype, context);
  }
  // Both forms are needed: the edge's type speaks of the concrete type parameters and is what the
  // body is checked against, while the substituted one goes into the signature.
  const CorvType* declaredOnEdge = node.incomingType(EdgeLabels::RETURN_TYPE);
  const CorvType* declaredReturn = applied(substitution, declaredOnEdge, context);

  parser::CorvTypeNode* written = function->returnType();
  const CorvType* returnType = nullptr;
  std::vector<FunctionTypeParameter> finalParameters;
  // A dynamic result of the parameters as they stand shares the function type's lists.
  std::shared_ptr<const FunctionType::Lists> lists;
  const bool dynamicWritten = written && core::isa<parser::DynamicReturnTypeNode>(written);
  if (untyped || dynamicWritten) {
    // Filled in place: the name and lists are not moved once more through a temporary.
    auto made = std::make_shared<FunctionType::Lists>();
    made->typeParams = typeParameters;
    made->params = std::move(substituted);
    made->name = name;
    lists = std::move(made);
    // With an untyped parameter, a declared return is kept as the expectation for each later call.
    // When all parameters are typed, this branch was chosen by a written dynamic return, which
    // sets no expectation, so null is passed.
    returnType = createDynamicReturnType(node, context, name, *function, FunctionType::paramsOf(lists),
                                         untyped ? declaredReturn : nullptr);
  } else if (written && context.trustsDeclaredSignatures()) {
    // What the body's typing adds to a declared signature is crypto taint, and only when its analysis runs.
    returnType = declaredReturn;
    finalParameters = std::move(substituted);
  } else if (written) {
    // This dynamic type only serves to type the body and does not become the result. It gets a
    // copy of the parameters because `substituted` is read again below.
    const auto* dynamic = createDynamicReturnType(
        node, context, name, *function, std::make_shared<const std::vector<FunctionTypeParameter>>(substituted),
        declaredReturn);
    auto [inferred, bodyTypes] = validateFunctionBody(context, *dynamic, *function, declaredOnEdge);
    // The declared return wins over the inferred one, which contributes nothing but its taint.
    returnType = withTaintOf(inferred, declaredReturn, arena);
    finalParameters = CryptoTaintAnalyzer::transferCryptoSinkMetadata(substituted, bodyTypes, arena);
  } else {
    const auto* dynamic = createDynamicReturnType(
        node, context, name, *function, std::make_shared<const std::vector<FunctionTypeParameter>>(substituted),
        nullptr);
    auto [inferred, bodyTypes] = validateFunctionBody(context, *dynamic, *function, nullptr);
    // The inferred type speaks of the body's concrete type parameters, so it is substituted before
    // call sites see it, with the taint read from the original. If the body gave no type, the
    // dynamic return stays and each call computes its own.
    returnType = inferred ? withTaintOf(inferred, applied(substitution, inferred, context), arena) : dynamic;
    finalParameters = CryptoTaintAnalyzer::transferCryptoSinkMetadata(substituted, bodyTypes, arena);
  }
  if (!returnType) returnType = arena.make<AnyType>();  // a declared return whose edge carries nothing

  // The `keepsParameters` test must stay: without it the lookup would read a list that was moved
  // from above. For a name without a rule the answer is null anyway.
  const CustomTypeResolver* custom =
      keepsParameters && name ? CustomFunctionTypeResolver::findRegisteredCustomTypeResolver(*name, parameters, context)
                              : nullptr;
  // When `lists` is set, the function type takes over the same lists its dynamic return points
  // into, so `finalParameters` is empty and unused on that path.
  auto* result = lists ? arena.make<FunctionType>(std::move(lists), returnType, custom)
                       : arena.make<FunctionType>(typeParameters, std::move(finalParameters), returnType,
                                                  std::vector<const FunctionType*>{}, name, custom);

  // Warns only for a generic function with no written return whose result is still dynamic. One
  // whose body gave a settled type passes silently.
  if (!typeParameters.empty() && !written && FunctionTypeHelper::hasDynamicReturn(*result)) {
    // A lambda passed in place has no name: the warning stands at the literal.
    const parser::NameIdentifier* at = getFunctionNameIdentifier(node);
    context.unsafeLocationWarning(ShouldTypeDynamicGenericFunction::make(result), node,
                                  at ? at->location() : function->location());
  }
  // The literal's own documentation comes first, and the parent's is used only when there is none,
  // as when the comment stands on the declaration around the literal.
  if (function->hasCorvDoc()) {
    setDocumentation(*function, *result, arena);
  } else if (parser::AstNode* parent = parentOfLiteral(*function, context.currentScopeNavigator())) {
    setDocumentation(*parent, *result, arena);
  }
  return result;
}

const OverloadedFunctionTypeResolver& OverloadedFunctionTypeResolver::instance() {
  static const OverloadedFunctionTypeResolver* rule = new OverloadedFunctionTypeResolver();  // shared, never destroyed
  return *rule;
}

// The name comes from the first directive, and there is none when the node holds no directives.
std::optional<std::string> OverloadedFunctionTypeResolver::getFunctionName(const TypeNode& node) {
  const auto* overloaded = core::cast<parser::OverloadedFunctionNode>(node.astNode());
  if (overloaded->functionDirectives().empty()) return std::nullopt;
  return overloaded->functionDirectives().front()->variable()->name();
}

// Combines the members position by position. For (a: String) and (x: Number, y: Number) the result
// is x of String or Number, then y of Number and optional, since the first member has no second
// parameter.
std::vector<FunctionTypeParameter> OverloadedFunctionTypeResolver::getFunctionParams(
    const std::vector<const FunctionType*>& functions, const TypeHelper& helper) {
  std::vector<const FunctionType*> sorted = functions;
  // Sorting a copy leaves the caller's order alone. Being stable, it puts the last of several
  // equally long members at the back, and that member's parameter names are the ones used.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FunctionType* a, const FunctionType* b) { return a->params().size() < b->params().size(); });
  std::vector<FunctionTypeParameter> combined;
  if (sorted.empty()) return combined;  // no member is a function: no parameters
  const FunctionType& longest = *sorted.back();
  for (std::size_t i = 0; i < longest.params().size(); ++i) {
    bool optional = false;
    Types types;
    for (const FunctionType* member : sorted) {
      if (member->params().size() < i + 1) {
        optional = true;
        continue;
      }
      optional = optional || member->params()[i].optional;
      types.push_back(member->params()[i].wtype);
    }
    // The default's type is null even for an optional position, because members may differ in
    // their defaults or lack the parameter altogether.
    combined.push_back(FunctionTypeParameter{longest.params()[i].name, helper.unify(types), optional, nullptr});
  }
  return combined;
}

const CorvType* OverloadedFunctionTypeResolver::doResolveReturnType(TypeNode& node,
                                                                    CorvTypeResolutionContext& context) const {
  std::vector<const FunctionType*> members;
  for (const CorvType* type : node.incomingTypes()) {
    if (const auto* function = type->as<FunctionType>()) {
      members.push_back(function);
      continue;
    }
    // A member that is not a function is reported and left out, and the rest still form the type,
    // so one bad member does not cost the others their overloads.
    context.error(parser::DefaultMessage::make(std::string(parser::MessageKind::INVALID_OVERLOADED_FUNCTION_TYPE_MESSAGE_KIND),
                                               "All members of an overloaded function should be functions, but found " +
                                                   type->toString(),
                                               parser::TypePhaseCategory::instance()),
                  node);
  }
  const TypeHelper& helper = context.typeHelper();
  Types returns;
  for (const FunctionType* member : members) returns.push_back(member->returnType());
  // The members go in as overloads in edge order, not in the sorted order used for the parameters,
  // so the order in which calls try them does not depend on their lengths.
  return context.arena().make<FunctionType>(std::vector<const TypeParameter*>{}, getFunctionParams(members, helper),
                                            helper.unify(returns), members, getFunctionName(node));
}

}  // namespace corvane::ts
