/*
 * Types a match expression and its cases. Each case rule finds its inputs by edge label, works out
 * the types of the names its pattern binds, and calls the case's function type with them; what
 * that call returns is the type of the case. The matcher rule then unifies the types of the cases
 * into that of the whole match. A null result means that no type can be given, usually because an
 * input edge has no type yet or a type of the wrong kind.
 */
#include "ts/resolvers/PatternTypeResolvers.h"

#include <vector>

#include "parser/MessageCollector.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"

namespace corvane::ts {

namespace {

// The type of the first edge of the label; null when there is none or it carries no type yet.
const CorvType* firstType(const TypeNode& node, const EdgeLabel& label) {
  // The loop returns on its first pass, so later edges of the same label are not looked at, even
  // when the first one has no type yet.
  for (Edge* edge : node.incomingEdges(label)) return edge->incomingTypeDefined() ? edge->incomingType() : nullptr;
  return nullptr;
}

// Null covers three cases alike: no such edge, no type on it yet, or a type that is no function.
// Callers give no type for any of them.
const FunctionType* caseFunctionOf(const TypeNode& node) {
  const CorvType* type = firstType(node, EdgeLabels::MATCH_EXPRESSION);
  return type ? type->as<FunctionType>() : nullptr;
}

// The argument types stand for the bound names in order, so their number and order must fit the
// parameters of the case function.
const CorvType* callCase(const FunctionType& function, const Types& arguments, TypeNode& node,
                         CorvTypeResolutionContext& context) {
  return FunctionCallNodeResolver::resolveReturnType(function, arguments, {}, node, context);
}

// The type a reference stands for, through chains of references; null for a cycle of them.
const CorvType* throughReferences(const CorvType* type) {
  std::vector<const CorvType*> seen;
  while (type) {
    const auto* reference = type->as<ReferenceType>();
    if (!reference) return type;
    // A linear search through the references already followed; meeting one again proves a cycle,
    // which would otherwise keep the loop running.
    for (const CorvType* earlier : seen) {
      if (earlier == type) return nullptr;
    }
    seen.push_back(type);
    type = reference->resolveType();
  }
  return nullptr;
}

// A case whose bound name has the value's type.
const CorvType* callWithValue(TypeNode& node, CorvTypeResolutionContext& context) {
  const FunctionType* function = caseFunctionOf(node);
  const CorvType* value = firstType(node, EdgeLabels::PATTERN_EXPRESSION);
  if (!function || !value) return nullptr;
  return callCase(*function, Types{value}, node, context);
}

// For patterns that bind no name. The value's type is not read, so the case can be typed before
// the value is.
const CorvType* callWithNothing(TypeNode& node, CorvTypeResolutionContext& context) {
  const FunctionType* function = caseFunctionOf(node);
  return function ? callCase(*function, Types{}, node, context) : nullptr;
}

}  // namespace

const PatternMatcherTypeResolver& PatternMatcherTypeResolver::instance() {
  return sharedRule<PatternMatcherTypeResolver>();
}
const TypePatternTypeResolver& TypePatternTypeResolver::instance() { return sharedRule<TypePatternTypeResolver>(); }
const RegexPatternTypeResolver& RegexPatternTypeResolver::instance() { return sharedRule<RegexPatternTypeResolver>(); }
const LiteralPatternTypeResolver& LiteralPatternTypeResolver::instance() {
  return sharedRule<LiteralPatternTypeResolver>();
}
const ExpressionPatternTypeResolver& ExpressionPatternTypeResolver::instance() {
  return sharedRule<ExpressionPatternTypeResolver>();
}
const DefaultPatternTypeResolver& DefaultPatternTypeResolver::instance() {
  return sharedRule<DefaultPatternTypeResolver>();
}
const EmptyArrayPatternTypeResolver& EmptyArrayPatternTypeResolver::instance() {
  return sharedRule<EmptyArrayPatternTypeResolver>();
}
const EmptyObjectPatternTypeResolver& EmptyObjectPatternTypeResolver::instance() {
  return sharedRule<EmptyObjectPatternTypeResolver>();
}
const DeconstructArrayPatternTypeResolver& DeconstructArrayPatternTypeResolver::instance() {
  return sharedRule<DeconstructArrayPatternTypeResolver>();
}
const DeconstructObjectPatternTypeResolver& DeconstructObjectPatternTypeResolver::instance() {
  return sharedRule<DeconstructObjectPatternTypeResolver>();
}

// Edges without a type yet are passed over instead of holding up the result, so the type covers
// the cases typed so far.
const CorvType* PatternMatcherTypeResolver::doResolveReturnType(TypeNode& node,
                                                                CorvTypeResolutionContext& context) const {
  Types cases;
  for (Edge* edge : node.incomingEdges()) {
    if (edge->incomingTypeDefined()) cases.push_back(edge->incomingType());
  }
  return context.typeHelper().unify(cases);
}

const CorvType* TypePatternTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Edge* tested = node.incomingEdge(EdgeLabels::CASE_EXPRESSION);
  Edge* matched = node.incomingEdge(EdgeLabels::PATTERN_EXPRESSION);
  Edge* function = node.incomingEdge(EdgeLabels::MATCH_EXPRESSION);
  // All three edges must exist, but the matched value's edge may still lack a type;
  // resolveReturnType deals with that case.
  if (!tested || !matched || !function || !tested->incomingTypeDefined() || !function->incomingTypeDefined()) {
    return nullptr;
  }
  const auto* caseFunction = function->incomingType()->as<FunctionType>();
  if (!caseFunction) return nullptr;
  return resolveReturnType(node, context, *matched, *caseFunction, *tested->incomingType());
}

