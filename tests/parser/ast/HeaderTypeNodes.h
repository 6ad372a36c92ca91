#pragma once

#include <string>
#include <utility>
#include <vector>

#include "parser/ast/TestNodes.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"

// Short builders for the tests of header, directive, module and type nodes. Expressions are stood
// in for by TestNodes.
namespace corvane::parser::testnodes {

struct NodeBuilder {
  core::Arena arena;

  NameIdentifier* name(const std::string& text) { return arena.make<NameIdentifier>(text); }
  TypeReferenceNode* ref(const std::string& type) { return arena.make<TypeReferenceNode>(name(type)); }
  TestNode* expr(const std::string& label) { return arena.make<TestNode>(label); }
  // A schema with one property `label: true`.
  SchemaNode* schema(const std::string& label = "schema") {
    auto* property = arena.make<SchemaPropertyNode>(arena.make<StringNode>(label), expr("true"), nullptr);
    return arena.make<SchemaNode>(std::vector<SchemaPropertyNode*>{property});
  }
  NameNode* nameNode(const std::string& text) { return arena.make<NameNode>(arena.make<StringNode>(text)); }
  NamespaceNode* ns(const std::string& prefix) { return arena.make<NamespaceNode>(name(prefix)); }
  UriNode* uri(const std::string& text) { return arena.make<UriNode>(text); }
  AnnotationNode* annotation(const std::string& text) { return arena.make<AnnotationNode>(name(text), nullptr); }
  ScopeNode* publicScope() { return ScopeNode::publicScope(arena); }
  template <class T, class... Args>
  T* make(Args&&... args) {
    return arena.make<T>(std::forward<Args>(args)...);
  }
};

}  // namespace corvane::parser::testnodes
