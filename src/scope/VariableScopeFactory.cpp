/*
 * Turns a syntax tree into a tree of variable scopes in two passes. The first walks the nodes with
 * an explicit stack of steps instead of recursion: each step carries the builder of the scope it
 * belongs to, names are logged in one list shared by the builders, and nodes that open a scope
 * link a child builder to their parent's. The second pass, started at the root builder once the
 * walk is over, deals the logged names out to per-scope lists and makes the final scopes in an
 * arena, parents before children. The counts kept during the walk size those lists exactly and
 * also feed the census, which is meaningful only after a tree has been walked.
 */
#include "scope/VariableScopeFactory.h"

#include <algorithm>
#include <array>

#include "core/Casting.h"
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
#include "parser/phase/NodeChildren.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::scope {

using namespace parser;

// Called on the root builder once the walk is done. It uses up its input: the log is cleared and
// each builder's name and imports are moved into its scope, so it can run only once for a tree.
VariableScope& VariableScopeBuilder::build(core::Arena& arena) {
  // Each builder's lists at their final size (counted as the walk logged them), in the order the
  // walk found the names.
  for (const FoundName& found : *names_) {
    VariableScopeBuilder& builder = *found.builder;
    // References into the builder, so that the allocation and the count below stay there for its
    // next name; with copies, each name would start a new list.
    parser::NameIdentifier**& list = found.declaration ? builder.declarations_ : builder.references_;
    std::size_t& filled = found.declaration ? builder.declarationsFilled_ : builder.referencesFilled_;
    // The first name of a kind allocates that builder's whole list. The count must match what was
    // logged, since nothing below checks the bound: three declarations give three slots, filled at
    // 0, 1 and 2, and the filled count ends at 3. A builder without names of a kind allocates
    // nothing.
    if (!list) {
      const std::size_t count = found.declaration ? builder.declarationCount_ : builder.referenceCount_;
      list = static_cast<parser::NameIdentifier**>(
          arena.allocate(count * sizeof(parser::NameIdentifier*), alignof(parser::NameIdentifier*)));
    }
    list[filled++] = found.name;
  }
  names_->clear();
  auto make = [&arena](VariableScopeBuilder& b, VariableScope* parent) {
    return arena.make<VariableScope>(*b.parsingContext_, parent, std::move(b.name_), b.astNode_,
                                     VariableScope::NameList(b.references_, b.referencesFilled_),
                                     VariableScope::NameList(b.declarations_, b.declarationsFilled_),
                                     std::move(b.lazyImportedModules_));
  };
  // A scope takes its parent in its constructor, so the root is made first and each child only
  // when its parent exists.
  VariableScope* root = make(*this, nullptr);
  // Scopes whose children are still to be made, with their builders. Deep nesting lengthens this
  // list, not the call stack. Entries are taken from the back, which changes only when a scope's
  // children are made, not their order in its list.
  std::vector<std::pair<VariableScopeBuilder*, VariableScope*>> pending{{this, root}};
  while (!pending.empty()) {
    auto [builder, scope] = pending.back();
    pending.pop_back();
    auto** children = builder->childCount_ == 0
                          ? nullptr
                          : static_cast<VariableScope**>(arena.allocate(builder->childCount_ * sizeof(VariableScope*),
                                                                        alignof(VariableScope*)));
    std::size_t made = 0;
    // Follows the sibling links, which run in creation order, so the children list keeps the order
    // in which the walk opened the scopes. The array was sized by childCount_, so the links and
    // that count have to agree.
    for (VariableScopeBuilder* child = builder->firstChild_; child; child = child->nextSibling_) {
      children[made] = make(*child, scope);
      pending.emplace_back(child, children[made++]);
    }
    // Done for scopes without children too, with an empty list: this marks the children as set, so
    // a later withChildren leaves the scope as it is.
    scope->adoptChildren(VariableScope::ScopeList(children, made));
  }
  return *root;
}

