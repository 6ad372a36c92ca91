/*
 * Computes the types of names, keys, attributes and properties for the type graph. A rule looks
 * first at its node's labelled incoming edges; where the edge for a plain name or value is absent,
 * it reads the text of the syntax node instead. Names that arrive as types pass through one
 * conversion, toNameType, which the name rule and the key rule share, while the two pair rules
 * take plain parts from the key rule's static helpers. New types are made in the context's arena.
 * A name or key that cannot be formed is reported on the node and gives null.
 */
#include "ts/resolvers/KeyTypeResolvers.h"

#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/Casting.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeDiagnostics.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/ArrayTypeResolvers.h"

namespace corvane::ts {

namespace {

// The literal URI of a namespace type, when it has one.
std::optional<std::string> literalNamespaceUri(const CorvType* ns) {
  // A null type, a type that is no namespace and a namespace without a name part give the same
  // empty answer, so callers need no checks of their own.
  if (!ns) return std::nullopt;
  const auto* space = ns->as<NamespaceType>();
  if (!space || !space->ns()) return std::nullopt;
  return space->ns()->value();
}

// Null stands for a missing edge. The result goes straight into toNameType as `ns`, where null
// means that the name has no namespace.
const CorvType* keyEdgeType(const TypeNode& node, const EdgeLabel& label) {
  Edge* edge = node.incomingEdge(label);
  return edge ? edge->incomingType() : nullptr;
}

// The name type of a written name's text, new in the arena; `text` is null where the caller
// expected one (an internal error naming `what`, written out only then).
template <class Described>
NameType* nameTypeOf(const parser::StringNode* text, const Described& what, TypeArena& arena) {
  if (!text) throw std::logic_error("No written name: " + what.toString());
  return arena.make<NameType>(parser::QName{std::string(text->value())});
}

// The name of a node without "localname" edge (KeyTypeResolver::literalName).
const NameType* literalNameType(const TypeNode& node, TypeArena& arena) {
  // literalName answers null for a name with a namespace or annotations, and nameTypeOf then
  // throws. Such a name therefore has to reach its rule through a "localname" edge.
  return nameTypeOf(KeyTypeResolver::literalName(*node.astNode()), node, arena);
}

}  // namespace

const NameTypeResolver& NameTypeResolver::instance() {
  static const NameTypeResolver rule;
  return rule;
}

// Keys and references have one target and are followed by the loop; union members and parameter
// bounds are checked by recursion. Null means that the type cannot serve as a name. A NameType
// without a value is the answer for "some name, not known which".
const NameType* NameTypeResolver::toNameType(const CorvType& type, const CorvType* ns, TypeArena& arena) {
  const CorvType* current = &type;
  // References and keys are followed in a loop; a reference met again (a cycle) gives no name.
  std::unordered_set<const CorvType*> followed;
  auto anyName = [&] { return arena.make<NameType>(); };
  while (true) {
    switch (current->kind()) {
      case TypeKind::Union:
        // The members' names are only tested, not kept: "a" | "b" gives any name rather than one
        // of the two, and one unusable member rejects the union. A union without members gives any
        // name.
        for (const CorvType* member : current->as<UnionType>()->of()) {
          if (!toNameType(*member, ns, arena)) return nullptr;
        }
        return anyName();
      // The `continue` goes to the enclosing while loop, so the key's name is examined next,
      // whatever type it has. The key's attributes play no part in the result.
      case TypeKind::Key: current = current->as<KeyType>()->name(); continue;
      case TypeKind::Name: {
        const auto* name = current->as<NameType>();
        if (name->value()) {
          // A literal namespace replaces the one the name had, on a new type. Without it the
          // incoming object itself is returned, so a caller must not change the result without
          // first knowing who made it.
          if (auto uri = literalNamespaceUri(ns)) return arena.make<NameType>(parser::QName{name->value()->name, *uri});
        }
        return name;
      }
      case TypeKind::String: {
        const auto& value = current->as<StringType>()->value();
        if (!value) return anyName();
        return arena.make<NameType>(parser::QName{*value, literalNamespaceUri(ns)});
      }
      case TypeKind::Number: {
        const auto& value = current->as<NumberType>()->value();
        if (!value) return anyName();
        // The number's text becomes the name, so a literal 1 is the name "1".
        return arena.make<NameType>(parser::QName{*value});
      }
      case TypeKind::Boolean: {
        const auto& value = current->as<BooleanType>()->value();
        if (!value) return anyName();
        return arena.make<NameType>(parser::QName{*value ? "true" : "false"});
      }
      case TypeKind::TypeParameter: {
        const CorvType* bound = current->as<TypeParameter>()->top();
        // A usable bound gives any name, not the bound's own: a parameter bounded by the literal
        // "a" does not become the name "a". Without an upper bound any name is assumed.
        if (!bound || toNameType(*bound, ns, arena)) return anyName();
        return nullptr;
      }
      case TypeKind::SimpleReference:
      case TypeKind::TypeSelector: {
        // insert reports false in `second` when this reference was already followed, which ends a
        // cycle such as A to B to A with null instead of looping forever.
        if (!followed.insert(current).second) return nullptr;
        const CorvType* target = static_cast<const ReferenceType*>(current)->resolveType();
        if (!target) return nullptr;
        current = target;
        continue;
      }
      case TypeKind::Nothing: return anyName();
      default: return nullptr;
    }
  }
}

const CorvType* NameTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  // No edge means a plain written name, which is read from the text and cannot fail with a type
  // error. With an edge, the conversion may give null; the error then names the type as it came
  // in, before keys or references were followed.
  const Edge* localEdge = node.incomingEdge(EdgeLabels::LOCALNAME);
  if (!localEdge) return literalNameType(node, context.arena());
  const CorvType* local = localEdge->incomingType();
  if (const NameType* name = toNameType(*local, keyEdgeType(node, EdgeLabels::NAMESPACE), context.arena())) return name;
  context.error(InvalidNameType::make(local), node);
  return nullptr;
}

