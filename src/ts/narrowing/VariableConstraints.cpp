/*
 * Turns tests on variables into facts about their types and uses those facts to compute narrowed
 * types. SourceReference::apply finds the tested target in the syntax tree, and
 * createConstraintsAndSelector gives one fact for a passed test and one for a failed test, both
 * stated about the root variable. VariableConstraints collects such facts per variable and joins
 * them for combined conditions. enhanceWithConstraints comes last: it drops the facts whose
 * condition refuses the variable's type and applies the rest. Facts are immutable and shared, but
 * they hold types as raw pointers, so the arena that owns those types must outlive them.
 */
#include "ts/narrowing/VariableConstraints.h"

#include <algorithm>

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/ReferenceTypes.h"
#include "ts/graph/CorvTypeResolutionContext.h"

namespace corvane::ts {

using Part = VariableConstraints::Part;
using Facts = VariableConstraints::Facts;

// --- Facts.

VariableConstraintRef VariableConstraint::is(const CorvType* type) {
  return std::make_shared<const VariableConstraint>(Kind::Is, type, nullptr, nullptr);
}
VariableConstraintRef VariableConstraint::isNot(const CorvType* type) {
  return std::make_shared<const VariableConstraint>(Kind::Not, type, nullptr, nullptr);
}
VariableConstraintRef VariableConstraint::conditional(VariableConstraintRef inner, PredicateRef condition) {
  return std::make_shared<const VariableConstraint>(Kind::Conditional, nullptr, std::move(inner), std::move(condition));
}

// The kinds must match before anything else is read, because type_ is null in a conditional fact
// and inner_ and condition_ are null in the others. Predicates compare by pointer, so conditional
// facts made by two separate calls differ even when they test the same thing.
bool VariableConstraint::equals(const VariableConstraint& other) const {
  if (kind_ != other.kind_) return false;
  if (kind_ == Kind::Conditional) return condition_ == other.condition_ && inner_->equals(*other.inner_);
  return equalTypes(type_, other.type_);
}

std::string VariableConstraint::toString() const {
  switch (kind_) {
    case Kind::Is: return "IsConstraint(" + type_->toString() + ")";
    case Kind::Not: return "NotConstraint(" + type_->toString() + ")";
    case Kind::Conditional: return "ConditionalConstraint(" + inner_->toString() + ")";
  }
  return {};
}

// --- Joining parts.

const Facts* VariableConstraints::factsOf(const Part& part, const scope::Reference& reference) {
  // The result points into the part, so it is valid as long as the part is. Null covers both an
  // absent part and a part that does not mention the variable.
  if (!part) return nullptr;
  for (const auto& entry : *part) {
    if (entry.first == reference) return &entry.second;
  }
  return nullptr;
}

// Joins two sets of facts that hold together. With x: [Is A] on the left and x: [Is B], y: [Not C]
// on the right the result is x: [Is A, Is B], y: [Not C]. The left order is kept, new variables go
// to the end, and equal facts are not removed.
Part VariableConstraints::mergeConstraints(const Part& a, const Part& b) {
  if (!a) return b;
  if (!b) return a;
  std::vector<std::pair<scope::Reference, Facts>> merged = *a;
  for (const auto& entry : *b) {
    auto found = std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.first == entry.first; });
    if (found == merged.end()) {
      merged.push_back(entry);
    } else {
      found->second.insert(found->second.end(), entry.second.begin(), entry.second.end());
    }
  }
  return merged;
}

// Joins two sets of facts of which at least one holds, without knowing which. That proves
// something just when both sides speak of one and the same variable: from "x is A or y is B"
// nothing follows about x alone or y alone. Conditional facts also give no result, since their
// types depend on a later check.
Part VariableConstraints::unifyConstraint(const Part& a, const Part& b, TypeArena& arena) {
  if (!a || !b || a->size() != 1 || b->size() != 1 || !(a->front().first == b->front().first)) return std::nullopt;
  const Facts& left = a->front().second;
  const Facts& right = b->front().second;
  auto all = [&](VariableConstraint::Kind kind) {
    auto of = [kind](const VariableConstraintRef& fact) { return fact->kind() == kind; };
    return std::all_of(left.begin(), left.end(), of) && std::all_of(right.begin(), right.end(), of);
  };
  auto types = [](const Facts& facts) {
    Types list;
    for (const auto& fact : facts) list.push_back(fact->type());
    return list;
  };
  VariableConstraintRef joined;
  if (all(VariableConstraint::Kind::Is)) {
    // The facts of one side hold together, so they intersect, and the two sides are alternatives.
    // Left [Is A, Is B] and right [Is C] become Is((A & B) | C).
    joined = VariableConstraint::is(arena.make<UnionType>(
        Types{arena.make<IntersectionType>(types(left)), arena.make<IntersectionType>(types(right))}));
  } else if (all(VariableConstraint::Kind::Not)) {
    // The dual of the case above: being neither A nor B is being outside A | B. Left [Not A, Not
    // B] and right [Not C] become Not((A | B) & C), which excludes just what both sides exclude.
    joined = VariableConstraint::isNot(
        arena.make<IntersectionType>(Types{arena.make<UnionType>(types(left)), arena.make<UnionType>(types(right))}));
  } else {
    return std::nullopt;
  }
  return std::vector<std::pair<scope::Reference, Facts>>{{a->front().first, Facts{joined}}};
}