// Appends a new builder at the end of the parent's child list. The index passed on is the nesting
// depth: the root has 0, its children 1, their children 2, and siblings share a number.
VariableScopeBuilder& VariableScopeFactory::createChild(VariableScopeBuilder& parent, AstNode* node,
                                                        std::optional<std::string> name) {
  auto* child = builders_.make<VariableScopeBuilder>(*context_, &parent, std::move(name), node, parent.index() + 1, names_);
  (parent.lastChild_ ? parent.lastChild_->nextSibling_ : parent.firstChild_) = child;
  // Moved only after the link above, which reads the old last child to decide between the parent's
  // first-child pointer and a sibling's next pointer.
  parent.lastChild_ = child;
  ++parent.childCount_;
  // Counts the scopes of the whole tree except the root, which is not made here; users of the
  // total add one.
  ++childCount_;
  return *child;
}

// Reports what the last walk counted. create fills in the visited numbers and the reference count
// when its walk ends, so call this afterwards.
NodeCensus VariableScopeFactory::census() const {
  NodeCensus census{visited_, {}, childCount_ + 1, references_};
  // The list at its size at once (it grew five times a compile).
  census.kinds.reserve(static_cast<std::size_t>(
      std::count_if(visitedKinds_.begin(), visitedKinds_.end(), [](std::uint32_t count) { return count > 0; })));
  // The position in the array is the kind's numeric value, so the entries come out in ascending
  // kind order, without the kinds that never occurred.
  for (std::size_t kind = 0; kind < visitedKinds_.size(); ++kind) {
    if (visitedKinds_[kind] > 0)
      census.kinds.emplace_back(static_cast<AstKind>(kind), visitedKinds_[kind]);
  }
  return census;
}

// Doubles the room, starting at 256: 256, 512, 1024. The steps move to a new block, so no
// reference or pointer to a step may be held across a push.
void VariableScopeFactory::Steps::grow() {
  const std::size_t room = room_ == 0 ? 256 : room_ * 2;
  auto data = std::make_unique<Step[]>(room);
  std::copy(data_.get(), data_.get() + size_, data.get());
  data_ = std::move(data);
  room_ = room;
}

// Doubles from 512 in the same way, but leaves the new slots uninitialised: those from size_ on
// must be written before they are read.
void FoundNames::grow() {
  const std::size_t room = room_ == 0 ? 512 : room_ * 2;
  auto data = std::make_unique_for_overwrite<FoundName[]>(room);
  std::copy(data_.get(), data_.get() + size_, data.get());
  data_ = std::move(data);
  room_ = room;
}

// Walks the tree under the given node and returns its root scope. A module's elements are pushed
// straight into the root builder; pushing the module itself would reach visitNode's module case
// and put a second scope for it under the root.
VariableScope& VariableScopeFactory::create(AstNode* astNode) {
  Steps steps;
  if (auto* module = core::dynCast<ModuleNode>(astNode)) {
    visited_.note(*astNode);  // the walk starts at its elements
    root_ = builders_.make<VariableScopeBuilder>(*context_, nullptr, module->name()->name(), astNode, 0, names_);
    for (DirectiveNode* element : module->elements()) steps.push_back({Step::Visit, element, root_});
    // The stack is taken from its end, so the elements are turned round for the first one to be
    // walked first.
    steps.reverseFrom(0);
  } else {
    root_ = builders_.make<VariableScopeBuilder>(*context_, nullptr, std::nullopt, astNode, 0, names_);
    steps.push_back({Step::Visit, astNode, root_});
  }
  run(steps);
  // The size and the reference count of the log have to be read here, before build clears it.
  visitedKinds_[static_cast<std::size_t>(AstKind::NameIdentifier)] += static_cast<std::uint32_t>(names_.size());
  references_ = names_.references();
  // Every scope at once (with its destructor's record and its place in its parent's list): a module's
  // are a few hundred KB.
  scopes_->expect((childCount_ + 1) * (sizeof(VariableScope) + 16));
  // The scopes go into the arena that already holds the DeferredModuleScope objects made during
  // the walk, which the scopes' imports point to by raw pointer.
  return root_->build(*scopes_);
}