const KeyTypeResolver& KeyTypeResolver::instance() {
  static const KeyTypeResolver rule;
  return rule;
}

// The kind decides where the name part is found, but both branches leave `name` null when a
// namespace is written. A name part that is no StringNode, such as a computed one, gives null as
// well.
const parser::StringNode* KeyTypeResolver::literalName(const parser::AstNode& node) {
  const parser::AstNode* name = nullptr;
  if (const auto* key = core::dynCast<parser::KeyNode>(&node)) {
    if (!key->ns()) name = key->keyName();
  } else if (node.kind() == parser::AstKind::NameNode || node.kind() == parser::AstKind::MissingKeySelector) {
    const auto& written = *core::cast<parser::NameNode>(&node);
    if (!written.ns()) name = written.keyName();
  }
  const auto* text = name ? core::dynCast<parser::StringNode>(name) : nullptr;
  // Annotations on the text itself also disqualify it, since the shortcut would otherwise skip
  // them.
  return text && text->_codeAnnotations().empty() ? text : nullptr;
}

// Checks what surrounds the text, then leaves the text to literalName. A MissingKeySelector is
// refused here although literalName accepts it, so that kind is not read through the pair rules.
const parser::StringNode* KeyTypeResolver::plainKeyName(const parser::AstNode& node) {
  if (const auto* key = core::dynCast<parser::KeyNode>(&node)) {
    if (key->attr() || !key->_codeAnnotations().empty()) return nullptr;
  } else if (node.kind() == parser::AstKind::NameNode) {
    if (!node._codeAnnotations().empty()) return nullptr;
  } else {
    return nullptr;
  }
  return literalName(node);
}

namespace {

// A name type made for a plain name, at the location of its syntax node (as the name's or key's
// own node would locate its result).
template <class T>
T* locatedAt(T* type, const parser::AstNode& syntax) {
  parser::CorvLocationRef at = syntax.location();
  // An unknown location is not attached; the type then stays as the arena made it. The test
  // compares addresses because UnknownLocation is a single shared instance.
  if (at.get() != &parser::UnknownLocation::instance()) type->withLocation(std::move(at));
  return type;
}

NameType* plainName(const parser::AstNode& syntax, TypeArena& arena) {
  return nameTypeOf(KeyTypeResolver::plainKeyName(syntax), syntax, arena);
}

}  // namespace

