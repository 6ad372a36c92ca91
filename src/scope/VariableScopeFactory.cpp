#include "scope/VariableScopeFactory.h"

#include <functional>
#include <typeindex>
#include <unordered_map>

#include "core/DynCast.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::scope {

using namespace parser;

VariableScope& VariableScopeBuilder::build(core::Arena& arena) {
  auto make = [&arena](VariableScopeBuilder& b, VariableScope* parent) {
    return arena.make<VariableScope>(*b.parsingContext_, parent, std::move(b.name_), b.astNode_, std::move(b.references_),
                                     std::move(b.declarations_), std::move(b.lazyImportedModules_));
  };
  VariableScope* root = make(*this, nullptr);
  std::vector<std::pair<VariableScopeBuilder*, VariableScope*>> pending{{this, root}};
  while (!pending.empty()) {
    auto [builder, scope] = pending.back();
    pending.pop_back();
    std::vector<VariableScope*> children;
    for (VariableScopeBuilder* child : builder->children_) {
      children.push_back(make(*child, scope));
      pending.emplace_back(child, children.back());
    }
    scope->withChildren(std::move(children));
  }
  return *root;
}

VariableScopeBuilder& VariableScopeFactory::createChild(VariableScopeBuilder& parent, AstNode* node,
                                                        std::optional<std::string> name) {
  VariableScopeBuilder& child = builders_.emplace_back(*context_, &parent, std::move(name), node, parent.index() + 1);
  parent.children_.push_back(&child);
  return child;
}

VariableScope& VariableScopeFactory::create(AstNode* astNode) {
  std::vector<Step> steps;
  if (auto* module = core::dynCast<ModuleNode>(astNode)) {
    VariableScopeBuilder& root = builders_.emplace_back(*context_, nullptr, module->name()->name(), astNode, 0);
    for (DirectiveNode* element : module->elements()) steps.push_back({Step::Visit, element, &root});
  } else {
    VariableScopeBuilder& root = builders_.emplace_back(*context_, nullptr, std::nullopt, astNode, 0);
    steps.push_back({Step::Visit, astNode, &root});
  }
  run(std::move(steps));
  return builders_.front().build(*scopes_);
}

void VariableScopeFactory::run(std::vector<Step> initial) {
  std::vector<Step> stack(initial.rbegin(), initial.rend());
  std::vector<Step> steps;
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    steps.clear();
    switch (step.kind) {
      case Step::Visit:
        visitNode(step.node, *step.builder, steps);
        break;
      case Step::Declare:
        step.builder->addDeclaration(static_cast<NameIdentifier*>(step.node));
        break;
      case Step::Using:
        usingStep(step, steps);
        break;
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) stack.push_back(*it);
  }
}

void VariableScopeFactory::usingStep(const Step& step, std::vector<Step>& steps) {
  auto* usingNode = static_cast<UsingNode*>(step.node);
  const auto& assignments = usingNode->assignments()->assignmentSeq();
  if (step.index < assignments.size()) {
    UsingVariableAssignment* assignment = assignments[step.index];
    VariableScopeBuilder& scope = createChild(*step.builder, assignment);
    if (assignment->value()) steps.push_back({Step::Visit, assignment->value(), &scope});
    steps.push_back({Step::Declare, assignment->name(), &scope});
    steps.push_back({Step::Using, usingNode, &scope, step.index + 1});
  } else if (usingNode->expr()) {
    steps.push_back({Step::Visit, usingNode->expr(), &createChild(*step.builder, usingNode->expr())});
  }
}

