/*
 * Looks up source annotations and their arguments by name. Lookups are linear scans in source
 * order: arg, argString and argStringSeq go through firstArgument, while argsAsMap walks the list
 * itself. The readers turn literal values into strings the caller owns, and nothing here changes
 * the nodes.
 */
#include "parser/ast/annotation/AnnotationNode.h"

#include "core/Casting.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/structure/ArrayNode.h"

namespace corvane::parser {

AnnotationNode* codeAnnotationNamed(const AnnotationNodes& annotations, const ResourceIdentifier& name) {
  for (AnnotationNode* annotation : annotations)
    if (annotation->name()->identifier() == name) return annotation;
  return nullptr;
}

namespace {

// Gives null both for an annotation without parentheses and for a list that lacks the name, so
// callers cannot tell the two apart.
const AnnotationArgumentNode* firstArgument(std::string_view name, const AnnotationNode& annotation) {
  if (!annotation.args()) return nullptr;
  for (const AnnotationArgumentNode* argument : annotation.args()->args())
    if (argument->name()->name() == name) return argument;
  return nullptr;
}

}  // namespace

AstNode* AnnotationNodeHelper::arg(std::string_view name, const AnnotationNode& annotation) {
  const AnnotationArgumentNode* argument = firstArgument(name, annotation);
  return argument ? argument->value() : nullptr;
}

std::optional<std::string> AnnotationNodeHelper::argString(std::string_view name, const AnnotationNode& annotation) {
  // A missing argument arrives here as the null that arg returns, so it ends in the same nullopt
  // as a non-literal value.
  std::optional<std::string_view> literal = literalValueOf(arg(name, annotation));
  if (!literal) return std::nullopt;
  return std::string(*literal);
}

std::optional<std::vector<std::string>> AnnotationNodeHelper::argStringSeq(std::string_view name,
                                                                           const AnnotationNode& annotation) {
  auto* array = core::dynCast<const ArrayNode>(arg(name, annotation));
  if (!array) return std::nullopt;
  std::vector<std::string> texts;
  // An array without literals gives an empty vector, whereas a missing or non-array argument gives
  // nullopt.
  for (const AstNode* element : array->elements())
    if (std::optional<std::string_view> literal = literalValueOf(element)) texts.emplace_back(*literal);
  return texts;
}

std::map<std::string, std::string> AnnotationNodeHelper::argsAsMap(const AnnotationNode& annotation) {
  std::map<std::string, std::string> result;
  if (!annotation.args()) return result;
  for (const AnnotationArgumentNode* argument : annotation.args()->args()) {
    if (std::optional<std::string_view> literal = literalValueOf(argument->value())) {
      // Assignment overwrites an earlier entry: for (x = 1, x = 2) the map holds 2, while
      // argString gives 1.
      result[argument->name()->name()] = std::string(*literal);
    }
  }
  return result;
}

}  // namespace corvane::parser