// The key must be one for which plainKeyName answers a text, otherwise plainName throws. The
// result has no attributes, as a key written with them is not plain.
const KeyType* KeyTypeResolver::plainKeyType(const parser::AstNode& key, TypeArena& arena, core::ObjectBlocks* blocks) {
  NameType* name = plainName(key, arena);
  auto* type = arena.make<KeyType>(name, std::vector<const NameValuePairType*>{});
  // One location for both, as the key's node made once for its results.
  parser::CorvLocationRef at = blocks && key._spanOver() ? key._location(*blocks) : key.location();
  if (at.get() != &parser::UnknownLocation::instance()) {
    // The name takes a copy of `at` and the key takes the moved one afterwards. In the other order
    // the name would read a location that had been moved from.
    name->withLocation(at);
    type->withLocation(std::move(at));
  }
  return type;
}

const NameType* KeyTypeResolver::plainNameType(const parser::AstNode& name, TypeArena& arena) {
  return locatedAt(plainName(name, arena), name);
}

const parser::AstNode* KeyTypeResolver::plainValue(const parser::AstNode& value) {
  const bool literal = value.kind() == parser::AstKind::NumberNode || value.kind() == parser::AstKind::StringNode;
  return literal && value._codeAnnotations().empty() ? &value : nullptr;
}

// Works on the node kind alone and does not look at annotations, so callers filter with plainValue
// first. A number keeps its literal as text, not as a machine number. Any other kind throws.
CorvType* KeyTypeResolver::plainValueType(const parser::AstNode& value, TypeArena& arena) {
  CorvType* type;
  if (const auto* number = core::dynCast<parser::NumberNode>(&value)) {
    type = arena.make<NumberType>(std::string(number->literalValue()));
  } else if (const auto* text = core::dynCast<parser::StringNode>(&value)) {
    type = arena.make<StringType>(std::string(text->value()));
  } else {
    throw std::logic_error("No plain value: " + value.toString());
  }
  return locatedAt(type, value);
}

namespace {

// A pair's value: the "value" edge's type, else its plain value's (new, the pair's alone).
const CorvType* pairValue(const TypeNode& node, const parser::AstNode& value, TypeArena& arena) {
  if (const Edge* in = node.incomingEdge(EdgeLabels::VALUE)) return in->incomingType();
  return KeyTypeResolver::plainValueType(value, arena);
}

}  // namespace

// Collects the attributes, then finds the name, then locates it and wraps both in a KeyType. The
// attributes come first because the shortcut for an incoming key depends on there being none.
const CorvType* KeyTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  TypeArena& arena = context.arena();
  std::vector<const NameValuePairType*> attributes;
  // A source is either one attribute or an object that contributes one attribute per property, so
  // an object with the keys a and b adds two. Sources of other types and properties whose key is
  // no KeyType add nothing.
  for (const CorvType* source : node.incomingTypes(EdgeLabels::ATTRIBUTE)) {
    if (const auto* attribute = source->as<NameValuePairType>()) {
      attributes.push_back(attribute);
    } else if (const auto* object = source->as<ObjectType>()) {
      for (const KeyValuePairType* property : object->properties()) {
        if (const auto* key = property->key()->as<KeyType>()) {
          attributes.push_back(arena.make<NameValuePairType>(key->name(), property->value(), false));
        }
      }
    }
  }
  const Edge* localEdge = node.incomingEdge(EdgeLabels::LOCALNAME);
  const CorvType* local = localEdge ? localEdge->incomingType() : nullptr;
  // An incoming key is passed on as the same object, neither copied nor relocated. With attributes
  // to add, a new KeyType has to be built around its name.
  if (local && local->is<KeyType>() && attributes.empty()) return local;
  // The arena position has to be taken before the name is looked up: madeAfter compares against it
  // to tell a name made by this call from one that already existed.
  const core::Arena::Spot before = arena.spot();
  const NameType* name = local ? NameTypeResolver::toNameType(*local, keyEdgeType(node, EdgeLabels::NAMESPACE), arena)
                               : literalNameType(node, arena);
  // Null can only come from toNameType, because literalNameType throws instead. `local` is
  // therefore set when the error is made.
  if (!name) {
    context.error(InvalidKeyType::make(local), node);
    return nullptr;
  }
  // The key's location (the node's, made once for its results): on a name made here in place, on a
  // copy of an upstream node's.
  const parser::CorvLocationRef& at = node.ownLocation(&context.locationBlocks());
  const CorvType* located;
  // Casting away const is sound here because the name was made a moment ago and no other node has
  // it. A literal String gives such a new name; an incoming NameType that was returned unchanged
  // belongs to another node and would be relocated for its other readers too.
  if (arena.madeAfter(name, before)) {
    auto* own = const_cast<NameType*>(name);
    if (at.get() != &parser::UnknownLocation::instance()) own->withLocation(at);
    located = own;
  } else {
    located = CorvTypeCloneHelper::copy(arena, *name, at);
  }
  return arena.make<KeyType>(located, std::move(attributes));
}