namespace {

// The kinds visitNode's switch names (a case added there needs its kind here): the walk passes any
// other on to its children itself, without the call.
constexpr std::array<bool, kAstKindCount> kKindsVisitNodeNames = [] {
  // Starts with every kind false. A kind with a case but no entry here would never reach its case,
  // and its names and scopes would silently be lost; an entry without a case costs only a call, as
  // the default case walks the children as well.
  std::array<bool, kAstKindCount> named{};
  for (AstKind kind : {
      AstKind::VersionDirective, AstKind::VarDirective, AstKind::ImportDirective, AstKind::TypeDirective,
      AstKind::TypeReferenceNode, AstKind::InputDirective, AstKind::AnnotationDirectiveNode, AstKind::AnnotationNode,
      AstKind::NamespaceDirective, AstKind::NamespaceNode, AstKind::UpdateExpressionNode,
      AstKind::FunctionDirectiveNode, AstKind::ModuleNode, AstKind::OverloadedFunctionNode, AstKind::FunctionNode,
      AstKind::UsingNode, AstKind::DoBlockNode, AstKind::VariableReferenceNode, AstKind::RegexPatternNode,
      AstKind::TypePatternNode, AstKind::LiteralPatternNode, AstKind::ExpressionPatternNode,
      AstKind::DeconstructArrayPatternNode, AstKind::DeconstructObjectPatternNode, AstKind::DefaultPatternNode,
      AstKind::EmptyArrayPatternNode, AstKind::EmptyObjectPatternNode})
    named[static_cast<std::size_t>(kind)] = true;
  return named;
}();

}  // namespace

// Takes steps until none are left, in document order and depth first: everything a step pushes is
// finished before the step that stood below it is taken.
void VariableScopeFactory::run(Steps& stack) {
  // The numbers of the nodes visited, followed here where they stay in registers.
  NodeNumbers visited = visited_;
  while (!stack.empty()) {
    // Copied off the stack, because the pushes made while handling it may move the stack's
    // storage.
    const Step step = stack.pop();
    // A step's steps go on the stack in order, then turn round: the first is taken next.
    const std::size_t mark = stack.size();
    switch (step.kind) {
      case Step::Visit: {
        // create pushes a module's elements without a check, so a null node is dropped here,
        // neither noted nor counted.
        if (!step.node) break;
        visited.note(*step.node);
        const auto kind = static_cast<std::size_t>(step.node->kind());
        ++visitedKinds_[kind];
        if (kKindsVisitNodeNames[kind]) {
          visitNode(step.node, *step.builder, stack);
          break;
        }
        parser::forEachChildOf(*step.node, [&](AstNode* child) __attribute__((always_inline)) {
          if (child) stack.push_back({Step::Visit, child, step.builder});
        });
        break;
      }
      // A name declared as a step enters the log when its turn comes, after the names of subtrees
      // pushed before it. The node of such a step must be a NameIdentifier, as the cast does not
      // check.
      case Step::Declare:
        step.builder->addDeclaration(static_cast<NameIdentifier*>(step.node));
        break;
      case Step::Using:
        usingStep(step, stack);
        break;
    }
    // With X waiting and A, B, C pushed by this step, the stack X A B C becomes X C B A: A and its
    // whole subtree come next, then B, and X stays below the mark untouched.
    stack.reverseFrom(mark);
  }
  // The member is stale while the loop runs and is overwritten here, so code called from the loop
  // must not note nodes in it directly.
  visited_ = visited;
}

// Handles one assignment per call and nests the scopes. For a = x, b = y and a body, the first
// scope holds a and x, a scope inside it holds b and y, and the body gets a third inside that. So
// y and the body can see a, while x cannot see b.
void VariableScopeFactory::usingStep(const Step& step, Steps& steps) {
  auto* usingNode = static_cast<UsingNode*>(step.node);
  const auto& assignments = usingNode->assignments()->assignmentSeq();
  // The index reaches the size once each assignment has its scope, and then the body is due.
  // Without assignments that is so at index 0, and the body's scope sits directly in the current
  // one.
  if (step.index < assignments.size()) {
    UsingVariableAssignment* assignment = assignments[step.index];
    VariableScopeBuilder& scope = createChild(*step.builder, assignment);
    if (assignment->value()) steps.push_back({Step::Visit, assignment->value(), &scope});
    steps.push_back({Step::Declare, assignment->name(), &scope});
    // Passing the new scope on is what nests the next assignment in this one. As a step it waits
    // for the value's whole subtree, so scopes opened inside the value come before the next
    // assignment's scope among the children.
    steps.push_back({Step::Using, usingNode, &scope, step.index + 1});
  } else if (usingNode->expr()) {
    steps.push_back({Step::Visit, usingNode->expr(), &createChild(*step.builder, usingNode->expr())});
  }
}

