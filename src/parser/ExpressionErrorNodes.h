#pragma once

#include <string>

#include "parser/ErrorAstNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"

// Placeholders that stand in for expression and structure nodes. Each derives from the node class
// that belongs where the piece is missing and compares, hashes and prints as that class (its own
// texts take no part); its copy is always a new placeholder of its own class.

namespace corvane::parser {

// A value selector without a field name: a NameNode over an empty StringNode. It has no children.
class MissingKeySelector final : public NameNode, public ErrorAstNode {
 public:
  MissingKeySelector(core::Arena& arena, std::string errorMessage);

  const std::string& errorMessage() const noexcept { return errorMessage_; }
  std::string_view literalValue() const override { return errorMessage_; }
  MessageRef message() const override;
  void forEachChild(FunctionRef<void(AstNode*)>) const override {}

 protected:
  Shell cloneShell(core::Arena& arena) const override {
    return {arena.make<MissingKeySelector>(arena, errorMessage_), true};
  }

 private:
  std::string errorMessage_;
};

// A missing parameter: named "inserted_Corv_Fake_Variable_______", without default, type or
// annotations.
class MissingFunctionParameter final : public FunctionParameter, public ErrorAstNode {
 public:
  explicit MissingFunctionParameter(core::Arena& arena);

  std::string_view literalValue() const override;
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<MissingFunctionParameter>(arena), true}; }
};

// A namespace declaration without URI: the URI "invalidUri".
class MissingUri final : public UriNode, public ErrorAstNode {
 public:
  explicit MissingUri(core::Arena& arena) : UriNode(arena, "invalidUri") { setKind(detail::kAstKindOf<MissingUri>); }

  std::string_view literalValue() const override { return UriNode::literalValue(); }
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<MissingUri>(), true}; }
};

// A metadata injection without its schema: a schema without properties.
class MissingSchemaNode final : public SchemaNode, public ErrorAstNode {
 public:
  MissingSchemaNode() : SchemaNode({}) { setKind(detail::kAstKindOf<MissingSchemaNode>); }

  std::string_view literalValue() const override;
  MessageRef message() const override;

 protected:
  Shell cloneShell(core::Arena& arena) const override { return {arena.make<MissingSchemaNode>(), true}; }
};

}  // namespace corvane::parser
