#pragma once

// The executable header of a unit (a script, a module, a do block): its run-time directives in
// source order and the unit's three tables. Each directive binds one declared name in the active
// frame; output and version directives do nothing when run. Directives are immutable and shared
// by every run.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Casting.h"
#include "interpreted/ValueNode.h"
#include "interpreted/VariableTable.h"

namespace corvane::core {
class ObjectBlocks;
}  // namespace corvane::core

namespace corvane::interpreted {

class FunctionParameterNode;
class ModuleNode;

class UriNode;

// The directive classes, one kind each: core::isa, cast and dynCast over a DirectiveNode test it.
enum class DirectiveKind : std::uint8_t {
  Var,
  LazyVar,
  Function,
  Type,
  TypeFunction,
  Namespace,
  Output,
  Version,
  Import,
};

// A header directive that acts at run time: it stores its definition into its slot of the
// running frame. Directives are not value nodes: no listener hears of them.
class DirectiveNode : public parser::CorvLocationCapable {
 public:
  DirectiveKind directiveKind() const noexcept { return kind_; }
  std::uint8_t classTag() const noexcept { return static_cast<std::uint8_t>(kind_); }
  virtual void execute(ExecutionContext& ctx) const = 0;
  // The directive as the location of what it stores.
  model::LocationProvider locationProvider() const noexcept { return model::LocationProvider::of(place_); }
  const parser::LocationCapable& place() const noexcept { return place_; }

  DirectiveNode(const DirectiveNode&) = delete;
  DirectiveNode& operator=(const DirectiveNode&) = delete;

 protected:
  explicit DirectiveNode(DirectiveKind kind) noexcept : kind_(kind) {}

 private:
  NodePlace place_{*this};
  DirectiveKind kind_;
};

// The data format a declaration names: a MIME type (ContentType) or a format id (DataFormatId).
struct ContentType {
  std::string mime;
};
struct DataFormatId {
  std::string id;
};
using FormatExpression = std::variant<ContentType, DataFormatId>;

// One option of an input or output directive: its name as written (a string node) and the node
// of its value.
class DirectiveOption final : public parser::CorvLocationCapable {
 public:
  DirectiveOption(const ValueNode& name, const ValueNode& value) : name_(&name), value_(&value) {}
  const ValueNode& name() const noexcept { return *name_; }
  const ValueNode& value() const noexcept { return *value_; }

 private:
  const ValueNode* name_;
  const ValueNode* value_;
};

// var name = literal: the value, materialised when the compiler asks for it, into the slot.
class VarDirective final : public DirectiveNode {
 public:
  VarDirective(NameSlot variable, const ValueNode& literal, bool materialize)
      : DirectiveNode(DirectiveKind::Var),
        variable_(std::move(variable)),
        literal_(&literal),
        materialize_(materialize) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const noexcept { return variable_; }

 private:
  NameSlot variable_;
  const ValueNode* literal_;
  bool materialize_;
};

// var name = ... marked lazy: a value computed on its first use, then kept; never computed when
// unused. It runs in the frame active when the header ran (the header's variables, even when
// first used deep in a call) under the context of the use that computes it, never under a context
// kept from the header's run: a module's header runs once for every run and thread.
class LazyVarDirective final : public DirectiveNode {
 public:
  LazyVarDirective(NameSlot variable, const ValueNode& value, bool materialize)
      : DirectiveNode(DirectiveKind::LazyVar),
        variable_(std::move(variable)),
        value_(&value),
        materialize_(materialize) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const noexcept { return variable_; }

 private:
  NameSlot variable_;
  const ValueNode* value_;
  bool materialize_;
};

// fun name(...) = ...: the function node's value into the slot.
class FunctionDirective final : public DirectiveNode {
 public:
  FunctionDirective(NameSlot variable, const ValueNode& function)
      : DirectiveNode(DirectiveKind::Function), variable_(std::move(variable)), function_(&function) {}
  void execute(ExecutionContext& ctx) const override;
  // The same with a value of a declared function made in the blocks.
  void execute(ExecutionContext& ctx, core::ObjectBlocks& blocks) const;
  const NameSlot& variable() const noexcept { return variable_; }
  const ValueNode& function() const noexcept { return *function_; }

 private:
  NameSlot variable_;
  const ValueNode* function_;
};

// type Name = ...: a type named after the variable over the expression's type, adding no schema
// of its own; the value's metadata is the expression value's, asked when it is first wanted.
class TypeDirective final : public DirectiveNode {
 public:
  TypeDirective(NameSlot variable, const ValueNode& typeExpression)
      : DirectiveNode(DirectiveKind::Type), variable_(std::move(variable)), typeExpression_(&typeExpression) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const noexcept { return variable_; }

 private:
  NameSlot variable_;
  const ValueNode* typeExpression_;
};

// type Name<T, ...> = expression: a function of the type arguments, over the active frame, whose
// body is the type expression with the arguments bound to the type parameters; it takes exactly
// as many arguments as there are type parameters.
class TypeFunctionDirective final : public DirectiveNode {
 public:
  TypeFunctionDirective(NameSlot variable, const ValueNode& typeExpression,
                        std::vector<const FunctionParameterNode*> typeParameters)
      : DirectiveNode(DirectiveKind::TypeFunction),
        variable_(std::move(variable)),
        functionName_(variable_.name),
        typeExpression_(&typeExpression),
        typeParameters_(std::move(typeParameters)) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const noexcept { return variable_; }
  const ValueNode& typeExpression() const noexcept { return *typeExpression_; }
  const std::vector<const FunctionParameterNode*>& typeParameters() const noexcept { return typeParameters_; }