void VariableScopeFactory::visitNode(AstNode* node, VariableScopeBuilder& current, std::vector<Step>& steps) {
  if (!node) return;
  using Handler = std::function<void(VariableScopeFactory&, AstNode*, VariableScopeBuilder&, std::vector<Step>&)>;
  auto visit = [](std::vector<Step>& s, AstNode* n, VariableScopeBuilder& b) {
    if (n) s.push_back({Step::Visit, n, &b});
  };
  auto declare = [](std::vector<Step>& s, NameIdentifier* n, VariableScopeBuilder& b) {
    if (n) s.push_back({Step::Declare, n, &b});
  };
  auto children = [visit](std::vector<Step>& s, AstNode* n, VariableScopeBuilder& b) {
    n->forEachChild([&](AstNode* child) { visit(s, child, b); });
  };
  auto annotations = [visit](std::vector<Step>& s, const AnnotationNodes& all, VariableScopeBuilder& b) {
    for (AnnotationNode* a : all) visit(s, a, b);
  };
  // One row per exact node class; anything else passes the walk on to its children.
  static const auto* table = new std::unordered_map<std::type_index, Handler>{
      {typeid(VersionDirective), [](auto&, AstNode*, auto&, auto&) {}},
      {typeid(VarDirective),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         cur.addDeclaration(static_cast<VarDirective*>(n)->variable());
         children(s, n, cur);
       }},
      {typeid(ImportDirective),
       [=](VariableScopeFactory& self, AstNode* n, auto& cur, auto& s) {
         auto* d = static_cast<ImportDirective*>(n);
         const ResourceIdentifier& module = d->importedModule()->elementName()->identifier();
         if (!(module == self.context_->nameIdentifier())) {
           cur.addLazyImportedModule({d, self.scopes_->make<DeferredModuleScope>(*self.context_, module)});
           static const auto* star = new ResourceIdentifier("*");
           for (ImportedElement* element : d->subElements()->elements())
             if (!(element->elementName()->identifier() == *star)) cur.addReference(element->elementName());
         }
         annotations(s, d->codeAnnotations(), cur);
       }},
      {typeid(TypeDirective),
       [=](VariableScopeFactory& self, AstNode* n, auto& cur, auto& s) {
         auto* d = static_cast<TypeDirective*>(n);
         cur.addDeclaration(d->variable());
         VariableScopeBuilder& scope = self.createChild(cur, d->typeExpression());
         if (TypeParametersListNode* list = d->typeParametersListNode()) {
           for (TypeParameterNode* parameter : list->typeParameters()) {
             declare(s, parameter->name(), scope);
             visit(s, parameter, cur);
           }
         }
         visit(s, d->typeExpression(), scope);
         annotations(s, d->codeAnnotations(), cur);
       }},
      {typeid(TypeReferenceNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         auto* t = static_cast<TypeReferenceNode*>(n);
         cur.addReference(t->variable());
         if (t->typeArguments())
           for (CorvTypeNode* argument : *t->typeArguments()) visit(s, argument, cur);
         visit(s, t->asSchema(), cur);
         visit(s, t->asTypeSchema(), cur);
         annotations(s, t->codeAnnotations(), cur);
       }},
      {typeid(InputDirective),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         cur.addDeclaration(static_cast<InputDirective*>(n)->variable());
         children(s, n, cur);
       }},
      {typeid(AnnotationDirectiveNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         cur.addDeclaration(static_cast<AnnotationDirectiveNode*>(n)->nameIdentifier());
         children(s, n, cur);
       }},
      {typeid(AnnotationNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         auto* a = static_cast<AnnotationNode*>(n);
         cur.addReference(a->name());
         visit(s, a->args(), cur);
       }},
      {typeid(NamespaceDirective),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         auto* d = static_cast<NamespaceDirective*>(n);
         cur.addDeclaration(d->prefix());
         annotations(s, d->codeAnnotations(), cur);
       }},
      {typeid(NamespaceNode),
       [](auto&, AstNode* n, auto& cur, auto&) { cur.addReference(static_cast<NamespaceNode*>(n)->prefix()); }},
      {typeid(UpdateExpressionNode),
       [=](VariableScopeFactory& self, AstNode* n, auto& cur, auto& s) {
         auto* u = static_cast<UpdateExpressionNode*>(n);
         VariableScopeBuilder& scope = self.createChild(cur, n);
         scope.addDeclaration(u->name());
         scope.addDeclaration(u->indexId());
         visit(s, u->selector(), scope);
         visit(s, u->updateExpression(), scope);
         visit(s, u->condition(), scope);
       }},
      {typeid(FunctionDirectiveNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         auto* d = static_cast<FunctionDirectiveNode*>(n);
         cur.addDeclaration(d->variable());
         annotations(s, d->codeAnnotations(), cur);
         visit(s, d->literal(), cur);
       }},
      {typeid(ModuleNode),
       [=](VariableScopeFactory& self, AstNode* n, auto& cur, auto& s) {
         auto* m = static_cast<ModuleNode*>(n);
         VariableScopeBuilder& scope = self.createChild(cur, n, m->name()->name());
         for (DirectiveNode* element : m->elements()) visit(s, element, scope);
       }},
      {typeid(OverloadedFunctionNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         for (FunctionDirectiveNode* d : static_cast<OverloadedFunctionNode*>(n)->functionDirectives())
           visit(s, d->literal(), cur);
       }},
      {typeid(FunctionNode),
       [=](VariableScopeFactory& self, AstNode* n, auto& cur, auto& s) {
         auto* f = static_cast<FunctionNode*>(n);
         VariableScopeBuilder& function = self.createChild(cur, n);
         VariableScopeBuilder& body = self.createChild(function, f->body());
         if (TypeParametersListNode* list = f->typeParameterList())
           for (TypeParameterNode* parameter : list->typeParameters()) function.addDeclaration(parameter->name());
         const auto& parameters = f->params()->paramList();
         for (FunctionParameter* p : parameters) body.addDeclaration(p->variable());
         for (FunctionParameter* p : parameters) visit(s, p->wtype(), function);
         for (FunctionParameter* p : parameters) annotations(s, p->codeAnnotations(), function);
         visit(s, f->returnType(), function);
         for (FunctionParameter* p : parameters) visit(s, p->defaultValue(), function);
         visit(s, f->body(), body);
       }},
      {typeid(UsingNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         s.push_back({Step::Using, n, &cur, 0});
         annotations(s, static_cast<UsingNode*>(n)->codeAnnotations(), cur);
       }},
      {typeid(DoBlockNode),
       [=](VariableScopeFactory& self, AstNode* n, auto& cur, auto& s) {
         auto* d = static_cast<DoBlockNode*>(n);
         VariableScopeBuilder& scope = self.createChild(cur, n);
         if (d->header())
           for (DirectiveNode* directive : d->header()->directives()) visit(s, directive, scope);
         visit(s, d->body(), scope);
         annotations(s, d->codeAnnotations(), cur);
       }},
      {typeid(VariableReferenceNode),
       [=](auto&, AstNode* n, auto& cur, auto& s) {
         auto* r = static_cast<VariableReferenceNode*>(n);
         cur.addReference(r->variable());
         annotations(s, r->codeAnnotations(), cur);
       }},
  };
  auto row = table->find(std::type_index(typeid(*node)));
  if (row != table->end()) {
    row->second(*this, node, current, steps);
    return;
  }
  if (auto* pattern = core::dynCast<PatternExpressionNode>(node)) {
    VariableScopeBuilder& scope = createChild(current, node);
    if (auto* regex = core::dynCast<RegexPatternNode>(node)) {
      declare(steps, regex->name(), scope);
      visit(steps, regex->pattern(), scope);
    } else if (auto* type = core::dynCast<TypePatternNode>(node)) {
      visit(steps, type->pattern(), scope);
      declare(steps, type->name(), scope);
    } else if (auto* literal = core::dynCast<LiteralPatternNode>(node)) {
      visit(steps, literal->pattern(), scope);
      declare(steps, literal->name(), scope);
    } else if (auto* expression = core::dynCast<ExpressionPatternNode>(node)) {
      declare(steps, expression->name(), scope);
      visit(steps, expression->pattern(), scope);
    } else if (auto* array = core::dynCast<DeconstructArrayPatternNode>(node)) {
      declare(steps, array->head(), scope);
      declare(steps, array->tail(), scope);
    } else if (auto* object = core::dynCast<DeconstructObjectPatternNode>(node)) {
      declare(steps, object->headKey(), scope);
      declare(steps, object->headValue(), scope);
      declare(steps, object->tail(), scope);
    } else if (auto* fallback = core::dynCast<DefaultPatternNode>(node)) {
      declare(steps, fallback->name(), scope);
    }
    visit(steps, pattern->onMatch(), scope);
    return;
  }
  children(steps, node, current);
}

}  // namespace corvane::scope
