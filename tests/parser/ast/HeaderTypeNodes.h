#pragma once

#include <string>
#include <utility>
#include <vector>

#include "parser/ast/TestNodes.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"

// Short builders for the tests of header, directive, module and type nodes. Schema nodes and
// expressions are stood in for by TestNodes.
namespace corvane::parser::testing {

struct NodeBuilder {
  core::Arena arena;

  NameIdentifier* name(const std::string& text) { return arena.make<NameIdentifier>(text); }
  TypeReferenceNode* ref(const std::string& type) { return arena.make<TypeReferenceNode>(name(type)); }
  TestNode* expr(const std::string& label) { return arena.make<TestNode>(label); }
  TestNode* schema(const std::string& label = "schema") { return arena.make<TestNode>(label); }
  AnnotationNode* annotation(const std::string& text) { return arena.make<AnnotationNode>(name(text), nullptr); }
  ScopeNode* publicScope() { return ScopeNode::publicScope(arena); }
  template <class T, class... Args>
  T* make(Args&&... args) {
    return arena.make<T>(std::forward<Args>(args)...);
  }
};

}  // namespace corvane::parser::testing