// The tested type must resolve to a TypeType, a type used as a value; the type it denotes is what
// the value is tested for. What the case function receives depends on how much is known of the
// value: the denoted type alone, or its intersection with the value's type.
const CorvType* TypePatternTypeResolver::resolveReturnType(TypeNode& node, CorvTypeResolutionContext& context,
                                                           const Edge& patternEdge, const FunctionType& caseFunction,
                                                           const CorvType& testedType) const {
  const auto* typeValue = throughReferences(&testedType);
  if (!typeValue || !typeValue->is<TypeType>()) return nullptr;
  const CorvType* tested = typeValue->as<TypeType>()->denotedType();
  // With nothing known of the value yet, the tested type is the best that can be said of the bound
  // name.
  if (!patternEdge.incomingTypeDefined()) return callCase(caseFunction, Types{tested}, node, context);
  const CorvType* value = patternEdge.incomingType();
  const TypeHelper& helper = context.typeHelper();
  if (helper.areDisjointTypes(*value, *tested)) {
    // The case cannot match; its function is still typed (its messages stand).
    callCase(caseFunction, Types{tested}, node, context);
    // The result of the call above is discarded: a case that cannot match contributes Nothing, not
    // the type of its body.
    return context.arena().make<NothingType>();
  }
  // Inside the case the value has both its own type and the tested one. For a value of type
  // `String | Number` tested for String, the intersection is formed of that union and String. Type
  // parameters are removed from the value's type first, while the tested type goes in as it is.
  const CorvType* narrowed = helper.resolveAlgebraicIntersection(Types{helper.removeTypeParameters(*value), tested});
  return callCase(caseFunction, Types{narrowed}, node, context);
}

// The bound name is an array of arrays of strings, whatever the value's type; the value's edge is
// not consulted.
const CorvType* RegexPatternTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const FunctionType* function = caseFunctionOf(node);
  if (!function) return nullptr;
  TypeArena& arena = context.arena();
  const CorvType* groups = arena.make<ArrayType>(arena.make<ArrayType>(arena.make<StringType>()));
  return callCase(*function, Types{groups}, node, context);
}

// Passes on the literal's own type, not the value's, since a value that matched equals the
// literal. For a value of type String and the case "a", the function gets the type of "a".
const CorvType* LiteralPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                CorvTypeResolutionContext& context) const {
  const FunctionType* function = caseFunctionOf(node);
  const CorvType* literal = firstType(node, EdgeLabels::CASE_EXPRESSION);
  if (!function || !literal) return nullptr;
  return callCase(*function, Types{literal}, node, context);
}