// Logs the names a node declares or refers to, opens its scopes, and pushes its parts as steps
// with the scope each belongs to. A case that returns has dealt with all the parts it wants
// walked; one that breaks leaves the children to the general walk at the end.
void VariableScopeFactory::visitNode(AstNode* node, VariableScopeBuilder& current, Steps& steps) {
  auto visit = [&steps](AstNode* n, VariableScopeBuilder& b) {
    if (n) steps.push_back({Step::Visit, n, &b});
  };
  auto declare = [&steps](NameIdentifier* n, VariableScopeBuilder& b) {
    if (n) steps.push_back({Step::Declare, n, &b});
  };
  auto annotations = [&visit](const AnnotationNodes& all, VariableScopeBuilder& b) {
    for (AnnotationNode* a : all) visit(a, b);
  };
  // One case per node class that declares, refers or opens a scope; any other passes the walk on
  // to its children. A kind given a case here is listed in kKindsVisitNodeNames too (the walk's
  // loop passes the others on itself and never calls this for them).
  switch (node->kind()) {
    case AstKind::VersionDirective:
      // Its parts are not visited, but counted (the kind index reserves its lists by the counts).
      parser::forEachChildOf(*node, [this](AstNode* part) { noteUnvisited(part); });
      return;
    // The name is logged at once, ahead of any name found in the children, which are then walked
    // in the same scope.
    case AstKind::VarDirective:
      current.addDeclaration(core::cast<VarDirective>(node)->variable());
      break;
    case AstKind::ImportDirective: {
      auto* d = core::cast<ImportDirective>(node);
      const ResourceIdentifier& module = d->importedModule()->elementName()->identifier();
      noteUnvisited(d->importedModule());
      noteUnvisited(d->subElements());
      for (ImportedElement* element : d->subElements()->elements()) noteUnvisited(element);
      // A module that imports itself gets no import entry and no references for the imported
      // elements; only the annotations of the directive are walked.
      if (!(module == context_->nameIdentifier())) {
        // Nothing is asked of the imported module here: its scope is obtained at the first get, so
        // building scopes does not pull in the imports.
        current.addLazyImportedModule({d, scopes_->make<DeferredModuleScope>(*context_, module)});
        // Built once, on first use, and never destroyed, so it stays valid during program exit.
        static const auto* star = new ResourceIdentifier("*");
        // A star names no single declaration to refer to: of the elements * and foo, only foo is
        // logged as a reference.
        for (ImportedElement* element : d->subElements()->elements())
          if (!(element->elementName()->identifier() == *star)) current.addReference(element->elementName());
      }
      annotations(d->codeAnnotations(), current);
      return;
    }
    case AstKind::TypeDirective: {
      auto* d = core::cast<TypeDirective>(node);
      current.addDeclaration(d->variable());
      noteUnvisited(d->scope());
      // The scope for the type parameters, keyed to the type expression: they are visible inside
      // the expression but not beside the directive.
      VariableScopeBuilder& scope = createChild(current, d->typeExpression());
      if (TypeParametersListNode* list = d->typeParametersListNode()) {
        noteUnvisited(list);
        for (TypeParameterNode* parameter : list->typeParameters()) {
          declare(parameter->name(), scope);
          // The parameter's own node is walked in the outer scope, so names used under it do not
          // resolve to the parameters declared here.
          visit(parameter, current);
        }
      }
      visit(d->typeExpression(), scope);
      annotations(d->codeAnnotations(), current);
      return;
    }
    case AstKind::TypeReferenceNode: {
      auto* t = core::cast<TypeReferenceNode>(node);
      current.addReference(t->variable());
      if (t->typeArguments())
        for (CorvTypeNode* argument : *t->typeArguments()) visit(argument, current);
      visit(t->asSchema(), current);
      visit(t->asTypeSchema(), current);
      annotations(t->codeAnnotations(), current);
      return;
    }
    case AstKind::InputDirective:
      current.addDeclaration(core::cast<InputDirective>(node)->variable());
      break;
    case AstKind::AnnotationDirectiveNode:
      current.addDeclaration(core::cast<AnnotationDirectiveNode>(node)->nameIdentifier());
      break;
    case AstKind::AnnotationNode: {
      auto* a = core::cast<AnnotationNode>(node);
      current.addReference(a->name());
      visit(a->args(), current);
      return;
    }
    case AstKind::NamespaceDirective: {
      auto* d = core::cast<NamespaceDirective>(node);
      current.addDeclaration(d->prefix());
      noteUnvisited(d->scope());
      noteUnvisited(d->uri());
      annotations(d->codeAnnotations(), current);
      return;
    }
    case AstKind::NamespaceNode:
      current.addReference(core::cast<NamespaceNode>(node)->prefix());
      return;
    case AstKind::UpdateExpressionNode: {
      auto* u = core::cast<UpdateExpressionNode>(node);
      // One scope for the whole update expression: the selector, the new value and the condition
      // all see the bound name and index.
      VariableScopeBuilder& scope = createChild(current, node);
      scope.addDeclaration(u->name());
      scope.addDeclaration(u->indexId());
      visit(u->selector(), scope);
      visit(u->updateExpression(), scope);
      visit(u->condition(), scope);
      return;
    }
    case AstKind::FunctionDirectiveNode: {
      auto* d = core::cast<FunctionDirectiveNode>(node);
      // Declared in the enclosing scope, where the function's own scope will also hang, so a body
      // that calls its function by name finds it by going outwards.
      current.addDeclaration(d->variable());
      noteUnvisited(d->scope());
      annotations(d->codeAnnotations(), current);
      visit(d->literal(), current);
      return;
    }
    case AstKind::ModuleNode: {
      auto* m = core::cast<ModuleNode>(node);
      VariableScopeBuilder& scope = createChild(current, node, m->name()->name());
      for (DirectiveNode* element : m->elements()) visit(element, scope);
      return;
    }
    // Goes past the inner directives to their literals, so the case above does not run for them
    // and the overloads do not each declare a name here.
    case AstKind::OverloadedFunctionNode:
      for (FunctionDirectiveNode* d : core::cast<OverloadedFunctionNode>(node)->functionDirectives())
        visit(d->literal(), current);
      return;
    case AstKind::FunctionNode: {
      auto* f = core::cast<FunctionNode>(node);
      // Two nested scopes: the outer holds the type parameters, the inner the parameters. For
      // parameters a of type T and b with default a, T is found in the outer scope and the body
      // finds a and b in the inner one, but the a in the default is looked up from the outer scope
      // and does not reach the parameter.
      VariableScopeBuilder& function = createChild(current, node);
      // Opened before any part is walked, so the body's scope is the first child of the
      // function's, ahead of scopes opened by types or default values.
      VariableScopeBuilder& body = createChild(function, f->body());
      if (TypeParametersListNode* list = f->typeParameterList()) {
        noteUnvisited(list);
        for (TypeParameterNode* parameter : list->typeParameters()) {
          noteUnvisited(parameter);
          function.addDeclaration(parameter->name());
        }
      }
      const auto& parameters = f->params()->paramList();
      // The parameter list and the parameters are taken apart here and never pushed as steps, so
      // they are counted by hand.
      ++visitedKinds_[static_cast<std::size_t>(f->params()->kind())];
      for (FunctionParameter* p : parameters) {
        ++visitedKinds_[static_cast<std::size_t>(p->kind())];
        body.addDeclaration(p->variable());
      }
      for (FunctionParameter* p : parameters) visit(p->wtype(), function);
      for (FunctionParameter* p : parameters) annotations(p->codeAnnotations(), function);
      visit(f->returnType(), function);
      for (FunctionParameter* p : parameters) visit(p->defaultValue(), function);
      visit(f->body(), body);
      return;
    }
    case AstKind::UsingNode: {
      const UsingVariableAssignments* assignments = core::cast<UsingNode>(node)->assignments();
      noteUnvisited(assignments);
      for (const UsingVariableAssignment* assignment : assignments->assignmentSeq()) noteUnvisited(assignment);
      // Starts the chain at the first assignment. The annotations pushed after it are walked in
      // the current scope once the whole chain, body included, is done.
      steps.push_back({Step::Using, node, &current, 0});
      annotations(core::cast<UsingNode>(node)->codeAnnotations(), current);
      return;
    }
    case AstKind::DoBlockNode: {
      auto* d = core::cast<DoBlockNode>(node);
      VariableScopeBuilder& scope = createChild(current, node);
      noteUnvisited(d->header());
      // Header directives and body share the block's scope, so the body sees what the header
      // declares. A block without a header still has its scope.
      if (d->header())
        for (DirectiveNode* directive : d->header()->directives()) visit(directive, scope);
      visit(d->body(), scope);
      annotations(d->codeAnnotations(), current);
      return;
    }
    case AstKind::VariableReferenceNode: {
      auto* r = core::cast<VariableReferenceNode>(node);
      current.addReference(r->variable());
      annotations(r->codeAnnotations(), current);
      return;
    }
    // Pattern cases: a scope of their own with the names they bind.
    case AstKind::RegexPatternNode:
    case AstKind::TypePatternNode:
    case AstKind::LiteralPatternNode:
    case AstKind::ExpressionPatternNode:
    case AstKind::DeconstructArrayPatternNode:
    case AstKind::DeconstructObjectPatternNode:
    case AstKind::DefaultPatternNode:
    case AstKind::EmptyArrayPatternNode:
    case AstKind::EmptyObjectPatternNode:
      visitPatternCase(*core::cast<PatternExpressionNode>(node), current, steps);
      return;
    default:
      break;
  }
  // Reached by the cases that break after declaring their name, and by kinds without a case: the
  // children are walked in the current scope.
  node->forEachChild([&](AstNode* child) { visit(child, current); });
}

