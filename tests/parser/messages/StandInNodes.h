/*
 * Supplies small syntax tree nodes and source locations for the message tests. Each node derives
 * from NodeImpl with itself as the argument and describes its data through a static fields()
 * tuple, from which generic code can reach private members by name. Locations come from at(),
 * which resolves line and column against one shared sample script, so the spans used in tests
 * depend on that script's text.
 */
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "parser/SafeStringBasedParserInput.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/location/CorvLocation.h"

// Node classes with the names and leading fields of the engine's reference, import and
// declaration nodes, as far as the diagnostics read them.
namespace corvane::parser::testnodes {

class VariableReferenceNode final : public NodeImpl<VariableReferenceNode> {
 public:
  // Stores the raw pointer without taking ownership, as the other nodes here do with their
  // children; the child has to live as long as the node, which holds when both come from one
  // arena.
  explicit VariableReferenceNode(NameIdentifier* variable) : variable_(variable) {}
  // Pairs a name with a pointer to member. As a static member it may name private data, and it
  // needs no instance. A member left out of the tuple stays invisible to code that works from
  // fields().
  static constexpr auto fields() { return std::tuple{field("variable", &VariableReferenceNode::variable_)}; }

 private:
  NameIdentifier* variable_;
};

class TypeReferenceNode final : public NodeImpl<TypeReferenceNode> {
 public:
  // The type arguments are optional and default to an empty list; the list is taken by value and
  // moved in.
  explicit TypeReferenceNode(NameIdentifier* variable, AstNodes typeArguments = {})
      : variable_(variable), typeArguments_(std::move(typeArguments)) {}
  static constexpr auto fields() {
    return std::tuple{field("variable", &TypeReferenceNode::variable_),
                      field("typeArguments", &TypeReferenceNode::typeArguments_)};
  }

 private:
  NameIdentifier* variable_;
  AstNodes typeArguments_;
};

class NamespaceNode final : public NodeImpl<NamespaceNode> {
 public:
  explicit NamespaceNode(NameIdentifier* prefix) : prefix_(prefix) {}
  static constexpr auto fields() { return std::tuple{field("prefix", &NamespaceNode::prefix_)}; }

 private:
  NameIdentifier* prefix_;
};

class ImportedElement final : public NodeImpl<ImportedElement> {
 public:
  explicit ImportedElement(NameIdentifier* elementName) : elementName_(elementName) {}
  static constexpr auto fields() { return std::tuple{field("elementName", &ImportedElement::elementName_)}; }

 private:
  NameIdentifier* elementName_;
};

class ImportDirective final : public NodeImpl<ImportDirective> {
 public:
  ImportDirective(ImportedElement* importedModule, std::vector<ImportedElement*> subElements)
      : importedModule_(importedModule), subElements_(std::move(subElements)) {}
  // The tuple follows the order of the constructor's parameters: the module first, then the
  // elements taken from it.
  static constexpr auto fields() {
    return std::tuple{field("importedModule", &ImportDirective::importedModule_),
                      field("subElements", &ImportDirective::subElements_)};
  }

 private:
  ImportedElement* importedModule_;
  std::vector<ImportedElement*> subElements_;
};

class VarDirective final : public NodeImpl<VarDirective> {
 public:
  explicit VarDirective(NameIdentifier* variable) : variable_(variable) {}
  static constexpr auto fields() { return std::tuple{field("variable", &VarDirective::variable_)}; }

 private:
  NameIdentifier* variable_;
};

// A leaf expression standing for any other node.
class Expr final : public NodeImpl<Expr> {
 public:
  explicit Expr(std::string text) : text_(std::move(text)) {}
  // The text is a field like any other, which is why two Expr nodes with the same text are equal
  // and one made from "x" renders as Expr(x).
  static constexpr auto fields() { return std::tuple{field("text", &Expr::text_)}; }

 private:
  std::string text_;
};

// A script whose lines the tests point into; it holds a supplementary character.
inline const Ref<const SafeStringBasedParserInput>& sampleScript() {
  // Built on first use and kept until the program ends. As the function is inline, all test files
  // share this one input. Changing a line shifts the spans the tests use: at(2, 5, 2, 6) covers
  // the s after var, and at(4, 1, 4, 10) covers "s == true", with the end column exclusive.
  static const Ref<const SafeStringBasedParserInput> input = SafeStringBasedParserInput::create(
      "%cv 2.0\n"
      "var s = \"\xF0\x9F\x98\x80\" ++ payload\n"
      "---\n"
      "s == true\n");
  return input;
}

// The span from (line, column) to (line2, column2), columns in UTF-16 units.
inline CorvLocationRef at(int line, int column, int line2, int column2, const char* resource = "my::Script") {
  const auto& in = sampleScript();
  return CorvLocation::make(IndexedParserPosition::make(in->getLineIndex(line) + column - 1, in),
                            IndexedParserPosition::make(in->getLineIndex(line2) + column2 - 1, in),
                            ResourceIdentifier(resource));
}

}  // namespace corvane::parser::testnodes
