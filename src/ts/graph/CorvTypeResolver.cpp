/*
 * Picks the rule that computes the type of a syntax node, and implements the simpler rules.
 * CorvTypeResolver::apply chooses the rule for a new node; later the node calls resolveReturnType,
 * which runs the rule's doResolveReturnType over the types on the incoming edges. That wrapper
 * also carries crypto taint from the inputs onto the result, so the rules here need no taint code
 * of their own. Types read from edges belong to other nodes, so additions go on an arena copy. A
 * null result means no type yet, while a pass-through or retyper with the wrong edges throws
 * std::logic_error.
 */
#include "ts/graph/CorvTypeResolver.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Casting.h"
#include "core/ClassIdentity.h"
#include "parser/ErrorAstNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CryptoTaintAnalyzer.h"
#include "ts/graph/DataGraphDotEmitter.h"
#include "ts/graph/TypeNode.h"
#include "ts/narrowing/VariableConstraints.h"
#include "ts/resolvers/ArrayTypeResolvers.h"
#include "ts/resolvers/CoercionTypeResolvers.h"
#include "ts/resolvers/ConditionTypeResolvers.h"
#include "ts/resolvers/FunctionCallNodeResolver.h"
#include "ts/resolvers/FunctionTypeResolver.h"
#include "ts/resolvers/OpNodeTypeResolver.h"
#include "ts/resolvers/KeyTypeResolvers.h"
#include "ts/resolvers/ObjectTypeResolvers.h"
#include "ts/resolvers/PatternTypeResolvers.h"
#include "ts/resolvers/SelectorTypeRules.h"
#include "ts/resolvers/UpdateTypeResolvers.h"

namespace corvane::ts {

namespace {

// A node whose edges do not fit its rule: the graph is logged (debug) and the check ends.
std::logic_error malformedNode(const TypeNode& node, CorvTypeResolutionContext& context) {
  // The error is returned, not thrown, so callers write the throw themselves and the compiler sees
  // that their path ends. The count in the message covers all incoming edges, labelled or not: a
  // retyper with two original edges and one branch edge reports '3'.
  DataGraphDotEmitter::debugLog(context.currentGraph(), "Failure_Graph");
  return std::logic_error("PassThrough resolver only works with nodes with one edge but found '" +
                          std::to_string(node.incomingEdges().size()) + "' with node " + node.astNode()->toString() +
                          " at " + node.location()->locationString() + ".");
}

// Returns the upstream type object itself, not a copy, so a caller that wants to add something to
// it must copy it first.
const CorvType* singleEdgeType(const TypeNode& node, CorvTypeResolutionContext& context) {
  if (node.incomingEdges().size() == 1) return node.incomingEdges().front()->incomingType();
  throw malformedNode(node, context);
}

// Whether some input of the node may carry metadata (taint marks among them); most carry none.
bool someInputMayHoldMetadata(const TypeNode& node) {
  // incomingTypeDefined() is tested first because an edge may not have a type yet; such an edge
  // counts as carrying nothing.
  return std::any_of(node.incomingEdges().begin(), node.incomingEdges().end(), [](const Edge* edge) {
    return edge->incomingTypeDefined() && !edge->incomingType()->surelyWithoutMetadata();
  });
}

}  // namespace

// Runs the rule, then merges the inputs' taint into its result. The early returns hand back the
// rule's own object, so a copy is made only when there is an entry to add.
const CorvType* CorvTypeResolver::resolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const CorvType* result = doResolveReturnType(node, context);
  // A null result goes back untouched, since there is no type to mark. The metadata test then
  // spares the common untainted node from building any vectors.
  if (!result || !someInputMayHoldMetadata(node)) return result;
  std::vector<Metadata> taint = CryptoTaintAnalyzer::getAllIncomingTaintMetadata(node);
  if (taint.empty()) return result;
  std::vector<Metadata> present = result->metadata();
  // Entries the result already has are dropped. A pass-through whose single input carries error E
  // has taint [E] and present [E], so nothing is left and the input's own object is returned
  // without a copy.
  std::erase_if(taint, [&](const Metadata& entry) { return std::find(present.begin(), present.end(), entry) != present.end(); });
  if (taint.empty()) return result;
  // The computed type may be an input's own object (a pass-through, a literal rule's type): the
  // entries go on a copy, never on a type another node holds.
  CorvType* marked = CorvTypeCloneHelper::copy(context.arena(), *result);
  if (marked == result) return result;  // a type parameter keeps its identity, unmarked
  for (const auto& entry : taint) {
    // The metadata is read again on each turn because the same entry can arrive on two edges. With
    // taint [E, E] and an unmarked result, the first turn adds E, the second finds it, and the
    // type ends with one E.
    const auto now = marked->metadata();
    if (std::find(now.begin(), now.end(), entry) == now.end()) marked->withMetadata(entry);
  }
  return marked;
}