// Opens one scope per pattern case, so the names it binds are seen in that case alone and another
// case may bind the same name. Absent names are skipped by the null check in declare.
void VariableScopeFactory::visitPatternCase(PatternExpressionNode& pattern, VariableScopeBuilder& current,
                                            Steps& steps) {
  auto visit = [&steps](AstNode* n, VariableScopeBuilder& b) {
    if (n) steps.push_back({Step::Visit, n, &b});
  };
  auto declare = [&steps](NameIdentifier* n, VariableScopeBuilder& b) {
    if (n) steps.push_back({Step::Declare, n, &b});
  };
  VariableScopeBuilder& scope = createChild(current, &pattern);
  switch (pattern.kind()) {
    case AstKind::RegexPatternNode: {
      auto& regex = static_cast<RegexPatternNode&>(pattern);
      declare(regex.name(), scope);
      visit(regex.pattern(), scope);
      break;
    }
    case AstKind::TypePatternNode: {
      auto& type = static_cast<TypePatternNode&>(pattern);
      // Walked before the name is declared, unlike the regex case; both use the same scope, so the
      // order affects only where names stand in the log.
      visit(type.pattern(), scope);
      declare(type.name(), scope);
      break;
    }
    case AstKind::LiteralPatternNode: {
      auto& literal = static_cast<LiteralPatternNode&>(pattern);
      visit(literal.pattern(), scope);
      declare(literal.name(), scope);
      break;
    }
    case AstKind::ExpressionPatternNode: {
      auto& expression = static_cast<ExpressionPatternNode&>(pattern);
      declare(expression.name(), scope);
      visit(expression.pattern(), scope);
      break;
    }
    case AstKind::DeconstructArrayPatternNode: {
      auto& array = static_cast<DeconstructArrayPatternNode&>(pattern);
      declare(array.head(), scope);
      declare(array.tail(), scope);
      break;
    }
    case AstKind::DeconstructObjectPatternNode: {
      auto& object = static_cast<DeconstructObjectPatternNode&>(pattern);
      // Declared key first, then value, then tail. If two have the same text, a local look-up
      // finds the earlier one.
      declare(object.headKey(), scope);
      declare(object.headValue(), scope);
      declare(object.tail(), scope);
      break;
    }
    case AstKind::DefaultPatternNode:
      declare(static_cast<DefaultPatternNode&>(pattern).name(), scope);
      break;
    // The empty array and empty object patterns bind nothing and end here, but keep their scope
    // for the match expression.
    default:
      break;
  }
  // Pushed last and in the case's own scope, so the match expression sees the names bound above.
  visit(pattern.onMatch(), scope);
}

}  // namespace corvane::scope