const NameValuePairTypeResolver& NameValuePairTypeResolver::instance() {
  static const NameValuePairTypeResolver rule;
  return rule;
}


const CorvType* NameValuePairTypeResolver::doResolveReturnType(TypeNode& node,
                                                               CorvTypeResolutionContext& context) const {
  const auto& pair = *core::cast<parser::NameValuePairNode>(node.astNode());
  const Edge* named = node.incomingEdge(EdgeLabels::NAME);
  // The type on the "name" edge is used as it comes, without conversion to a NameType. Only a name
  // without an edge is read from the syntax.
  const CorvType* name = named ? named->incomingType() : KeyTypeResolver::plainNameType(*pair.key(), context.arena());
  return context.arena().make<NameValuePairType>(name, pairValue(node, *pair.value(), context.arena()), false);
}

const KeyValuePairTypeResolver& KeyValuePairTypeResolver::instance() {
  static const KeyValuePairTypeResolver rule;
  return rule;
}


// There are three outcomes: a plain key from the text, the incoming key itself, or a new key with
// any name when the edge carries some other type. The last one lets the property exist although
// its name is unknown.
const KeyType* KeyValuePairTypeResolver::calculateKeyType(const TypeNode& node, TypeArena& arena,
                                                          core::ObjectBlocks* blocks) {
  const Edge* named = node.incomingEdge(EdgeLabels::NAME);
  if (!named) {
    return KeyTypeResolver::plainKeyType(*core::cast<parser::KeyValuePairNode>(node.astNode())->key(), arena, blocks);
  }
  if (const auto* key = named->incomingType()->as<KeyType>()) return key;
  return arena.make<KeyType>(arena.make<NameType>());
}

const CorvType* KeyValuePairTypeResolver::doResolveReturnType(TypeNode& node,
                                                              CorvTypeResolutionContext& context) const {
  TypeArena& arena = context.arena();
  const KeyType* key = calculateKeyType(node, arena, &context.locationBlocks());
  const auto* syntax = core::dynCast<parser::KeyValuePairNode>(node.astNode());
  // A node of another kind counts as not optional. The branch for plain values below dereferences
  // `syntax`, so a node without a "value" edge has to be a KeyValuePairNode.
  const bool optional = syntax && syntax->cond() != nullptr;
  KeyValuePairType* pair;
  if (const Edge* valueIn = node.incomingEdge(EdgeLabels::VALUE)) {
    const CorvType* value = valueIn->incomingType();
    // A value that its node made or copied for itself and hands to this pair alone takes the key's
    // mark in place (the value node is the pair's child: no other node reads its result); any
    // other is marked on a copy.
    const TypeNode* source = valueIn->source();
    // The result must be the source's own, be what the edge actually delivers, and have this edge
    // as its sole reader within the same graph. If one condition fails, marking in place would
    // change a type that others see. Type parameters are excluded whatever their owner.
    const bool soleOwn = source->ownsResult() && source->resultType() == value &&
                         source->outgoingEdges().size() == 1 && !valueIn->crossGraphEdge() &&
                         !value->is<TypeParameter>();
    // The two calls differ only in constness, and that selects the overload: a mutable value is
    // marked in place, a const one on a copy.
    pair = soleOwn ? KeyValuePairType::make(arena, key, const_cast<CorvType*>(value), optional, false)
                   : KeyValuePairType::make(arena, key, value, optional, false);
  } else {
    // A plain value's type is the pair's own.
    pair = KeyValuePairType::make(arena, key, KeyTypeResolver::plainValueType(*syntax->value(), arena), optional, false);
  }
  if (const parser::CommentNode* doc = node.astNode()->corvDoc()) {
    pair->withDocumentation(arena, std::string(doc->literalValue()), doc->location());
  }
  return pair;
}

}  // namespace corvane::ts