// Two literal rules are equal when their types are equal by value, even if they hold different
// type objects. The pointer test only saves comparing a rule with itself.
bool LiteralTypeResolver::equals(const CorvTypeResolver& other) const {
  const auto* literal = core::sameClass<LiteralTypeResolver>(other);
  return literal && (literal == this || *literal->fixedType_ == *fixedType_);
}

const CorvType* DeferredLiteralTypeResolver::doResolveReturnType(TypeNode&, CorvTypeResolutionContext& context) const {
  // The conversion is done once and kept in made_, so later calls return the same object,
  // whichever context asks.
  if (made_) return made_;
  // The root graph's arena is used, not context.arena(), because the cached type stays in the rule
  // after this resolution and may be asked for again from another context.
  CorvType* converted = CorvType::apply(written_, types_, context.rootGraph().arena());
  // A null parameter_ means a written type without a parameter, such as a function's result: it
  // gets no sink mark, and function_ is not read.
  made_ = parameter_ ? CryptoTaintAnalyzer::generateCryptoSinkMetadataFromAstNode(*parameter_, converted,
                                                                                  function_->location(),
                                                                                  context.rootGraph().arena())
                     : converted;
  return made_;
}

bool DeferredLiteralTypeResolver::equals(const CorvTypeResolver& other) const {
  const auto* deferred = core::sameClass<DeferredLiteralTypeResolver>(other);
  // Compares the address of the written type node, so no conversion is needed: two rules are equal
  // only when they stand for the same place in the syntax tree.
  return deferred && &deferred->written_ == &written_;
}

const PassThroughTypeResolver& PassThroughTypeResolver::instance() { return sharedRule<PassThroughTypeResolver>(); }

const CorvType* PassThroughTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  return singleEdgeType(node, context);
}

const CorvType* PassThroughWithDocs::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  // The edge count is checked before the documentation, so a node with no or several edges throws
  // even when there is nothing to attach.
  const CorvType* type = singleEdgeType(node, context);
  if (!documentation_) return type;
  // The edge's type belongs to the node upstream: the documentation goes on a copy.
  CorvType* copy = CorvTypeCloneHelper::copy(context.arena(), *type);
  // When the copy helper hands back the same object, as for a type parameter, the documentation is
  // left off rather than written onto the shared type.
  if (copy == type) return type;
  // The original type's location is passed along, so the documented copy still points to where the
  // type came from.
  return copy->withDocumentation(context.arena(), documentation_, type->location());
}

bool PassThroughWithDocs::equals(const CorvTypeResolver& other) const {
  const auto* docs = core::sameClass<PassThroughWithDocs>(other);
  // Rules with the same text are equal, and so are two without documentation, since empty
  // optionals compare equal.
  return docs && docs->documentation_ == documentation_;
}

const UnknownTypeResolver& UnknownTypeResolver::instance() { return sharedRule<UnknownTypeResolver>(); }
const NumberTypeResolver& NumberTypeResolver::instance() { return sharedRule<NumberTypeResolver>(); }
const StringTypeResolver& StringTypeResolver::instance() { return sharedRule<StringTypeResolver>(); }
const UriTypeResolver& UriTypeResolver::instance() { return sharedRule<UriTypeResolver>(); }
const StringInterpolationTypeResolver& StringInterpolationTypeResolver::instance() {
  return sharedRule<StringInterpolationTypeResolver>();
}
const SchemePropertyResolver& SchemePropertyResolver::instance() { return sharedRule<SchemePropertyResolver>(); }
const ErrorAstNodeResolver& ErrorAstNodeResolver::instance() { return sharedRule<ErrorAstNodeResolver>(); }