 private:
  NameSlot variable_;
  // The name of the function values it makes.
  std::optional<std::string> functionName_;
  const ValueNode* typeExpression_;
  std::vector<const FunctionParameterNode*> typeParameters_;
};

// ns prefix uri: the namespace value into the prefix's slot; at document level also declared on
// the run's writer.
class NamespaceDirective final : public DirectiveNode {
 public:
  NamespaceDirective(NameSlot prefix, const UriNode& uri, bool documentLevel)
      : DirectiveNode(DirectiveKind::Namespace),
        prefix_(std::move(prefix)),
        uri_(&uri),
        documentLevel_(documentLevel) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& prefix() const noexcept { return prefix_; }
  const UriNode& uri() const noexcept { return *uri_; }

 private:
  NameSlot prefix_;
  const UriNode* uri_;
  bool documentLevel_;
};

// output <format> options: read by the executable script; nothing to run.
class OutputDirective final : public DirectiveNode {
 public:
  explicit OutputDirective(std::vector<const DirectiveOption*> options, std::optional<ContentType> mimeType = std::nullopt,
                           std::optional<std::string> dataFormat = std::nullopt)
      : DirectiveNode(DirectiveKind::Output),
        options_(std::move(options)),
        mimeType_(std::move(mimeType)),
        dataFormat_(std::move(dataFormat)) {}
  void execute(ExecutionContext&) const override {}
  const std::vector<const DirectiveOption*>& options() const noexcept { return options_; }
  const std::optional<ContentType>& mimeType() const noexcept { return mimeType_; }
  const std::optional<std::string>& dataFormat() const noexcept { return dataFormat_; }

 private:
  std::vector<const DirectiveOption*> options_;
  std::optional<ContentType> mimeType_;
  std::optional<std::string> dataFormat_;
};

// The version directive: the language version is fixed when the script compiles.
class VersionDirective final : public DirectiveNode {
 public:
  VersionDirective() noexcept : DirectiveNode(DirectiveKind::Version) {}
  void execute(ExecutionContext&) const override {}
};

// import: the module, executed once for all its importers, into the module slot. Keeps the
// imported module's compiled unit alive.
class ImportDirective final : public DirectiveNode {
 public:
  ImportDirective(NameSlot module, std::shared_ptr<ModuleNode> moduleNode)
      : DirectiveNode(DirectiveKind::Import), module_(std::move(module)), moduleNode_(std::move(moduleNode)) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& module() const noexcept { return module_; }
  ModuleNode& moduleNode() const noexcept { return *moduleNode_; }

 private:
  NameSlot module_;
  std::shared_ptr<ModuleNode> moduleNode_;
};

class HeaderNode final : public parser::CorvLocationCapable {
 public:
  HeaderNode(std::vector<const DirectiveNode*> directives, VariableTable variableTable, VariableTable moduleTable,
             ExternalBindings externalBindings);

  // Every directive in order; a failure ends the loop.
  void execute(ExecutionContext& ctx) const {
    if (functions_ > kHeapFunctions) return executeInBlocks(ctx);
    for (const DirectiveNode* directive : directives_) directive->execute(ctx);
  }

  const std::vector<const DirectiveNode*>& directives() const noexcept { return directives_; }
  const VariableTable& variableTable() const noexcept { return variableTable_; }
  const VariableTable& moduleTable() const noexcept { return moduleTable_; }
  const ExternalBindings& externalBindings() const noexcept { return externalBindings_; }
  // The header as a generic record: the three tables, then the directives.
  std::size_t productArity() const noexcept { return 3 + directives_.size(); }
  ProductElement productElement(std::size_t index) const;
  // The namespace directives, in order.
  std::vector<const NamespaceDirective*> namespaceDirective() const;
  // Prefix to URI value of the namespace directives; a later directive for a prefix replaces an
  // earlier one.
  const std::map<std::string, model::ValueRef>& namespaces() const noexcept { return namespaces_; }

 private:
  // A header of more functions than this makes their values side by side in shared blocks (each
  // its own allocation and release otherwise).
  static constexpr std::uint32_t kHeapFunctions = 8;
  void executeInBlocks(ExecutionContext& ctx) const;

  std::vector<const DirectiveNode*> directives_;
  std::uint32_t functions_ = 0;  // function directives
  VariableTable variableTable_;
  VariableTable moduleTable_;
  ExternalBindings externalBindings_;
  std::map<std::string, model::ValueRef> namespaces_;
};

}  // namespace corvane::interpreted

namespace corvane::core {

#define CORVANE_DIRECTIVE(C, K)                                                                      \
  template <>                                                                                        \
  struct KindOf<interpreted::C> : KindRange<interpreted::DirectiveNode, interpreted::DirectiveKind, \
                                            interpreted::DirectiveKind::K, interpreted::DirectiveKind::K> {};
CORVANE_DIRECTIVE(VarDirective, Var)
CORVANE_DIRECTIVE(LazyVarDirective, LazyVar)
CORVANE_DIRECTIVE(FunctionDirective, Function)
CORVANE_DIRECTIVE(TypeDirective, Type)
CORVANE_DIRECTIVE(TypeFunctionDirective, TypeFunction)
CORVANE_DIRECTIVE(NamespaceDirective, Namespace)
CORVANE_DIRECTIVE(OutputDirective, Output)
CORVANE_DIRECTIVE(VersionDirective, Version)
CORVANE_DIRECTIVE(ImportDirective, Import)
#undef CORVANE_DIRECTIVE

}  // namespace corvane::core
