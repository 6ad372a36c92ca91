#include "parser/phase/LoggingContextInjectionPhase.h"

#include <string_view>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/LocalUses.h"
#include "parser/phase/ScopeGraphPhase.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {
namespace {

// The log functions and the level each leaves implicit ("" for logWith, whose level is its first
// argument).
struct LogFunction {
  std::string_view name;
  std::string_view level;
};
constexpr LogFunction kLogFunctions[] = {{"log", "Info"},       {"logWith", ""},    {"logDebug", "Debug"},
                                         {"logInfo", "Info"},   {"logWarn", "Warn"}, {"logError", "Error"}};

const LogFunction* logFunctionNamed(std::string_view name) {
  // Each name starts "log": most names are refused by their first letters.
  if (!name.starts_with("log")) return nullptr;
  for (const LogFunction& f : kLogFunctions)
    if (f.name == name) return &f;
  return nullptr;
}

// Whether some call may resolve to a log function: only a reference whose last name element is a
// log function's name can, or any name an import renames. The scope graph lists every reference;
// the tree's index every import directive (none is added after the scope graph).
bool mayCallLogFunction(const scope::ScopesNavigator& scopes) {
  for (AstNode* node : scopes.astNavigator().allWithType<ImportDirective>()) {
    auto* directive = static_cast<ImportDirective*>(node);
    if (!directive->subElements()) continue;
    for (ImportedElement* element : directive->subElements()->elements())
      if (element->alias()) return true;
  }
  std::vector<scope::VariableScope*> stack{&scopes.rootScope()};
  while (!stack.empty()) {
    scope::VariableScope* scope = stack.back();
    stack.pop_back();
    for (const NameIdentifier* use : scope->references())
      if (logFunctionNamed(lastNameElement(use->name()))) return true;
    stack.insert(stack.end(), scope->children().begin(), scope->children().end());
  }
  return false;
}

class LogCallRewrite {
 public:
  LogCallRewrite(const scope::ScopesNavigator& scopes, core::Arena& arena, std::string module)
      : scopes_(scopes), navigator_(scopes.rootScope().astNavigator()), arena_(arena), module_(std::move(module)) {}

  // Whether the node was a log call of the core module and is now one of logInternal.
  bool rewrite(AstNode* node) {
    auto* call = core::dynCast<FunctionCallNode>(node);
    auto* callee = call ? core::dynCast<VariableReferenceNode>(call->function()) : nullptr;
    if (!callee || !call->args()) return false;
    std::optional<scope::Reference> resolved = scopes_.resolveVariable(*callee->variable());
    if (!resolved || !resolved->moduleSource() || resolved->moduleSource()->name() != "cv::Core") return false;
    const LogFunction* function = logFunctionNamed(resolved->referencedNode()->name());
    if (!function) return false;
    AstNodes args = call->args()->args();
    // Without its level a logWith call stays as written (the type check rejects it).
    if (function->level.empty() && args.size() < 3) return false;

    auto* name = arena_.make<NameIdentifier>(ResourceIdentifier("cv::Core::logInternal"));
    name->_location(callee->variable()->_location());
    auto* target = arena_.make<VariableReferenceNode>(name, callee->codeAnnotations());
    target->_location(callee->_location());
    AstNodeHelper::markInjectedNode(target, arena_);
    call->update(callee, target);

    if (args.size() == 1) args.insert(args.begin(), text("", *call));
    if (args.size() == 2) args.insert(args.begin(), text(std::string(function->level), *call));
    args.insert(args.begin(), loggingContext(*call));
    call->args()->args(std::move(args));
    return true;
  }

 private:
  // A string literal written in double quotes (a key when bare).
  StringNode* text(const std::string& value, const AstNode& at, bool quoted = true) {
    auto* node = arena_.make<StringNode>(value);
    if (quoted) node->withQuotation(arena_, u'"');
    node->_location(at.location());
    AstNodeHelper::markInjectedNode(node, arena_);
    return node;
  }
  KeyValuePairNode* entry(const char* key, const std::string& value, const AstNode& at) {
    auto* keyNode = arena_.make<KeyNode>(text(key, at, false));
    keyNode->_location(at.location());
    auto* pair = arena_.make<KeyValuePairNode>(keyNode, text(value, at));
    pair->_location(at.location());
    return pair;
  }
  ObjectNode* loggingContext(const FunctionCallNode& call) {
    AstNodes entries{entry("module", module_, call)};
    if (std::optional<std::string> function = LoggingContextInjectionPhase::parentFunctionName(call, navigator_))
      entries.push_back(entry("function", *function, call));
    auto* object = arena_.make<ObjectNode>(std::move(entries));
    object->_location(call.location());
    AstNodeHelper::markInjectedNode(object, arena_);
    return object;
  }

  const scope::ScopesNavigator& scopes_;
  const scope::AstNavigator& navigator_;
  core::Arena& arena_;
  std::string module_;
};

}  // namespace

std::optional<std::string> LoggingContextInjectionPhase::parentFunctionName(const AstNode& node,
                                                                            const scope::AstNavigator& navigator) {
  for (AstNode* parent = navigator.parentOf(&node); parent; parent = navigator.parentOf(parent))
    if (auto* directive = core::dynCast<FunctionDirectiveNode>(parent)) return directive->variable()->name();
  return std::nullopt;
}

PhaseResult<ScopeGraphResult> LoggingContextInjectionPhase::doCall(const ScopeGraphResult& input,
                                                                   ParsingContext& context) const {
  AstNode* root = input.astNode();
  if (root->isAnnotatedWith<PreCompiledTypeAnnotation>() || !mayCallLogFunction(*input.scope()))
    return successResult(input, context);
  input.scope()->getAstNodeToScope();  // the scopes of the tree before any rewrite
  LogCallRewrite rewrite(*input.scope(), input.arena(), root->location()->resourceName().name());
  AstNodeHelper::traverseChildren(root, [&](AstNode* node) {
    if (rewrite.rewrite(node)) modified_.store(true);
    return true;
  });
  if (!modified_.load()) return successResult(input, context);
  return ScopeGraphPhase().call(input, context);
}

}  // namespace corvane::parser
