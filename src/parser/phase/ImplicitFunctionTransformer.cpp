// Candidates are collected before the first rewrite and each rewrite replaces one argument,
// parameter or element list, so the order of handling does not change the result. Type aliases
// are followed through the scopes of the tree that declares them, with a guard against cycles.

#include "parser/phase/ImplicitFunctionTransformer.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {
namespace {

// The function type a declared type denotes, following aliases; null for none.
FunctionTypeNode* functionTypeOf(CorvTypeNode* declared, const scope::ScopesNavigator& navigator) {
  const scope::ScopesNavigator* current = &navigator;
  std::unordered_set<const AstNode*> seen;
  while (declared) {
    if (auto* function = core::dynCast<FunctionTypeNode>(declared)) return function;
    auto* reference = core::dynCast<TypeReferenceNode>(declared);
    if (!reference || !seen.insert(reference).second) return nullptr;
    AliasTarget target = aliasTargetOf(*reference, *current);
    declared = target.directive ? target.directive->typeExpression() : nullptr;
    current = target.navigator;
  }
  return nullptr;
}

// `Array<F>` written as such, F a function type: that function type.
FunctionTypeNode* directArrayFunctionType(const TypeReferenceNode& reference, const scope::ScopesNavigator& navigator) {
  if (reference.variable()->name() != "Array" || !reference.typeArguments() || reference.typeArguments()->empty())
    return nullptr;
  return functionTypeOf(reference.typeArguments()->front(), navigator);
}

// The element function type of an array-of-functions type, following aliases; null for none.
FunctionTypeNode* arrayFunctionTypeOf(CorvTypeNode* declared, const scope::ScopesNavigator& navigator) {
  const scope::ScopesNavigator* current = &navigator;
  std::unordered_set<const AstNode*> seen;
  auto* reference = core::dynCast<TypeReferenceNode>(declared);
  while (reference && seen.insert(reference).second) {
    if (FunctionTypeNode* element = directArrayFunctionType(*reference, *current)) return element;
    AliasTarget target = aliasTargetOf(*reference, *current);
    if (!target.directive) return nullptr;
    reference = core::dynCast<TypeReferenceNode>(target.directive->typeExpression());
    current = target.navigator;
  }
  return nullptr;
}

// The array literal an expression yields syntactically (through do and using results), or null.
ArrayNode* arrayLiteralOf(AstNode* expression) {
  while (expression) {
    if (auto* array = core::dynCast<ArrayNode>(expression)) return array;
    if (auto* block = core::dynCast<DoBlockNode>(expression)) {
      expression = block->body();
    } else if (auto* usingNode = core::dynCast<UsingNode>(expression)) {
      expression = usingNode->expr();
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

CorvTypeNode* secondParameterType(const FunctionNode& function) {
  return function.params()->paramList()[1]->wtype();
}

class FunctionInjection {
 public:
  FunctionInjection(core::Arena& arena, ParsingContext& context) : arena_(arena), context_(context) {}

  void onInfixCall(FunctionCallNode& call, const FunctionDirectiveNode& directive,
                   const scope::ScopesNavigator& declaring) {
    AstNode* argument = call.args()->args()[1];
    if (!core::dynCast<FunctionNode>(directive.literal()) && !core::dynCast<OverloadedFunctionNode>(directive.literal()))
      return;
    const DeclaredShape& shape = shapeOf(directive, declaring);
    if (!shape.overloaded) {
      if (shape.declared.empty()) return;
      auto* array = core::dynCast<ArrayNode>(argument);
      if (FunctionTypeNode* element = array ? shape.array.front() : nullptr) {
        injectArrayFunctions(*element, *array);
      } else if (FunctionTypeNode* type = shape.function.front()) {
        injectFunction(call, *type, argument);
      }
    } else {
      onOverloads(call, directive, argument, shape);
    }
  }

 private:
  // What a function directive's second parameter types denote (for a group, those of the overloads
  // with two parameters or more, in order): the function type each stands for and the element
  // function type of an array of functions, aliases followed. It depends on the directive alone,
  // so it is found once per directive and run, not per call: a chain of ten thousand `++` calls
  // resolves the thirteen overloads' types once.
  struct DeclaredShape {
    bool overloaded = false;
    std::vector<CorvTypeNode*> declared;
    std::vector<FunctionTypeNode*> function;
    std::vector<FunctionTypeNode*> array;
    bool anyArray = false;
    bool anyFunction = false;
  };

  const DeclaredShape& shapeOf(const FunctionDirectiveNode& directive, const scope::ScopesNavigator& declaring) {
    auto [entry, added] = shapes_.try_emplace(&directive);
    DeclaredShape& shape = entry->second;
    if (!added) return shape;
    if (auto* function = core::dynCast<FunctionNode>(directive.literal())) {
      if (function->params()->paramList().size() >= 2) shape.declared.push_back(secondParameterType(*function));
    } else {
      shape.overloaded = true;
      for (FunctionNode* overload : static_cast<const OverloadedFunctionNode*>(directive.literal())->functions())
        if (overload->params()->paramList().size() >= 2) shape.declared.push_back(secondParameterType(*overload));
    }
    for (CorvTypeNode* type : shape.declared) {
      shape.function.push_back(functionTypeOf(type, declaring));
      shape.array.push_back(arrayFunctionTypeOf(type, declaring));
      shape.anyFunction = shape.anyFunction || shape.function.back();
      shape.anyArray = shape.anyArray || shape.array.back();
    }
    return shape;
  }

  void onOverloads(FunctionCallNode& call, const FunctionDirectiveNode& directive, AstNode* argument,
                   const DeclaredShape& shape) {
    const std::vector<CorvTypeNode*>& declared = shape.declared;
    if (declared.empty()) return;
    if (!shape.anyArray && !shape.anyFunction) return;
    const std::string& name = directive.variable()->name();
    if (ArrayNode* array = shape.anyArray ? arrayLiteralOf(argument) : nullptr) {
      FunctionTypeNode* element = nullptr;
      for (std::size_t i = 0; i < declared.size(); ++i) {
        auto* reference = core::dynCast<TypeReferenceNode>(declared[i]);
        FunctionTypeNode* found = shape.array[i];
        if (reference && reference->variable()->name() == "Array" && !found) {
          context_.messageCollector().warning(ArrayFunctionInjectionNotPossible::make(name), argument->location());
          return;
        }
        if (!element) element = found;
      }
      injectArrayFunctions(*element, *array);
      return;
    }
    FunctionTypeNode* fewest = nullptr;
    for (std::size_t i = 0; i < declared.size(); ++i) {
      FunctionTypeNode* function = shape.function[i];
      if (!function && !shape.array[i]) {
        context_.messageCollector().warning(FunctionInjectionNotPossible::make(name), argument->location());
        return;
      }
      if (function && (!fewest || function->args().size() < fewest->args().size())) fewest = function;
    }
    if (fewest) injectFunction(call, *fewest, argument);
  }

  void injectFunction(FunctionCallNode& call, const FunctionTypeNode& type, AstNode* argument) {
    if (auto* literal = core::dynCast<FunctionNode>(argument)) {
      complete(*literal, type, [](std::size_t position, std::size_t) { return std::string(position, '$'); }, true);
      return;
    }
    std::vector<FunctionParameter*> params;
    for (std::size_t k = 1; k <= type.args().size(); ++k)
      params.push_back(parameter(std::string(k, '$'), call, true));
    AstNodes args = call.args()->args();
    args[1] = wrap(argument, std::move(params));
    call.args()->args(std::move(args));
  }

  void injectArrayFunctions(const FunctionTypeNode& type, ArrayNode& array) {
    AstNodes elements = array.elements();
    for (AstNode*& element : elements) {
      if (auto* literal = core::dynCast<FunctionNode>(element)) {
        complete(*literal, type,
                 [](std::size_t position, std::size_t written) {
                   return std::string(position - written, '$') + std::to_string(written);
                 },
                 false);
        continue;
      }
      std::vector<FunctionParameter*> params;
      for (std::size_t k = 1; k <= type.args().size(); ++k) params.push_back(parameter(std::string(k, '$'), *element, false));
      element = wrap(element, std::move(params));
    }
    array.elements(std::move(elements));
  }

  // Appends a parameter for each parameter of the type past the literal's own; `nameAt` gets the
  // 1-based position in the full list and the number written.
  template <class Naming>
  void complete(FunctionNode& literal, const FunctionTypeNode& type, Naming nameAt, bool injected) {
    std::vector<FunctionParameter*> params = literal.params()->paramList();
    const std::size_t written = params.size();
    if (type.args().size() <= written) return;
    for (std::size_t position = written + 1; position <= type.args().size(); ++position)
      params.push_back(parameter(nameAt(position, written), literal, injected));
    literal.params()->paramList(std::move(params));
  }

  // A parameter named at the start of `anchor`, zero width.
  FunctionParameter* parameter(const std::string& name, const AstNode& anchor, bool injected) {
    CorvLocationRef at = anchor.location();
    auto* identifier = arena_.make<NameIdentifier>(ResourceIdentifier(name, std::nullopt));
    identifier->_location(CorvLocation::make(at->startPosition(), at->startPosition(), at->resourceName()));
    auto* param = arena_.make<FunctionParameter>(identifier);
    if (injected) AstNodeHelper::markInjectedNode(param, arena_);
    return param;
  }

  // A new literal of the parameters whose body is the node itself, at the node's location.
  FunctionNode* wrap(AstNode* body, std::vector<FunctionParameter*> params) {
    auto* literal = arena_.make<FunctionNode>(arena_.make<FunctionParameters>(std::move(params)), body);
    literal->_location(body->location());
    AstNodeHelper::markInjectedNode(literal, arena_);
    return literal;
  }

  core::Arena& arena_;
  ParsingContext& context_;
  std::unordered_map<const FunctionDirectiveNode*, DeclaredShape> shapes_;
};

bool isInfixCandidate(AstNode* node) {
  auto* call = core::dynCast<FunctionCallNode>(node);
  return call && call->isAnnotatedWith<InfixNotationFunctionCallAnnotation>() && call->args() &&
         call->args()->args().size() >= 2;
}

}  // namespace

void ImplicitFunctionTransformer::run(const ParsingResultWithDummyScopeNavigator& input, ParsingContext& context) const {
  if (!input.mayHoldInfixCalls()) return;  // no walk for a tree the grammar made without one
  const AstNodes candidates = AstNodeHelper::collectChildren(input.astNode(), [](AstNode* n) { return isInfixCandidate(n); });
  if (candidates.empty()) return;  // the graph is not needed: it is built, if at all, by a later pass
  std::shared_ptr<scope::ScopesNavigator> navigator = input.scopesNavigator();
  navigator->getAstNodeToScope();  // the scopes of the tree as it was before any rewrite
  FunctionInjection injection(input.arena(), context);
  for (AstNode* node : candidates) {
    auto& call = static_cast<FunctionCallNode&>(*node);
    auto* callee = core::dynCast<VariableReferenceNode>(call.function());
    if (!callee) continue;
    std::optional<scope::Reference> resolved = navigator->resolveVariable(*callee->variable());
    if (!resolved) continue;
    scope::VariableScope* declaring = resolved->scope();
    auto* directive = core::dynCast<FunctionDirectiveNode>(declaring->astNavigator().parentOf(resolved->referencedNode()));
    if (directive) injection.onInfixCall(call, *directive, declaring->rootScope().scopesNavigator());
  }
}

}  // namespace corvane::parser