namespace {
// A literal's text, made into the type's optional text right where its constructor takes it (an
// optional handed to make() is moved once more on its way).
struct LiteralText {
  std::string_view text;
  // The conversion copies the text into a string of its own, so the view only has to stay valid
  // during the make() call.
  operator std::optional<std::string>() const { return std::optional<std::string>(std::in_place, text); }
};
}  // namespace

const CorvType* NumberTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto* number = core::cast<parser::NumberNode>(node.astNode());
  // The text is kept in the type, so a literal 5 becomes a NumberType that knows "5", not just
  // some number.
  return context.arena().make<NumberType>(LiteralText{number->literalValue()});
}

const CorvType* StringTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto* text = core::cast<parser::StringNode>(node.astNode());
  // The kept value is what CryptoTaintAnalyzer::analyze later compares with the insecure algorithm
  // names; a StringType without it can only earn a warning there.
  return context.arena().make<StringType>(LiteralText{text->value()});
}

const CorvType* UriTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto* uri = core::cast<parser::UriNode>(node.astNode());
  return context.arena().make<UriType>(LiteralText{uri->literalValue()});
}

const CorvType* StringInterpolationTypeResolver::doResolveReturnType(TypeNode& node,
                                                                     CorvTypeResolutionContext& context) const {
  // The single part's type is passed on as it is, even when it is not a string. With no part or
  // several, the result is a StringType without a known text, as the parts are not joined here.
  if (node.incomingEdges().size() == 1) return node.incomingEdges().front()->incomingType();
  return context.arena().make<StringType>();
}

const CorvType* SchemePropertyResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Types types = node.incomingTypes();
  // Fewer than two types means the pair cannot be built yet. The order of the edges matters: the
  // first gives the key, the second the value.
  if (types.size() < 2) return nullptr;
  return context.arena().make<KeyValuePairType>(types[0], types[1]);
}

const CorvType* TypeNodeTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  const auto* expression = core::cast<parser::CorvTypeNode>(node.astNode());
  // The written type is converted on each call and put in context.arena(); unlike
  // DeferredLiteralTypeResolver, this rule keeps no result.
  return context.arena().make<TypeType>(CorvType::apply(*expression, referenceResolver_, context.arena()));
}

const CorvType* ErrorAstNodeResolver::doResolveReturnType(TypeNode&, CorvTypeResolutionContext& context) const {
  return context.arena().make<NothingType>();
}

const CorvType* CorvNamespaceTypeDirectiveResolver::doResolveReturnType(TypeNode& node,
                                                                        CorvTypeResolutionContext& context) const {
  // front() on an empty vector is undefined behaviour, so a node without edges is answered with
  // null first.
  if (node.incomingEdges().empty()) return nullptr;
  const auto* uri = node.incomingEdges().front()->incomingType()->as<UriType>();
  if (!uri) return nullptr;  // a placeholder in the URI position
  return context.arena().make<NamespaceType>(prefix_, uri);
}

// Narrowing is optional but the declaration's type is not: exactly one original edge is required,
// while a missing or unusable branch edge just gives the original type back.
const CorvType* RetyperResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  // The two labelled inputs, found in one pass over the node's few edges.
  const Edge* originalIn = nullptr;
  const Edge* branchIn = nullptr;
  // The edges are counted as well as found, so duplicates are noticed. One original edge with two
  // branch edges gives originals 1 and branches 2, and the type comes back without narrowing.
  std::size_t originals = 0;
  std::size_t branches = 0;
  for (const Edge* edge : node.incomingEdges()) {
    const EdgeLabel* label = edge->label();
    if (!label) continue;
    if (*label == EdgeLabels::ORIGINAL_TYPE) {
      if (originals++ == 0) originalIn = edge;
    } else if (*label == EdgeLabels::BRANCH_CONSTRAINT) {
      if (branches++ == 0) branchIn = edge;
    }
  }
  if (originals != 1) throw malformedNode(node, context);
  const CorvType* original = originalIn->incomingType();
  if (branches != 1) return original;
  const auto* condition = branchIn->incomingType()->as<BooleanType>();
  // A condition that is not a Boolean, or one that states no facts about variables, has nothing to
  // narrow with.
  if (!condition || !condition->constraints()) return original;
  const VariableConstraints& facts = *condition->constraints();
  // For the same condition, a retyper with branch_ true applies the positive facts and one with
  // branch_ false the negative ones, so the two branches can see different types for reference_.
  return VariableConstraints::enhanceWithConstraints(reference_, *original, branch_ ? facts.positive() : facts.negative(),
                                                     context);
}

