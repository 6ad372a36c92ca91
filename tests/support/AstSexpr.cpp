/*
 * Turns a syntax tree into parenthesised text that a test can compare with an expected string. The
 * entry point starts the recursion at depth zero; show then tries the node's class against a fixed
 * sequence of casts, picks a head and the children, and passes them to list, which calls show
 * again for each child. Small helpers build the pieces that need more than a head: operators,
 * update paths, namespace prefixes and trailing commas. Nothing is kept between calls; the only
 * state is the depth number handed down the recursion.
 */
#include "AstSexpr.h"

#include <string>
#include <utility>
#include <vector>

#include "grammar/OpIdentifier.h"
#include "parser/ErrorAstNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::testgrammar {

namespace {

using namespace parser;

// Depth counts levels below the root, which is 0. The limit shapes the output itself: raising or
// lowering it changes the text of every tree nested deeply enough to reach it.
constexpr int kDepthLimit = 400;

// show and list call each other, so show must be declared before the body of list.
std::string show(const AstNode* node, int depth);
std::string list(std::string head, const std::vector<const AstNode*>& children, int depth);

// Every child is shown one level deeper and preceded by one blank, so head "+" with the children 1
// and 2 gives "(+ 1 2)" and no children gives "(+)". A null child keeps its place as "-", which
// holds the later children at fixed positions.
std::string list(std::string head, const std::vector<const AstNode*>& children, int depth) {
  std::string out = "(" + head;
  for (const AstNode* child : children) out += " " + show(child, depth + 1);
  return out + ")";
}

// Gathers the children in the order forEachChild visits them. The pointers are borrowed from the
// tree; only the fallback at the end of show needs this, for nodes without a case of their own.
std::vector<const AstNode*> childrenOf(const AstNode* node) {
  std::vector<const AstNode*> children;
  node->forEachChild([&](AstNode* child) { children.push_back(child); });
  return children;
}

// Selector operators by their written form; a selector written in brackets shows in brackets.
std::string selectorName(const AstNode& node, const grammar::OpIdentifier& id) {
  using namespace grammar;
  // Operators are matched by address, so this works only for the shared OpIdentifier objects, not
  // for a copy with the same name. Two entries print ".@" and two print ".^", so the head alone
  // does not say which operator the node holds.
  const std::pair<const OpIdentifier*, const char*> forms[] = {
      {&ValueSelectorOpId, "."},           {&MultiValueSelectorOpId, ".*"},  {&AttributeValueSelectorOpId, ".@"},
      {&MultiAttributeValueSelectorOpId, ".@*"}, {&SchemaValueSelectorOpId, ".^"}, {&ObjectKeyValueSelectorOpId, ".&"},
      {&AllAttributesSelectorOpId, ".@"},  {&AllSchemaSelectorOpId, ".^"},   {&NamespaceSelectorOpId, ".#"}};
  for (const auto& [op, name] : forms) {
    // The bracket annotation applies to every form of the table, turning ".@" into "[.@]"; the
    // three operators tested after the loop do not look at it.
    if (op == &id) return node.isAnnotatedWith<BracketSelectorAnnotation>() ? "[" + std::string(name) + "]" : name;
  }
  if (&id == &DescendantsSelectorOpId) return node.isAnnotatedWith<DescendantsIncludeThisAnnotation>() ? "..self" : "..";
  if (&id == &DynamicSelectorOpId) return "[]";
  if (&id == &FilterSelectorOpId) return "[?]";
  // The empty string means "not a selector" and is what makes opName go on to the operator's own
  // name.
  return {};
}

// The selector form comes first; the operator's own name is the last resort.
std::string opName(const AstNode& node, const grammar::OpIdentifier& id) {
  if (std::string selector = selectorName(node, id); !selector.empty()) return selector;
  if (&id == &grammar::NotOpId) {
    // Only the exclamation spelling prints "!". A negation without the annotation, or with another
    // spelling, falls through to the operator's name.
    const auto* mark = node.annotation<BooleanNotTypeAnnotation>();
    if (mark && &mark->notType() == &NotType::Exclamation()) return "!";
  }
  return std::string(id.name());
}

// Follows the child links of an update selector chain and joins the steps from left to right: a
// field a followed by an index 0 gives ".a[0]". The walk is a loop, so a long path does not use up
// depth. A null step yields an empty path.
std::string pathOf(const AstNode* step, int depth) {
  std::string path;
  while (const auto* at = dynamic_cast<const UpdateSelectorNode*>(step)) {
    const std::string selector = show(at->selector(), depth + 1);
    if (dynamic_cast<const FieldNameUpdateSelectorNode*>(at)) path += "." + selector;
    else if (dynamic_cast<const AttributeNameUpdateSelectorNode*>(at)) path += ".@" + selector;
    else if (dynamic_cast<const MultiFieldNameUpdateSelectorNode*>(at)) path += ".*" + selector;
    else path += "[" + selector + "]";
    step = at->child();
  }
  // The chain ended on a node that is no update selector; it is shown after the path instead of
  // being dropped.
  return step ? path + show(step, depth + 1) : path;
}

// A vector of derived pointers does not convert to a vector of base pointers, so the pointers are
// copied one by one; the nodes are not.
template <class Node>
std::vector<const AstNode*> nodes(const std::vector<Node*>& list) {
  return {list.begin(), list.end()};
}

// "prefix#" of a name written with a namespace prefix.
std::string prefixOf(const AstNode* ns) {
  // The cast accepts null and gives null back, so a name with no namespace node, or a node without
  // a prefix, yields an empty text that callers can prepend unconditionally.
  const auto* prefix = dynamic_cast<const NamespaceNode*>(ns);
  return prefix && prefix->prefix() ? prefix->prefix()->name() + "#" : "";
}

// A list closed by "," when it was written with a trailing comma.
std::string withComma(const AstNode& node, std::string text) {
  if (!node.isAnnotatedWith<TrailingCommaAnnotation>()) return text;
  // The last character must be the closing parenthesis, since the comma goes just before it: "(obj
  // a)" becomes "(obj a ,)". Callers pass the result of list, which is never empty.
  text.insert(text.size() - 1, " ,");
  return text;
}

// The first cast that succeeds decides the text, so a class derived from another one handled here
// has to be tested before its base. Null is answered first, which lets callers pass optional parts
// without checking them.
std::string show(const AstNode* node, int depth) {
  if (!node) return "-";
  if (const auto* m = dynamic_cast<const PatternMatcherNode*>(node)) return list("match", {m->lhs(), m->patterns()}, depth);
  if (const auto* c = dynamic_cast<const PatternExpressionsNode*>(node)) return list("cases", nodes(c->patterns()), depth);
  if (const auto* u = dynamic_cast<const UpdateNode*>(node)) return list("update", {u->expression(), u->matchers()}, depth);
  if (const auto* c = dynamic_cast<const UpdateExpressionsNode*>(node)) return list("cases", nodes(c->expressions()), depth);
  if (const auto* c = dynamic_cast<const UpdateExpressionNode*>(node)) {
    // A case for path .a that forces creation reads "(case x i .a! v)"; a null name or index shows
    // as "-". The condition, when there is one, stands before the new value, introduced by "if".
    std::string out = "(case " + show(c->name(), depth + 1) + " " + show(c->indexId(), depth + 1) + " " +
                      pathOf(c->selector(), depth) + (c->forceCreate() ? "!" : "");
    if (c->condition()) out += " if " + show(c->condition(), depth + 1);
    return out + " " + show(c->updateExpression(), depth + 1) + ")";
  }
  if (const auto* d = dynamic_cast<const DefaultPatternNode*>(node)) return list("else", {d->name(), d->onMatch()}, depth);
  // For the named patterns the order is name, pattern, result; a null name prints "-", so the
  // pattern is the second entry either way.
  if (const auto* t = dynamic_cast<const TypePatternNode*>(node)) return list("is", {t->name(), t->pattern(), t->onMatch()}, depth);
  if (const auto* l = dynamic_cast<const LiteralPatternNode*>(node)) {
    return list("lit", {l->name(), l->pattern(), l->onMatch()}, depth);
  }
  if (const auto* r = dynamic_cast<const RegexPatternNode*>(node)) {
    return list("matches", {r->name(), r->pattern(), r->onMatch()}, depth);
  }
  if (const auto* e = dynamic_cast<const ExpressionPatternNode*>(node)) {
    return list("when", {e->name(), e->pattern(), e->onMatch()}, depth);
  }
  if (const auto* a = dynamic_cast<const EmptyArrayPatternNode*>(node)) return list("[]", {a->onMatch()}, depth);
  if (const auto* a = dynamic_cast<const DeconstructArrayPatternNode*>(node)) {
    return list("[~]", {a->head(), a->tail(), a->onMatch()}, depth);
  }
  if (const auto* o = dynamic_cast<const EmptyObjectPatternNode*>(node)) return list("{}", {o->onMatch()}, depth);
  if (const auto* o = dynamic_cast<const DeconstructObjectPatternNode*>(node)) {
    return list("{~}", {o->headKey(), o->headValue(), o->tail(), o->onMatch()}, depth);
  }
  // A node at depth 400 is still printed and one at 401 becomes "...". The pattern and update
  // cases above return before this test.
  if (depth > kDepthLimit) return "...";
  if (const auto* error = dynamic_cast<const ErrorAstNode*>(node)) return "!\"" + std::string(error->literalValue()) + "\"";
  if (const auto* v = dynamic_cast<const VersionMajor*>(node)) return v->v();
  if (const auto* v = dynamic_cast<const VersionMinor*>(node)) return v->v();
  if (const auto* m = dynamic_cast<const ContentType*>(node)) return m->mime();
  if (const auto* i = dynamic_cast<const DataFormatId*>(node)) return i->id();
  if (const auto* o = dynamic_cast<const DirectiveOptionName*>(node)) return o->name();
  if (dynamic_cast<const PublicScopeNode*>(node)) return "public";
  if (dynamic_cast<const PrivateScopeNode*>(node)) return "private";
  if (dynamic_cast<const InternalScopeNode*>(node)) return "internal";
  // Any quote character in the source shows as a double quote, and the value goes in without
  // escaping. An unquoted string prints bare, like a name.
  if (const auto* s = dynamic_cast<const StringNode*>(node)) return s->quotedBy() ? "\"" + std::string(s->value()) + "\"" : std::string(s->value());
  if (const auto* v = dynamic_cast<const VariableReferenceNode*>(node)) return v->variable()->name();
  if (const auto* n = dynamic_cast<const NameIdentifier*>(node)) return n->name();
  if (const auto* t = dynamic_cast<const TypeReferenceNode*>(node)) return show(t->variable(), depth + 1);
  if (const auto* name = dynamic_cast<const NameNode*>(node)) return prefixOf(name->ns()) + show(name->keyName(), depth + 1);
  if (const auto* key = dynamic_cast<const KeyNode*>(node)) {
    std::string name = prefixOf(key->ns()) + show(key->keyName(), depth + 1);
    // The extra "(key ...)" level appears only with attributes, so a plain key prints the same as
    // a bare name.
    return key->attr() ? "(key " + name + " " + show(key->attr(), depth + 1) + ")" : name;
  }
  if (const auto* attributes = dynamic_cast<const AttributesNode*>(node)) return list("@", nodes(attributes->attrs()), depth);
  if (const auto* pair = dynamic_cast<const NameValuePairNode*>(node)) {
    // The condition is added only when present, so a third entry marks a conditional pair; null
    // would otherwise print "-" in every ordinary pair. Key-value pairs below follow the same
    // scheme.
    std::vector<const AstNode*> parts{pair->key(), pair->value()};
    if (pair->cond()) parts.push_back(pair->cond());
    return list("=", parts, depth);
  }
  if (const auto* b = dynamic_cast<const BinaryOpNode*>(node)) return list(opName(*b, b->opId()), {b->lhs(), b->rhs()}, depth);
  if (const auto* u = dynamic_cast<const UnaryOpNode*>(node)) return list(opName(*u, u->opId()), {u->rhs()}, depth);
  if (const auto* o = dynamic_cast<const OrNode*>(node)) return list("or", {o->lhs(), o->rhs()}, depth);
  if (const auto* a = dynamic_cast<const AndNode*>(node)) return list("and", {a->lhs(), a->rhs()}, depth);
  if (const auto* d = dynamic_cast<const DefaultNode*>(node)) return list("default", {d->lhs(), d->rhs()}, depth);
  if (const auto* i = dynamic_cast<const IfNode*>(node)) return list("if", {i->condition(), i->ifExpr(), i->elseExpr()}, depth);
  if (const auto* u = dynamic_cast<const UnlessNode*>(node)) {
    return list("unless", {u->condition(), u->ifExpr(), u->elseExpr()}, depth);
  }
  if (const auto* s = dynamic_cast<const NullSafeNode*>(node)) return list("safe", {s->selector()}, depth);
  if (const auto* s = dynamic_cast<const NullUnSafeNode*>(node)) return list("unsafe", {s->selector()}, depth);
  if (const auto* s = dynamic_cast<const ExistsSelectorNode*>(node)) return list("exists", {s->selectable()}, depth);
  if (const auto* call = dynamic_cast<const FunctionCallNode*>(node)) {
    // The infix mark is tested first and wins if a call carries both annotations.
    std::string head = call->isAnnotatedWith<InfixNotationFunctionCallAnnotation>() ? "infix"
                       : call->isAnnotatedWith<CustomInterpolationAnnotation>()    ? "interp"
                                                                                   : "call";
    std::vector<const AstNode*> parts{call->function()};
    if (call->args()) parts.insert(parts.end(), call->args()->args().begin(), call->args()->args().end());
    std::string out = list(head, parts, depth);
    if (const auto* types = call->typeParameters()) {
      // Type arguments go inside the call's own parentheses, after the ordinary ones, so the
      // closing one is taken off and put back: "(call f 1)" with type String becomes "(call f 1
      // <String>)".
      out.pop_back();
      out += " <";
      bool first = true;
      for (const AstNode* type : types->typeParameters()) {
        out += (first ? "" : " ") + show(type, depth + 1);
        first = false;
      }
      out += ">)";
    }
    return out;
  }
  if (const auto* pair = dynamic_cast<const KeyValuePairNode*>(node)) {
    std::vector<const AstNode*> parts{pair->key(), pair->value()};
    if (pair->cond()) parts.push_back(pair->cond());
    return list(":", parts, depth);
  }
  if (const auto* object = dynamic_cast<const ObjectNode*>(node)) {
    std::vector<const AstNode*> members(object->elements().begin(), object->elements().end());
    return withComma(*node, list(object->isAnnotatedWith<SingleKeyValuePairNodeAnnotation>() ? "kv" : "obj", members, depth));
  }
  // StringNode was handled above, where its quotes are added; here the literal's text is printed
  // as it is.
  if (std::optional<std::string_view> literal = literalValueOf(node)) return std::string(*literal);
  // A new node class needs no case to be printed: it gets its record name and its children in
  // visiting order.
  return withComma(*node, list(node->productPrefix(), childrenOf(node), depth));
}

}  // namespace

std::string sexpr(const parser::AstNode* node) { return show(node, 0); }

}  // namespace corvane::testgrammar
