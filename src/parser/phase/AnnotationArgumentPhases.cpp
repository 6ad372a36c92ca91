/*
 * Completes annotation uses with the default values of their declarations, then checks the
 * arguments against the declared parameters. Both parts walk the annotations listed in the scope
 * graph's index and resolve each use to its declaration. The filling must come first, because the
 * check compares plain counts and does not look at defaults: a use that relies on a default would
 * otherwise be reported for a wrong number of arguments.
 */
#include "parser/phase/AnnotationArgumentPhases.h"

#include <algorithm>
#include <string>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

namespace {

// The annotation declaration a use names, or null (unresolved, or not an annotation).
AnnotationDirectiveNode* declarationOf(const scope::Reference& reference) {
  return reference.scope()
             ? reference.scope()->astNavigator().parentWithType<AnnotationDirectiveNode>(reference.referencedNode())
             : nullptr;
}

}  // namespace

// Returns copies of the parameters that have a default and that no argument names, in declaration
// order. Null args means that no argument was given, so each parameter with a default is returned.
// For parameters (a, b = 1) and the argument a = 5 the result holds b alone.
std::vector<AnnotationParameterNode*>
AnnotationArgumentNodeDefaultValuePhase::collectMissingAnnotationParameterNodeWithDefaultValue(
    const std::vector<AnnotationParameterNode*>& params, const AnnotationArgumentsNode* args, core::Arena& arena) {
  std::vector<AnnotationParameterNode*> missing;
  for (AnnotationParameterNode* parameter : params) {
    // A parameter without a default is not filled in; if the use omits it, the later count check
    // reports that.
    if (!parameter->defaultValue()) continue;
    const bool named = args && std::any_of(args->args().begin(), args->args().end(), [&](const AnnotationArgumentNode* a) {
                         return a->name()->identifier() == parameter->nameIdentifier()->identifier();
                       });
    if (named) continue;
    // The copy keeps the declaration's own nodes out of the using tree and lets the locations be
    // cleared without touching the declaration. A position inside the declaration would be
    // misleading at the place of use.
    auto* copy = cloneAst(parameter, arena);
    copy->nameIdentifier()->_location(UnknownLocation::ref());
    copy->defaultValue()->_location(UnknownLocation::ref());
    missing.push_back(copy);
  }
  return missing;
}

void AnnotationArgumentNodeDefaultValuePhase::run(const ScopeGraphResult& input, ParsingContext&) const {
  scope::ScopesNavigator& scopes = *input.scope();
  core::Arena& arena = input.arena();
  for (AstNode* node : scopes.astNavigator().allWithType<AnnotationNode>()) {
    auto* annotation = static_cast<AnnotationNode*>(node);
    std::optional<scope::Reference> reference = scopes.resolveVariable(*annotation->name());
    AnnotationDirectiveNode* declaration = reference ? declarationOf(*reference) : nullptr;
    // Unresolved names and names of other things are passed over in silence here; the validation
    // reports the latter.
    if (!declaration) continue;
    const std::vector<AnnotationParameterNode*> missing =
        collectMissingAnnotationParameterNodeWithDefaultValue(declaration->params()->paramList(), annotation->args(), arena);
    if (missing.empty()) continue;
    std::vector<AnnotationArgumentNode*> arguments;
    if (annotation->args()) arguments = annotation->args()->args();
    for (AnnotationParameterNode* parameter : missing) {
      // The argument takes over the copy's name and value nodes; the copied parameter serves just
      // to carry them here.
      auto* argument = arena.make<AnnotationArgumentNode>(parameter->nameIdentifier(), parameter->defaultValue());
      AstNodeHelper::markInjectedNode(argument, arena);
      arguments.push_back(argument);
    }
    // A new list replaces the old one, with the written arguments first and the defaults after
    // them. A use written without any argument list gets one here.
    annotation->args(arena.make<AnnotationArgumentsNode>(std::move(arguments)));
  }
}

void AnnotationParameterValidation::verify(const ScopeGraphResult& input, ParsingContext& context) const {
  // Without a callback the run checks the reference, the count and the names, and leaves argument
  // values unexamined.
  validate(input, context, nullptr);
}

// Checks in stages, each relying on the one before: the reference must be an annotation, the
// counts must agree, and then names are matched to parameters. A non-null argumentCheck is called
// for each argument whose name matches, with the parameter it belongs to.
void AnnotationParameterValidation::validate(const ScopeGraphResult& input, ParsingContext& context,
                                             const ArgumentCheck& argumentCheck) {
  scope::ScopesNavigator& scopes = *input.scope();
  MessageCollector& collector = context.messageCollector();
  for (AstNode* node : scopes.astNavigator().allWithType<AnnotationNode>()) {
    auto* annotation = static_cast<AnnotationNode*>(node);
    std::optional<scope::Reference> reference = scopes.resolveVariable(*annotation->name());
    // A name that does not resolve gets no message from this function.
    if (!reference) continue;
    AnnotationDirectiveNode* declaration = declarationOf(*reference);
    if (!declaration) {
      collector.error(InvalidAnnotationReference::make(annotation->name()->identifier()), annotation->location());
      continue;
    }
    const std::vector<AnnotationParameterNode*>& params = declaration->params()->paramList();
    const std::vector<AnnotationArgumentNode*> noArguments;
    const std::vector<AnnotationArgumentNode*>& args = annotation->args() ? annotation->args()->args() : noArguments;
    // Stopping on a mismatch gives one message for the use and guarantees equal counts for the
    // name matching below.
    if (args.size() != params.size()) {
      collector.error(InvalidAmountOfAnnotationArguments::make(static_cast<std::int32_t>(params.size()),
                                                               static_cast<std::int32_t>(args.size())),
                      annotation->location());
      continue;
    }
    // Names are listed in parameter order, so a position found here also indexes params and bound.
    std::vector<std::string> names;
    for (const AnnotationParameterNode* p : params) names.push_back(p->nameIdentifier()->name());
    std::vector<bool> bound(params.size(), false);
    bool allNamed = true;
    for (const AnnotationArgumentNode* argument : args) {
      auto it = std::find(names.begin(), names.end(), argument->name()->name());
      if (it == names.end()) {
        allNamed = false;
        collector.error(InvalidArgumentName::make(argument->name()->identifier(), names), argument->name()->location());
      } else {
        const auto index = static_cast<std::size_t>(it - names.begin());
        bound[index] = true;
        if (argumentCheck) argumentCheck(*reference, *params[index], *argument);
      }
    }
    // As many arguments as parameters, every name known: a parameter left unbound means another
    // was bound twice.
    if (!allNamed) continue;
    // With parameters a and b and the arguments a, a, the count passes and both names are known,
    // but b stays unbound and is reported. With the arguments a, c, the unknown c is reported and
    // this step is skipped, so b does not add a second message for the same mistake.
    for (std::size_t i = 0; i < params.size(); ++i)
      if (!bound[i]) collector.error(MissingRequiredAnnotationArgument::make(names[i]), annotation->location());
  }
}

}  // namespace corvane::parser