// Both operands' facts are taken to hold in either outcome, so no part needs unifying and the
// arena goes unused.
VariableConstraints VariableConstraints::combine(const VariableConstraints& other, TypeArena&) const {
  return VariableConstraints(mergeConstraints(positive_, other.positive_), mergeConstraints(negative_, other.negative_));
}

// When "a and b" holds, both operands hold and their facts add up. When it fails, at least one
// operand failed, so the negative parts go through unifyConstraint and may vanish.
VariableConstraints VariableConstraints::conjunction(const VariableConstraints& other, TypeArena& arena) const {
  return VariableConstraints(mergeConstraints(positive_, other.positive_),
                             unifyConstraint(negative_, other.negative_, arena));
}

// The mirror of conjunction: a failed "a or b" means both failed, while a successful one leaves
// open which operand held.
VariableConstraints VariableConstraints::disjunction(const VariableConstraints& other, TypeArena& arena) const {
  return VariableConstraints(unifyConstraint(positive_, other.positive_, arena),
                             mergeConstraints(negative_, other.negative_));
}

VariableConstraintRef VariableConstraints::validateConstraint(const VariableConstraintRef& fact, const CorvType& type,
                                                              CorvTypeResolutionContext& context) {
  // Peels the conditions from the outside in. A test on x.a.b carries two layers, the one for b
  // outside the one for a, and each is asked about the same root type. One refusal discards the
  // whole fact.
  VariableConstraintRef current = fact;
  while (current->kind() == VariableConstraint::Kind::Conditional) {
    if (!(*current->condition())(type, context)) return nullptr;
    current = current->inner();
  }
  return current;
}

const CorvType* VariableConstraints::enhanceWithConstraints(const scope::Reference& reference, const CorvType& type,
                                                            const Part& part, CorvTypeResolutionContext& context) {
  const Facts* facts = factsOf(part, reference);
  if (!facts) return &type;
  Types is;
  Types isNot;
  for (const auto& fact : *facts) {
    // Conditions see the type as it was before narrowing, so the outcome does not depend on the
    // order of the facts.
    VariableConstraintRef valid = validateConstraint(fact, type, context);
    if (!valid) continue;
    (valid->kind() == VariableConstraint::Kind::Is ? is : isNot).push_back(valid->type());
  }
  const TypeHelper& helper = context.typeHelper();
  const CorvType* narrowed = &type;
  // Intersections run before subtractions, so the Not facts are taken from the type already
  // limited by the Is facts.
  for (const CorvType* with : is) narrowed = helper.resolveAlgebraicIntersection(*narrowed, *with);
  for (const CorvType* without : isNot) narrowed = helper.subtractType(*narrowed, *without, &context);
  narrowed = helper.simplifyIntersections(*helper.simplifyUnions(*narrowed));
  // The location and metadata of the original type are written onto a copy, because the narrowed
  // type may be an object shared with a fact or with another type.
  CorvType* located = CorvTypeCloneHelper::copy(context.arena(), *narrowed);
  if (located == narrowed) return narrowed;  // a type parameter keeps its identity
  CorvTypeCloneHelper::copyLocation(type, *located);
  type.copyMetadataTo(*located);
  return located;
}

// --- Targets.

SourceReference::Made VariableReference::createConstraintsAndSelector(const CorvType* type, TypeNode*,
                                                                      CorvTypeResolutionContext&) const {
  // The end of the recursion through selectors: the fact is unconditional and the selector returns
  // the root type itself.
  return Made{VariableConstraint::is(type), VariableConstraint::isNot(type),
              [](const CorvType& root) -> const CorvType* { return &root; }};
}

const scope::Reference& SelectorReference::reference() const {
  // The root is looked up through the chain of sources once, also when several threads ask. The
  // pointer stays valid because source_ keeps its owner alive.
  std::call_once(referenceOnce_, [this] { reference_ = &source_->reference(); });
  return *reference_;
}

