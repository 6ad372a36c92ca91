/*
 * Turns type trees into the compact text that the type grammar's tests compare. The work is a
 * mutual recursion: show handles what may surround a type, namely annotations, schema and type
 * schema, and calls body, which picks the form by the node's class and calls show for the parts.
 * Nodes that are no type form fall through to sexpr. The element getters at the end share these
 * helpers only for their failure messages.
 */
#include <string>
#include <vector>

#include "grammar/types/TypeRun.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::testgrammar {

namespace {

using namespace parser;

// Declared ahead because join, keyOf and body call it, while it calls body in turn.
std::string show(const AstNode* node);

// The separator goes in only once something has been written, so an empty vector gives an empty
// string. A null element still shows, as "-".
template <class Node>
std::string join(const std::vector<Node*>& nodes, const char* separator = " ") {
  std::string out;
  for (const Node* node : nodes) {
    if (!out.empty()) out += separator;
    out += show(node);
  }
  return out;
}

// Each annotation ends with a blank, so the result can be put straight before a type and is empty
// when there is none. Arguments are reduced to "()": their presence is shown, not their values.
std::string annotationsOf(const AnnotationNodes& annotations) {
  std::string out;
  for (const AnnotationNode* annotation : annotations) {
    out += "@" + annotation->name()->name();
    if (annotation->args()) out += "()";
    out += " ";
  }
  return out;
}

std::string schemaOf(const SchemaNode* schema) {
  // A repaired schema is an error node as well as a SchemaNode. It has to be caught first, or it
  // would print as a block and hide the repair.
  if (dynamic_cast<const ErrorAstNode*>(schema)) return sexpr(schema);
  std::string out = "{";
  for (const SchemaPropertyNode* p : schema->properties()) {
    // `out` starts with "{", so a size above 1 means that a property was written before.
    if (out.size() > 1) out += ", ";
    std::string pair = sexpr(p->name()) + ": " + sexpr(p->value());
    out += p->condition() ? "(" + pair + ") if " + sexpr(p->condition()) : pair;
  }
  return out + "}";
}

// Builds annotations, prefix and name in that order, as in `@A ns#name`. Without a local name the
// last part is "_"; the quotes keep a name such as "a b" apart from the syntax around it.
std::string nameOf(const NameTypeNode& name) {
  std::string out = annotationsOf(name.codeAnnotations());
  if (name.ns()) out += name.ns()->prefix()->name() + "#";
  if (!name.localName()) return out + "_";
  const std::string& text = *name.localName();
  return out + (sdk::NameIdentifierHelper::isValidIdentifier(text) ? text : "\"" + text + "\"");
}

std::string keyOf(const AstNode* key) {
  if (const auto* k = dynamic_cast<const KeyTypeNode*>(key)) {
    // Both the key and the name inside it can carry annotations; the key's are printed first.
    std::string out = annotationsOf(k->codeAnnotations()) + nameOf(*k->name());
    if (!k->attrs().empty()) {
      out += "@(" + join(k->attrs()) + ")";
    }
    return out;
  }
  return "(" + show(key) + ")";
}

// The first matching cast decides. Annotations and schemas are left to show, except for names and
// keys, which print their annotations here.
std::string body(const AstNode* node) {
  if (const auto* t = dynamic_cast<const TypeReferenceNode*>(node)) {
    std::string out = sexpr(t->variable());
    if (t->typeArguments()) out += "<" + join(*t->typeArguments()) + ">";
    return out;
  }
  if (const auto* s = dynamic_cast<const TypeSelectorNode*>(node)) {
    return "(. " + show(s->corvTypeNode()) + " " + sexpr(s->selector()) + ")";
  }
  if (const auto* u = dynamic_cast<const UnionTypeNode*>(node)) return "(| " + join(u->of()) + ")";
  if (const auto* i = dynamic_cast<const IntersectionTypeNode*>(node)) return "(& " + join(i->of()) + ")";
  if (const auto* l = dynamic_cast<const LiteralTypeNode*>(node)) return "(lit " + sexpr(l->value()) + ")";
  if (const auto* f = dynamic_cast<const FunctionTypeNode*>(node)) {
    std::string out = "(->";
    for (const FunctionParameterTypeNode* p : f->args()) {
      out += " ";
      // An unnamed parameter prints as its bare type, so `(-> (a T) V R)` has one named and one
      // unnamed parameter, and the last item is the return type.
      if (!p->name()) out += show(p->valueType());
      else out += "(" + p->name()->name() + (p->optional() ? "?" : "") + " " + show(p->valueType()) + ")";
    }
    return out + " " + show(f->returnType()) + ")";
  }
  if (const auto* o = dynamic_cast<const ObjectTypeNode*>(node)) {
    // Dashes stand for ordered, bars for closed: ordered alone gives `({--}`, both together
    // `({-||-}`.
    std::string out = o->ordered() ? (o->close() ? "({-||-}" : "({--}") : (o->close() ? "({||}" : "({}");
    for (const CorvTypeNode* field : o->properties()) out += " " + show(field);
    return out + ")";
  }
  if (const auto* kv = dynamic_cast<const KeyValueTypeNode*>(node)) {
    // "*" comes before "?" when a field is both repeated and optional, as in `(key*? T)`.
    const std::string marks = std::string(kv->repeated() ? "*" : "") + (kv->optional() ? "?" : "");
    return "(" + keyOf(kv->key()) + marks + " " + show(kv->value()) + ")";
  }
  if (const auto* a = dynamic_cast<const NameValueTypeNode*>(node)) {
    return "(" + nameOf(*a->name()) + (a->optional() ? "?" : "") + " " + show(a->value()) + ")";
  }
  if (const auto* n = dynamic_cast<const NameTypeNode*>(node)) return nameOf(*n);
  if (const auto* k = dynamic_cast<const KeyTypeNode*>(node)) return keyOf(k);
  if (dynamic_cast<const DynamicReturnTypeNode*>(node)) return "?";
  if (const auto* p = dynamic_cast<const TypeParameterNode*>(node)) {
    return p->base() ? "(" + p->name()->name() + " <: " + show(p->base()) + ")" : p->name()->name();
  }
  if (const auto* l = dynamic_cast<const TypeParametersListNode*>(node)) return "<" + join(l->typeParameters()) + ">";
  if (const auto* l = dynamic_cast<const TypeParametersApplicationListNode*>(node)) {
    return "<" + join(l->typeParameters()) + ">";
  }
  return sexpr(node);
}

std::string show(const AstNode* node) {
  if (!node) return "-";
  std::string out = body(node);
  const auto* typed = dynamic_cast<const CorvTypeNodeWithSchema*>(node);
  // Names and keys stop here because body has already printed their annotations, which would
  // otherwise appear twice.
  if (!typed || dynamic_cast<const NameTypeNode*>(node) || dynamic_cast<const KeyTypeNode*>(node)) return out;
  if (typed->asSchema()) out += schemaOf(typed->asSchema());
  if (typed->asTypeSchema()) out += "<~" + schemaOf(typed->asTypeSchema());
  // Annotations are put in front last, giving `@A T{a: 1}<~{b: 2}` for a type that has all three.
  return annotationsOf(typed->codeAnnotations()) + out;
}

}  // namespace

std::string typeSexpr(const parser::AstNode* node) { return show(node); }

parser::CorvTypeNode* memberOf(parser::AstNode* node, std::size_t i) {
  const CorvTypeNodes* members = nullptr;
  if (const auto* u = dynamic_cast<const UnionTypeNode*>(node)) members = &u->of();
  if (const auto* n = dynamic_cast<const IntersectionTypeNode*>(node)) members = &n->of();
  // EXPECT_TRUE records the failure but does not leave the function, so the same test is needed
  // again before indexing.
  EXPECT_TRUE(members && i < members->size()) << typeSexpr(node);
  return members && i < members->size() ? (*members)[i] : nullptr;
}

parser::KeyValueTypeNode* fieldOf(parser::AstNode* node, std::size_t i) {
  const auto* object = dynamic_cast<const ObjectTypeNode*>(node);
  EXPECT_TRUE(object && i < object->properties().size()) << typeSexpr(node);
  if (!object || i >= object->properties().size()) return nullptr;
  // A field of another class gives null without a test failure, so callers must still check the
  // result.
  return dynamic_cast<KeyValueTypeNode*>(object->properties()[i]);
}

}  // namespace corvane::testgrammar
