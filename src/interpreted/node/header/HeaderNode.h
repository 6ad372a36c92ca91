#pragma once

// The executable header of a unit: its run-time directives in source order and the unit's three
// tables. The directives here are the ones the run-time core reads; the script compiler's
// header translation adds the others (lazy variables, types, namespaces).

#include <memory>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/VariableTable.h"

namespace corvane::interpreted {

class ModuleNode;

// A header directive that acts at run time: it stores its definition into its slot of the
// running frame. Directives are not value nodes: no listener hears of them.
class DirectiveNode : public parser::CorvLocationCapable {
 public:
  virtual void execute(ExecutionContext& ctx) const = 0;
};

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
      : variable_(std::move(variable)), literal_(&literal), materialize_(materialize) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const noexcept { return variable_; }

 private:
  NameSlot variable_;
  const ValueNode* literal_;
  bool materialize_;
};

// fun name(...) = ...: the function node's value into the slot.
class FunctionDirective final : public DirectiveNode {
 public:
  FunctionDirective(NameSlot variable, const ValueNode& function) : variable_(std::move(variable)), function_(&function) {}
  void execute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const noexcept { return variable_; }
  const ValueNode& function() const noexcept { return *function_; }

 private:
  NameSlot variable_;
  const ValueNode* function_;
};

// output <format> options: read by the executable script; nothing to run.
class OutputDirective final : public DirectiveNode {
 public:
  explicit OutputDirective(std::vector<const DirectiveOption*> options) : options_(std::move(options)) {}
  void execute(ExecutionContext&) const override {}
  const std::vector<const DirectiveOption*>& options() const noexcept { return options_; }

 private:
  std::vector<const DirectiveOption*> options_;
};

// import: the module, executed once for all its importers, into the module slot. Keeps the
// imported module's compiled unit alive.
class ImportDirective final : public DirectiveNode {
 public:
  ImportDirective(NameSlot module, std::shared_ptr<ModuleNode> moduleNode)
      : module_(std::move(module)), moduleNode_(std::move(moduleNode)) {}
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
             ExternalBindings externalBindings)
      : directives_(std::move(directives)),
        variableTable_(std::move(variableTable)),
        moduleTable_(std::move(moduleTable)),
        externalBindings_(std::move(externalBindings)) {}

  // Every directive in order; a failure ends the loop.
  void execute(ExecutionContext& ctx) const {
    for (const DirectiveNode* directive : directives_) directive->execute(ctx);
  }

  const std::vector<const DirectiveNode*>& directives() const noexcept { return directives_; }
  const VariableTable& variableTable() const noexcept { return variableTable_; }
  const VariableTable& moduleTable() const noexcept { return moduleTable_; }
  const ExternalBindings& externalBindings() const noexcept { return externalBindings_; }

 private:
  std::vector<const DirectiveNode*> directives_;
  VariableTable variableTable_;
  VariableTable moduleTable_;
  ExternalBindings externalBindings_;
};

}  // namespace corvane::interpreted
