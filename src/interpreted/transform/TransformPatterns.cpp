// match: the subject and one pattern node per case, in source order. A case's result expression
// becomes a function whose parameters are the names the pattern binds (in the order head, tail;
// key, value, rest), so the names live in the frame of the case's call; a guard is a second
// function over a parameter of its own for the same slot.

#include "core/Casting.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/patterns/PatternNodes.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// A function of the bound names over an already translated body, located where the body's
// expression is written.
const ValueNode& patternCaseFunction(DefaultEngineGrammarTransformation& self,
                                     const std::vector<const parser::NameIdentifier*>& names,
                                     const ValueNode& body, const parser::AstNode& written,
                                     TransformationStack& stack) {
  // The body is complete before any parameter exists, so callers translate it first. The
  // parameters follow the order of names, and that order is a caller's only way to say which bound
  // value goes to which name.
  std::vector<const FunctionParameterNode*> parameters;
  parameters.reserve(names.size());
  for (const parser::NameIdentifier* name : names) {
    // One parameter per name, each with the slot of that name. An empty list leaves the loop
    // untouched and gives a function without parameters.
    NameSlot slot = self.transformNameSlot(*name, stack);
    const bool materialize = DefaultEngineGrammarTransformation::needsMaterialization(*name);
    parameters.push_back(&self.make<FunctionParameterNode>(FunctionParameterNode::apply(std::move(slot), materialize)));
  }
  auto& function = self.make<DynamicFunctionNode>(std::move(parameters), body, nullptr, false, std::nullopt, true);
  // This function is an extra node around the body, not the translation of the written expression
  // itself, so its location is set by hand here.
  function._location(written.location());
  return function;
}

}  // namespace

const ValueNode& DefaultEngineGrammarTransformation::transformPatternMatcher(const parser::PatternMatcherNode& matcher,
                                                                             TransformationStack& stack) {
  const ValueNode& subject = transformValue(*matcher.lhs(), stack);
  std::vector<const PatternNode*> patterns;
  // A matcher without a pattern list still becomes a node, with the subject and no cases.
  if (matcher.patterns()) {
    patterns.reserve(matcher.patterns()->patterns().size());
    for (const parser::PatternExpressionNode* pattern : matcher.patterns()->patterns()) {
      const auto* made = core::dynCast<const PatternNode>(transform(*pattern, stack).node);
      // The matcher node takes pattern nodes only, so a case translated to another kind of node
      // stops here, at the location of that case.
      if (!made) throw runtime::InternalErrorException(pattern->location(), "A match case gave no pattern node");
      patterns.push_back(made);
    }
  }
  return make<PatternMatcherNode>(subject, std::move(patterns));
}

const PatternNode& DefaultEngineGrammarTransformation::transformPatternCase(
    const parser::PatternExpressionNode& pattern, TransformationStack& stack) {
  const parser::AstNode& written = *pattern.onMatch();
  // The result is translated once, before the kind of the case is looked at. Every branch below
  // wraps this same node through the function lambda and differs only in the names it passes.
  const ValueNode& result = transformValue(written, stack);
  const auto function = [&](std::vector<const parser::NameIdentifier*> names) -> const ValueNode& {
    return patternCaseFunction(*this, names, result, written, stack);
  };
  if (const auto* literal = core::dynCast<const parser::LiteralPatternNode>(&pattern)) {
    // The named local fixes the order: the function with its slot comes first, then the literal.
    // As two arguments of make, the order would be left to the compiler.
    const ValueNode& body = function({literal->name()});
    return make<LiteralPatternNode>(transformValue(*literal->pattern(), stack), body);
  }
  if (const auto* regex = core::dynCast<const parser::RegexPatternNode>(&pattern)) {
    const ValueNode& body = function({regex->name()});
    return make<RegexPatternNode>(transformValue(*regex->pattern(), stack), body);
  }
  if (const auto* typed = core::dynCast<const parser::TypePatternNode>(&pattern)) {
    const ValueNode& body = function({typed->name()});
    // The type pattern holds a general node, but transformParameterType needs a type expression,
    // so anything else is refused before the call.
    const auto* type = core::dynCast<const parser::CorvTypeNode>(typed->pattern());
    if (!type) throw runtime::InternalErrorException(typed->location(), "A type case holds no type expression");
    // This flag comes from a mark on the type. It is separate from the parameter's own flag, which
    // patternCaseFunction reads from the name.
    const bool materialize = type->isAnnotatedWith<RequiresMaterializationAnnotation>();
    return make<TypePatternNode>(transformParameterType(*type, stack), body, materialize);
  }
  if (const auto* guarded = core::dynCast<const parser::ExpressionPatternNode>(&pattern)) {
    const ValueNode& body = function({guarded->name()});
    const parser::AstNode& guard = *guarded->pattern();
    const ValueNode& condition = transformValue(guard, stack);
    // The guard's function is located at the guard and the body's at the result, so each keeps the
    // place where its own expression is written.
    return make<ExpressionPatternNode>(patternCaseFunction(*this, {guarded->name()}, condition, guard, stack), body);
  }
  if (const auto* fallback = core::dynCast<const parser::DefaultPatternNode>(&pattern)) {
    return make<DefaultPatternNode>(function({fallback->name()}));
  }
  // The two empty patterns bind nothing, so their result is a function of no parameters.
  if (core::dynCast<const parser::EmptyArrayPatternNode>(&pattern)) return make<EmptyArrayPatternNode>(function({}));
  if (core::dynCast<const parser::EmptyObjectPatternNode>(&pattern)) return make<EmptyObjectPatternNode>(function({}));
  if (const auto* array = core::dynCast<const parser::DeconstructArrayPatternNode>(&pattern)) {
    return make<DeconstructArrayPatternNode>(function({array->head(), array->tail()}));
  }
  if (const auto* object = core::dynCast<const parser::DeconstructObjectPatternNode>(&pattern)) {
    // The node receives the function but not the names, so position is the only link: key is
    // parameter 0, value 1 and the rest 2. Swapping two entries here would compile and bind the
    // wrong values.
    return make<DeconstructObjectPatternNode>(function({object->headKey(), object->headValue(), object->tail()}));
  }
  // A new pattern class needs a branch above, or its cases end here.
  throw runtime::InternalErrorException(pattern.location(), "Unknown match case " + pattern.productPrefix());
}

}  // namespace corvane::interpreted