// The guard is a function of the value that has to give a Boolean. Its check can only add
// messages: the case function is called afterwards with the value's type, whatever the check
// found. A guard that is missing, untyped or no function is skipped.
const CorvType* ExpressionPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                   CorvTypeResolutionContext& context) const {
  const FunctionType* function = caseFunctionOf(node);
  const CorvType* value = firstType(node, EdgeLabels::PATTERN_EXPRESSION);
  Edge* guardEdge = node.incomingEdge(EdgeLabels::CASE_EXPRESSION);
  if (!function || !value) return nullptr;
  const FunctionType* guard =
      guardEdge && guardEdge->incomingTypeDefined() ? guardEdge->incomingType()->as<FunctionType>() : nullptr;
  if (guard) {
    // A guard call that gives no type leaves nothing to check, so no mismatch is reported here.
    if (const CorvType* tested = callCase(*guard, Types{value}, node, context)) {
      const TypeHelper& helper = context.typeHelper();
      const CorvType* boolean = context.arena().make<BooleanType>();
      // Takes the messages of the assignability test and is then dropped, so that the context gets
      // just the one warning or error chosen below.
      parser::MessageCollector scratch;
      if (!helper.canBeAssignedTo(*tested, *boolean, &scratch, &context, false)) {
        // A result that can be coerced to Boolean is accepted with a warning; one that cannot is
        // an error. Both point at the guard's node, and guardEdge is not null here because guard
        // was read from it.
        if (TypeCoercer::coerce(helper, *boolean, *tested, &context)) {
          context.warning(TypeCoercedMessage::make(boolean, tested), *guardEdge->source(), tested->location());
        } else {
          context.error(TypeMismatch::make(boolean, tested, context.arena().make<ObjectSelectionPath>()),
                        *guardEdge->source(), tested->location());
        }
      }
    }
  }
  return callCase(*function, Types{value}, node, context);
}

const CorvType* DefaultPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                CorvTypeResolutionContext& context) const {
  return callWithValue(node, context);
}

const CorvType* EmptyArrayPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                   CorvTypeResolutionContext& context) const {
  return callWithNothing(node, context);
}

const CorvType* EmptyObjectPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                    CorvTypeResolutionContext& context) const {
  return callWithNothing(node, context);
}

const CorvType* DeconstructArrayPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                         CorvTypeResolutionContext& context) const {
  const FunctionType* function = caseFunctionOf(node);
  const CorvType* value = firstType(node, EdgeLabels::PATTERN_EXPRESSION);
  if (!function || !value) return nullptr;
  return resolveReturnType(node, context, *function, *value);
}

// The function gets the element type for the head and the whole array type for the rest:
// `Array<Number>` gives Number and `Array<Number>`. References are followed first; a value that is
// then no array, a union included, gives no type.
const CorvType* DeconstructArrayPatternTypeResolver::resolveReturnType(TypeNode& node,
                                                                       CorvTypeResolutionContext& context,
                                                                       const FunctionType& caseFunction,
                                                                       const CorvType& valueType) const {
  const CorvType* value = throughReferences(&valueType);
  const auto* array = value ? value->as<ArrayType>() : nullptr;
  if (!array) return nullptr;
  return callCase(caseFunction, Types{array->of(), array}, node, context);
}

const CorvType* DeconstructObjectPatternTypeResolver::doResolveReturnType(TypeNode& node,
                                                                          CorvTypeResolutionContext& context) const {
  const FunctionType* function = caseFunctionOf(node);
  const CorvType* value = firstType(node, EdgeLabels::PATTERN_EXPRESSION);
  if (!function || !value) return nullptr;
  return resolveReturnType(node, context, *function, *value);
}

// The function gets the key and the value of the first property, then the whole object type for
// the rest. For `{a: String, b: Number}` these are the key a, String, and the object type with
// both properties, the first one not taken out.
const CorvType* DeconstructObjectPatternTypeResolver::resolveReturnType(TypeNode& node,
                                                                        CorvTypeResolutionContext& context,
                                                                        const FunctionType& caseFunction,
                                                                        const CorvType& valueType) const {
  const CorvType* value = throughReferences(&valueType);
  const auto* object = value ? value->as<ObjectType>() : nullptr;
  // An object type without properties has no first pair to bind, and front() on an empty list
  // would be undefined, so the case gets no type.
  if (!object || object->properties().empty()) return nullptr;
  const KeyValuePairType* first = object->properties().front();
  return callCase(caseFunction, Types{first->key(), first->value(), object}, node, context);
}

}  // namespace corvane::ts