// The tests run from top to bottom and the first match wins. Class tests with isa stand between
// the switches on the kind, so moving one can change the rule of a node that fits both. Stateless
// rules are shared instances; rules that hold something of the node are made in the arena.
const CorvTypeResolver* CorvTypeResolver::apply(parser::AstNode& node, CorvTypeReferenceResolver& typeResolver,
                                                const scope::ScopesNavigator& scopes, const ReferenceResolver& references,
                                                TypeArena& arena) {
  using K = parser::AstKind;
  // The type and the rule pointing to it come from the same arena, so they live equally long.
  auto literal = [&](CorvType* type) -> const CorvTypeResolver* { return arena.make<LiteralTypeResolver>(type); };
  switch (node.kind()) {
    case K::FieldNameUpdateSelectorNode:
    case K::MultiFieldNameUpdateSelectorNode:
      return arena.make<FieldBasedUpdateSelectorResolver>(valueSelectorCustomTypeResolver());
    case K::AttributeNameUpdateSelectorNode:
      return arena.make<FieldBasedUpdateSelectorResolver>(attributeSelectorCustomTypeResolver());
    case K::ArrayIndexUpdateSelectorNode: return &ArrayIndexUpdateSelectorResolver::instance();
    case K::UpdateNode: return arena.make<UpdateNodeResolver>(*core::cast<parser::UpdateNode>(&node));
    // These kinds add nothing of their own, so the graph must give each of them exactly one
    // incoming edge.
    case K::DocumentNode:
    case K::OutputDirective:
    case K::NamespaceNode:
    case K::VariableReferenceNode: return &PassThroughTypeResolver::instance();
    default: break;
  }
  if (core::isa<parser::NameIdentifier>(&node)) return &PassThroughTypeResolver::instance();
  switch (node.kind()) {
    case K::NullUnSafeNode: return &NullUnSafeTypeResolver::instance();
    case K::NullSafeNode: return &NullSafeTypeResolver::instance();
    case K::UsingNode:
    case K::DoBlockNode: return &PassThroughTypeResolver::instance();
    case K::IfNode: return &IfElseResolver::instance();
    case K::UnlessNode: return &UnlessElseResolver::instance();
    case K::AndNode: return &AndTypeResolver::instance();
    case K::OrNode: return &OrTypeResolver::instance();
    default: break;
  }
  if (core::isa<parser::ErrorAstNode>(&node)) return &ErrorAstNodeResolver::instance();
  switch (node.kind()) {
    case K::UndefinedExpressionNode: return literal(arena.make<NothingType>());
    case K::FunctionNode: return arena.make<FunctionTypeResolver>(typeResolver, references);
    case K::OverloadedFunctionNode: return &OverloadedFunctionTypeResolver::instance();
    case K::FunctionCallNode: return &FunctionCallNodeResolver::instance();
    case K::StringNode: return &StringTypeResolver::instance();
    // The date and time types are made without the literal's text, so they can be fixed here
    // instead of being read from the node during resolution.
    case K::LocalDateNode: return literal(arena.make<LocalDateType>());
    case K::DateTimeNode: return literal(arena.make<DateTimeType>());
    case K::LocalDateTimeNode: return literal(arena.make<LocalDateTimeType>());
    case K::TimeNode: return literal(arena.make<TimeType>());
    case K::LocalTimeNode: return literal(arena.make<LocalTimeType>());
    case K::PeriodNode: return literal(arena.make<PeriodType>());
    case K::NumberNode: return &NumberTypeResolver::instance();
    case K::BooleanNode: return &BooleanTypeResolver::instance();
    default: break;
  }
  if (core::isa<parser::CorvTypeNode>(&node)) return arena.make<TypeNodeTypeResolver>(typeResolver);
  if (core::isa<parser::UriNode>(&node)) return &UriTypeResolver::instance();
  switch (node.kind()) {
    case K::TimeZoneNode: return literal(arena.make<TimeZoneType>());
    case K::RegexNode: return literal(arena.make<RegexType>());
    case K::NullNode: return literal(arena.make<NullType>());
    // An existence test is Boolean whatever is selected, so its edges are not consulted.
    case K::ExistsSelectorNode: return literal(arena.make<BooleanType>());
    case K::DefaultNode: return &DefaultTypeResolver::instance();
    case K::ConditionalNode: return &ConditionalTypeResolver::instance();
    default: break;
  }
  if (core::isa<parser::OpNode>(&node)) {
    if (const auto* binary = core::dynCast<parser::BinaryOpNode>(&node)) {
      // Operators are told apart by the address of the grammar's shared identifier objects. An
      // identifier that is a copy would match none of these tests and end in the general operator
      // rule.
      const grammar::BinaryOpIdentifier* op = &binary->opId();
      if (op == &grammar::AsOpId) return &AsTypeResolver::instance();
      if (op == &grammar::EqOpId || op == &grammar::NotEqOpId) {
        // The operands' references are worked out now because the scopes are at hand only here:
        // doResolveReturnType receives just the node and the context.
        auto lhs = SourceReference::apply(*binary->lhs(), scopes);
        auto rhs = SourceReference::apply(*binary->rhs(), scopes);
        if (op == &grammar::EqOpId) return arena.make<EqTypeResolver>(std::move(lhs), std::move(rhs));
        return arena.make<NotEqTypeResolver>(std::move(lhs), std::move(rhs));
      }
      // Only the left side gets a reference, in contrast to equality, where both operands do.
      if (op == &grammar::IsOpId) return arena.make<IsTypeResolver>(SourceReference::apply(*binary->lhs(), scopes));
      return arena.make<OpNodeTypeResolver>(*op);
    }
    // An operator node that is not binary is taken to be unary, so another sort of OpNode would
    // need its own branch above.
    return arena.make<OpNodeTypeResolver>(core::cast<parser::UnaryOpNode>(&node)->opId());
  }
  switch (node.kind()) {
    case K::ObjectNode: return &ObjectTypeResolver::instance();
    case K::NameValuePairNode: return &NameValuePairTypeResolver::instance();
    case K::KeyValuePairNode: return &KeyValuePairTypeResolver::instance();
    case K::NameNode:
    case K::MissingKeySelector:
    case K::DynamicNameNode: return &NameTypeResolver::instance();
    case K::KeyNode:
    case K::DynamicKeyNode: return &KeyTypeResolver::instance();
    case K::ArrayNode: return &ArrayTypeResolver::instance();
    case K::HeadTailArrayNode: return &HeadTailArrayTypeResolver::instance();
    case K::HeadTailObjectNode: return &HeadTailObjectTypeResolver::instance();
    case K::PatternMatcherNode: return &PatternMatcherTypeResolver::instance();
    case K::TypePatternNode: return &TypePatternTypeResolver::instance();
    case K::RegexPatternNode: return &RegexPatternTypeResolver::instance();
    case K::LiteralPatternNode: return &LiteralPatternTypeResolver::instance();
    case K::ExpressionPatternNode: return &ExpressionPatternTypeResolver::instance();
    case K::DefaultPatternNode: return &DefaultPatternTypeResolver::instance();
    case K::EmptyArrayPatternNode: return &EmptyArrayPatternTypeResolver::instance();
    case K::EmptyObjectPatternNode: return &EmptyObjectPatternTypeResolver::instance();
    case K::DeconstructArrayPatternNode: return &DeconstructArrayPatternTypeResolver::instance();
    case K::DeconstructObjectPatternNode: return &DeconstructObjectPatternTypeResolver::instance();
    case K::StringInterpolationNode: return &StringInterpolationTypeResolver::instance();
    case K::NamespaceDirective:
      return arena.make<CorvNamespaceTypeDirectiveResolver>(core::cast<parser::NamespaceDirective>(&node)->prefix());
    // Schemas share the object rule; their properties arrive as the key-value pairs that
    // SchemePropertyResolver builds.
    case K::SchemaNode:
    case K::MissingSchemaNode: return &ObjectTypeResolver::instance();
    case K::SchemaPropertyNode: return &SchemePropertyResolver::instance();
    default: break;
  }
  // A kind without a rule stops the build of the graph here, so a new syntax node needs an entry
  // in this table before it can be typed.
  throw std::logic_error("No type rule for node: " + node.toString());
}

}  // namespace corvane::ts