SourceReference::Made SelectorReference::createConstraintsAndSelector(const CorvType* type, TypeNode* node,
                                                                      CorvTypeResolutionContext& context) const {
  TypeArena& arena = context.arena();
  parser::QName qname = namespace_ ? parser::QName{name_, *namespace_} : parser::QName{name_};
  const auto* key = arena.make<KeyType>(arena.make<NameType>(qname));
  // A fact about a selection is restated about its parent by wrapping the type in an object with
  // that one key. For x.a.b tested against T, this step builds {b: T}, the parent a builds {a: {b:
  // T}}, and the variable x makes the fact from that.
  const auto* object =
      arena.make<ObjectType>(Properties{KeyValuePairType::make(arena, key, type)}, false, false);
  Made parent = source_->createConstraintsAndSelector(object, node, context);
  // The predicates may outlive the caller's pointer to this target, so they own a share of it.
  // This requires that the target is itself held by a shared_ptr, as apply creates it.
  std::shared_ptr<const SelectorReference> self = shared_from_this();
  Selector parentSelector = parent.selector;
  auto condition = [self, parentSelector](const CorvType& root, CorvTypeResolutionContext& ctx) {
    return self->conditionalConstraintCondition(parentSelector, root, ctx);
  };
  // Two predicate objects: the positive and the negative fact are never equal to each other's.
  auto positive = std::make_shared<const VariableConstraint::Predicate>(condition);
  auto negative = std::make_shared<const VariableConstraint::Predicate>(condition);
  std::string name = name_;
  // The selector keeps a plain pointer to the helper, so it must not be called after the context's
  // helper is gone.
  const TypeHelper* helper = &context.typeHelper();
  // The selection of the key from the parent's type: the first property of the name, as
  // TypeHelper::selectProperty answers (narrowing does not go through the value-selector rule).
  Selector selector = [parentSelector, name, helper](const CorvType& root) -> const CorvType* {
    const CorvType* from = parentSelector(root);
    return from ? helper->selectProperty(*from, name) : nullptr;
  };
  return Made{VariableConstraint::conditional(parent.positive, positive),
              VariableConstraint::conditional(parent.negative, negative), selector};
}

bool SelectorReference::conditionalConstraintCondition(const Selector& parent, const CorvType& root,
                                                       CorvTypeResolutionContext& context) const {
  const CorvType* current = &root;
  for (int step = 0; step < 64; ++step) {  // a cycle of aliases ends the walk
    const CorvType* value = parent(*current);
    if (!value) return false;
    const ObjectType emptyObject;
    // Messages of this trial assignment are collected here and dropped, so a refused condition
    // reports nothing.
    parser::MessageCollector scratch;
    if (!context.typeHelper().canBeAssignedTo(*value, emptyObject, &scratch, &context)) return false;
    if (namespace_) return true;
    if (value->isReference()) {
      current = static_cast<const ReferenceType*>(value)->resolveType();
      if (!current) return false;
      continue;
    }
    // In a union a member may lack the key, but none may have it twice. For key a, {a: String} |
    // {b: Number} gives counts 1 and 0 and passes, whereas the plain object {b: Number} is refused
    // below because its count is not 1.
    if (const auto* join = value->as<UnionType>()) {
      return std::all_of(join->of().begin(), join->of().end(), [&](const CorvType* member) {
        return context.typeHelper().selectPropertyPairs(*member, parser::QName{name_}).size() < 2;
      });
    }
    return context.typeHelper().selectPropertyPairs(*value, parser::QName{name_}).size() == 1;
  }
  return false;
}

namespace {

// Finds the URI behind a name's prefix: the prefix resolves like a variable, and the directive
// enclosing its declaration holds the URI. A name without a prefix and a prefix that cannot be
// traced to a directive both give nullopt.
std::optional<std::string> namespaceOf(const parser::NameNode& name, const scope::ScopesNavigator& scopes) {
  const parser::NamespaceNode* ns = name.ns();
  if (!ns || !ns->prefix()) return std::nullopt;
  auto reference = scopes.resolveVariable(*ns->prefix());
  if (!reference || !reference->scope()) return std::nullopt;
  auto* directive = reference->scope()->astNavigator().parentWithType<parser::NamespaceDirective>(reference->referencedNode());
  if (!directive || !directive->uri()) return std::nullopt;
  return std::string(directive->uri()->literalValue());
}

}  // namespace

std::shared_ptr<const SourceReference> SourceReference::apply(const parser::AstNode& node,
                                                              const scope::ScopesNavigator& scopes) {
  if (const auto* use = core::dynCast<parser::VariableReferenceNode>(&node)) {
    auto reference = scopes.resolveVariable(*use->variable());
    if (!reference) return nullptr;
    return std::make_shared<const VariableReference>(*reference);
  }
  if (const auto* op = core::dynCast<parser::BinaryOpNode>(&node)) {
    // Other binary operators, and keys that are not string literals, do not name a fixed place in
    // a value and so have no target.
    if (op->opId().name() != grammar::ValueSelectorOpId.name()) return nullptr;
    const auto* name = core::dynCast<parser::NameNode>(op->rhs());
    if (!name) return nullptr;
    const auto* key = core::dynCast<parser::StringNode>(name->keyName());
    if (!key) return nullptr;
    // Selections nest to the left: in x.a.b the outer node holds b and its left side is x.a. The
    // recursion must reach a variable, otherwise the whole chain has no target.
    auto parent = apply(*op->lhs(), scopes);
    if (!parent) return nullptr;
    return std::make_shared<const SelectorReference>(parent, std::string(key->value()), namespaceOf(*name, scopes));
  }
  if (const auto* wrapper = core::dynCast<parser::NullSafeNode>(&node)) {
    return wrapper->selector() ? apply(*wrapper->selector(), scopes) : nullptr;
  }
  return nullptr;
}

}  // namespace corvane::ts
