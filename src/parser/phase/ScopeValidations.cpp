#include "parser/phase/ScopeValidations.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Casting.h"
#include "core/NativeStack.h"
#include "grammar/literals/TypeLiteral.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/TypeSteps.h"

namespace corvane::parser {

namespace {

std::vector<ImportDirective*> importsOf(const AstNode& root) {
  std::vector<ImportDirective*> imports;
  if (const DirectiveNodes* directives = rootDirectives(root)) {
    for (DirectiveNode* d : *directives)
      if (auto* i = core::dynCast<ImportDirective>(d)) imports.push_back(i);
  }
  return imports;
}

const ResourceIdentifier& importedModuleOf(const ImportDirective& directive) {
  return directive.importedModule()->elementName()->identifier();
}

}  // namespace

// --- Imports.

void ImportsValidation::verify(const ScopeGraphResult& input, ParsingContext& context) const {
  KnownImports known;
  checkCircularImports(input.astNode(), context, known);
  checkImports(importsOf(*input.astNode()), context, known);
}

const std::optional<std::vector<ResourceIdentifier>>& ImportsValidation::KnownImports::of(const ResourceIdentifier& module,
                                                                                         ParsingContext& context) {
  for (const auto& [asked, imports] : answers_)
    if (asked == module) return imports;
  answers_.emplace_back(module, context.importsKnownWithoutLoading(module));
  return answers_.back().second;
}

void ImportsValidation::checkCircularImports(AstNode* root, ParsingContext& context, KnownImports& knownImports) {
  struct Level {
    ResourceIdentifier module;
    std::vector<ImportDirective*> imports;
    std::size_t next = 0;
    std::shared_ptr<MessageCollector> messages;  // the module's own, merged when its walk ends
  };
  std::vector<Level> path;
  std::vector<ResourceIdentifier> finished;
  auto isFinished = [&](const ResourceIdentifier& id) {
    return std::find(finished.begin(), finished.end(), id) != finished.end();
  };
  auto onPath = [&](const ResourceIdentifier& id) {
    return std::any_of(path.begin(), path.end(), [&](const Level& l) { return l.module == id; });
  };
  // A module whose imports, and theirs, are all known without loading (the engine's pre-compiled
  // modules), none of them on the path, importing itself or closing a cycle among them: the walk
  // would load each, find nothing to report below it and merge no message (such a module loads
  // without one), so they are finished without being loaded. Anything else is walked as loaded.
  auto finishedWithoutLoading = [&](const ResourceIdentifier& module) {
    struct Known {
      ResourceIdentifier module;
      std::vector<ResourceIdentifier> imports;
      std::size_t next = 0;
    };
    std::vector<Known> stack;
    std::vector<ResourceIdentifier> settled;
    auto known = [&](const ResourceIdentifier& id) {
      const std::optional<std::vector<ResourceIdentifier>>& imports = knownImports.of(id, context);
      if (imports) stack.push_back({id, *imports, 0});
      return imports.has_value();
    };
    if (!known(module)) return false;
    while (!stack.empty()) {
      Known& top = stack.back();
      if (top.next == top.imports.size()) {
        settled.push_back(top.module);
        stack.pop_back();
        continue;
      }
      const ResourceIdentifier next = top.imports[top.next++];
      if (next == top.module || onPath(next)) return false;
      if (std::any_of(stack.begin(), stack.end(), [&](const Known& k) { return k.module == next; })) return false;
      if (isFinished(next) || std::find(settled.begin(), settled.end(), next) != settled.end()) continue;
      if (!known(next)) return false;
    }
    finished.insert(finished.end(), settled.begin(), settled.end());
    return true;
  };
  path.push_back({context.nameIdentifier(), importsOf(*root), 0, nullptr});
  while (!path.empty()) {
    Level& level = path.back();
    if (level.next == level.imports.size()) {
      finished.push_back(level.module);
      if (level.messages) context.messageCollector().mergeWith(*level.messages);
      path.pop_back();
      continue;
    }
    ImportDirective* directive = level.imports[level.next++];
    const ResourceIdentifier imported = importedModuleOf(*directive);
    const CorvLocationRef at = directive->importedModule()->elementName()->location();
    if (imported == level.module) {
      context.messageCollector().error(SelfImportingModule::make(imported), at);
      continue;
    }
    auto cycleStart = std::find_if(path.begin(), path.end(), [&](const Level& l) { return l.module == imported; });
    if (cycleStart != path.end()) {
      std::vector<ResourceIdentifier> cycle;
      for (auto it = cycleStart; it != path.end(); ++it) cycle.push_back(it->module);
      cycle.push_back(imported);
      context.messageCollector().error(CyclicCorvImport::make(imported, std::move(cycle)), at);
      continue;
    }
    if (isFinished(imported)) continue;
    if (finishedWithoutLoading(imported)) continue;
    std::optional<PhaseResult<ParsingResult>> parsed = context.tryToParseModule(imported);
    if (!parsed || !parsed->hasResult()) continue;
    AstNode* moduleRoot = parsed->getResult().astNode();
    if (!core::dynCast<ModuleNode>(moduleRoot)) continue;
    path.push_back({imported, importsOf(*moduleRoot), 0, parsed->messages()});
  }
}

void ImportsValidation::checkImports(const std::vector<ImportDirective*>& imports, ParsingContext& context,
                                     KnownImports& known) {
  std::vector<ImportDirective*> firsts;
  for (ImportDirective* directive : imports) {
    const bool seen = std::any_of(firsts.begin(), firsts.end(), [&](const ImportDirective* d) {
      return importedModuleOf(*d) == importedModuleOf(*directive);
    });
    if (!seen) firsts.push_back(directive);
  }
  for (ImportDirective* directive : firsts) {
    const ResourceIdentifier& module = importedModuleOf(*directive);
    if (module == context.nameIdentifier()) continue;
    // A module known without loading resolves, and its load leaves no message to merge: it is loaded
    // when something reaches into it.
    if (known.of(module, context)) continue;
    std::optional<PhaseResult<ParsingResult>> parsed = context.tryToParseModule(module);
    if (!parsed) {
      context.messageCollector().error(UnableToResolveModule::make(module),
                                       directive->importedModule()->elementName()->location());
    } else {
      context.messageCollector().mergeWith(*parsed->messages());
    }
  }
}

// --- References.

namespace {

// A bare use of a system type name, as a type (`type F = Function`) or as a value
// (`functionParamTypes(Function)`): the built-in types that the core module does not declare are
// bound by the compiler, so such a name needs no declaration.
bool namesUndeclaredBuiltInType(const NameIdentifier& name, const scope::ScopesNavigator& scope) {
  if (name.loader() || !grammar::TypeLiteral::isSystemType(name.name())) return false;
  const AstNode* parent = scope.astNavigator().parentOf(&name);
  if (const auto* type = core::dynCast<const TypeReferenceNode>(parent)) return type->variable() == &name;
  if (const auto* value = core::dynCast<const VariableReferenceNode>(parent)) return value->variable() == &name;
  return false;
}

}  // namespace

void ReferencesValidation::verify(const ScopeGraphResult& input, ParsingContext& context) const {
  // The first check to ask a node's scope, its parent and the nodes of a kind: the three indexes in
  // one walk (the tree does not change before the next checks, which ask them too).
  input.scope()->indexWithTree();
  for (NameIdentifier* unresolved : input.scope()->invalidReferences()) {
    if (namesUndeclaredBuiltInType(*unresolved, *input.scope())) continue;
    context.messageCollector().error(InvalidReferenceMessage::make(unresolved), unresolved->location());
  }
}

namespace {

// Where a node's location starts, read without making a location object where one is stored.
std::int32_t startIndexOf(const AstNode& node) {
  return node.hasStoredLocation() ? node._storedStartIndex() : node.location()->startPosition()->index();
}

}  // namespace

[[gnu::flatten]] void ForwardReferenceValidationPhase::verify(const ScopeGraphResult& input, ParsingContext& context) const {
  scope::ScopesNavigator& scopes = *input.scope();
  scope::AstNavigator& navigator = scopes.astNavigator();
  // What the check reads of the last few declarations met (the uses in a function's body name its
  // few parameters in turn): the declaring node, whether it is a `var` or a `using` assignment
  // (whose uses are early inside it), else where the name starts.
  struct Declared {
    const NameIdentifier* name = nullptr;
    AstNode* declaring = nullptr;
    bool assigned = false;
    std::int32_t start = 0;
  };
  std::array<Declared, 4> recent{};
  std::size_t replaced = 0;
  const auto declaredAs = [&](NameIdentifier* name) -> const Declared& {
    for (const Declared& known : recent)
      if (known.name == name) return known;
    Declared& made = recent[replaced++ % recent.size()];
    made = Declared{name, navigator.parentOf(name), false, 0};
    made.assigned = core::dynCast<VarDirective>(made.declaring) || core::dynCast<UsingVariableAssignment>(made.declaring);
    if (!made.assigned) made.start = startIndexOf(*name);
    return made;
  };
  // Room for an answer made on another thread, read before the next question (one for the loop).
  std::optional<scope::Reference> scratch;
  for (AstNode* node : navigator.allWithType<VariableReferenceNode>()) {
    auto* reference = static_cast<VariableReferenceNode*>(node);
    const std::string& name = reference->variable()->name();
    if (name.starts_with('$') || name.starts_with("__")) continue;
    scope::VariableScope* scope = scopes.scopeOf(reference);
    if (!scope) continue;
    const scope::Reference* declaration = scopes.resolveVariableInPlace(*reference->variable(), scratch);
    if (!declaration || !declaration->scope() || declaration->scope()->astNode() != scope->astNode()) continue;
    const Declared& declared = declaredAs(declaration->referencedNode());
    const bool early = declared.assigned ? AstNodeHelper::containsChild(*declared.declaring, *reference)
                                         : declared.start > startIndexOf(*reference);
    if (early)
      context.messageCollector().error(ForwardReference::make(reference->variable()->identifier()),
                                       reference->location());
  }
}

// --- Type parameters.

namespace {

// Default type arguments nest at most as deep as the types of a run may (a chain of directives,
// each bounded by the one before, nests its defaults as deep as it is long).
constexpr std::size_t kMaxDefaultNesting = 512;
// And the defaults filled in for one reference hold at most as many types, nested or side by side:
// the syntax tree holds each where it stands, so directives whose parameters are bounded by the
// one before, two or more each, would double the defaults with every directive.
constexpr std::size_t kMaxDefaults = 512;

// One run of the type-parameter check: reports, fills in default type arguments, remembers
// whether it did and which directives it is completing (a bound that leads back to one of them
// gets `Any` arguments instead of being completed again). Defaults nested deeper than
// kMaxDefaultNesting, or than the thread's stack allows, or more than kMaxDefaults for one
// reference, are reported at the reference whose completion met them, as the type check reports
// types nested too deeply; the run completes nothing after that.
class TypeParameterCompletion {
 public:
  TypeParameterCompletion(ParsingContext& context, core::Arena& arena) : context_(context), arena_(arena) {}

  bool changed() const noexcept { return changed_; }

  void complete(TypeReferenceNode& reference, scope::VariableScope& scope, const ResourceIdentifier& module) {
    if (stopped_) return;
    filled_ = 0;
    try {
      completeReference(reference, scope, module);
    } catch (const NestedTooDeeply&) {
      stopped_ = true;
      expanding_.clear();
      ts::reportTypesNestedTooDeeply(context_.messageCollector(), reference.location());
    }
  }

 private:
  struct NestedTooDeeply {};

  void completeReference(TypeReferenceNode& reference, scope::VariableScope& scope, const ResourceIdentifier& module) {
    std::optional<scope::Reference> resolved = scope.resolveVariable(*reference.variable());
    if (!resolved || !resolved->scope()) return;
    const ResourceIdentifier declaringModule = resolved->moduleSource().value_or(module);
    AstNode* declaring = resolved->scope()->astNavigator().parentOf(resolved->referencedNode());
    if (auto* type = core::dynCast<TypeDirective>(declaring)) {
      validate(reference, *type, declaringModule, *resolved);
    } else if (core::dynCast<TypeParameterNode>(declaring)) {
      if (argumentCount(reference) > 0) reportCount(reference, 0);
    } else if (declaring && reference.variable()->name() != NameIdentifier::INSERTED_FAKE_VARIABLE_NAME) {
      context_.messageCollector().error(InvalidTypeRef::make(&reference, declaring), reference.location());
    }
  }

  static std::int32_t argumentCount(const TypeReferenceNode& reference) {
    return reference.typeArguments() ? static_cast<std::int32_t>(reference.typeArguments()->size()) : 0;
  }

  void reportCount(TypeReferenceNode& reference, std::size_t expected) {
    context_.messageCollector().error(InvalidTypeParameterCall::make(reference.variable()->name(),
                                                                     argumentCount(reference),
                                                                     static_cast<std::int32_t>(expected)),
                                      reference.location());
  }

  void validate(TypeReferenceNode& reference, TypeDirective& type, const ResourceIdentifier& module,
                const scope::Reference& resolved) {
    TypeParametersListNode* parameters = type.typeParametersListNode();
    if (!parameters) {
      if (argumentCount(reference) > 0) reportCount(reference, 0);
      return;
    }
    const std::size_t expected = parameters->typeParameters().size();
    if (expected == 0) return;
    if (argumentCount(reference) == 0) {
      injectDefaults(reference, type, module, resolved);
      changed_ = true;
    } else if (static_cast<std::size_t>(argumentCount(reference)) != expected) {
      reportCount(reference, expected);
    }
  }

  TypeReferenceNode* anyReference() {
    auto* any = arena_.make<TypeReferenceNode>(arena_.make<NameIdentifier>("Any"));
    AstNodeHelper::markInjectedNode(any, arena_);
    return any;
  }

  void injectDefaults(TypeReferenceNode& reference, TypeDirective& type, const ResourceIdentifier& module,
                      const scope::Reference& resolved) {
    CorvTypeNodes arguments;
    const bool reentered = std::find(expanding_.begin(), expanding_.end(), &type) != expanding_.end();
    expanding_.push_back(&type);
    for (TypeParameterNode* parameter : type.typeParametersListNode()->typeParameters()) {
      if (++filled_ > kMaxDefaults) throw NestedTooDeeply{};
      CorvTypeNode* bound = parameter->base();
      if (reentered || !bound) {
        arguments.push_back(anyReference());
      } else if (auto* boundReference = core::dynCast<TypeReferenceNode>(bound)) {
        arguments.push_back(completedBound(*boundReference, module, *resolved.scope()));
      } else {
        arguments.push_back(cloneAst(bound, arena_));
      }
    }
    expanding_.pop_back();
    reference.typeArguments(std::move(arguments));
  }

  // A copy of the bound named by its full name where it is declared, itself completed there.
  TypeReferenceNode* completedBound(const TypeReferenceNode& bound, const ResourceIdentifier& module,
                                    scope::VariableScope& declaringScope) {
    std::optional<scope::Reference> resolved = declaringScope.resolveVariable(*bound.variable());
    if (!resolved) return cloneAst(&bound, arena_);
    const ResourceIdentifier boundModule = resolved->moduleSource().value_or(module);
    const std::vector<std::string> elements = resolved->referencedNode()->nameElements();
    if (elements.empty()) return cloneAst(&bound, arena_);
    auto* name = arena_.make<NameIdentifier>(
        ResourceIdentifier(boundModule.name() + std::string(ResourceIdentifier::SEPARATOR) + elements.back()));
    auto* copy = arena_.make<TypeReferenceNode>(name, copiedArguments(bound));
    if (expanding_.size() >= kMaxDefaultNesting || !core::nativeStackHasRoom()) throw NestedTooDeeply{};
    completeReference(*copy, declaringScope, module);
    return copy;
  }

  // The bound's arguments: references under a fresh name of their own, everything else copied.
  std::optional<CorvTypeNodes> copiedArguments(const TypeReferenceNode& bound) {
    if (!bound.typeArguments() || bound.typeArguments()->empty()) return std::nullopt;
    CorvTypeNodes copies;
    for (CorvTypeNode* argument : *bound.typeArguments()) {
      if (auto* reference = core::dynCast<TypeReferenceNode>(argument)) {
        copies.push_back(arena_.make<TypeReferenceNode>(cloneAst(reference->variable(), arena_),
                                                        copiedArguments(*reference)));
      } else {
        copies.push_back(cloneAst(argument, arena_));
      }
    }
    return copies;
  }

  ParsingContext& context_;
  core::Arena& arena_;
  bool changed_ = false;
  bool stopped_ = false;
  std::size_t filled_ = 0;  // the defaults filled in for the reference being completed
  std::vector<const TypeDirective*> expanding_;
};

}  // namespace

namespace {

// Deeper than any sane chain of aliases, unions and intersections; past it nothing is reported.
constexpr std::size_t kMaxAliasDepth = 256;

// A member of a declared object type, with the directive whose expression declares the object and
// the navigator of that directive's unit.
struct DeclaredMember {
  const KeyValueTypeNode* pair = nullptr;
  const TypeDirective* directive = nullptr;
  const scope::ScopesNavigator* navigator = nullptr;
};

// The member each selection names (`B.x`, `B.x.y`) in the object type it selects from, when that is
// declared, through plain aliases and selections, as an object type. Kept per selection node for
// every search of one unit, so a chain of selections is looked up once.
class SelectedMembers {
 public:
  DeclaredMember of(const TypeSelectorNode& selection, const scope::ScopesNavigator& navigator) {
    return of(selection, navigator, 0);
  }

 private:
  struct Declared {
    const ObjectTypeNode* object = nullptr;
    const TypeDirective* directive = nullptr;
    const scope::ScopesNavigator* navigator = nullptr;
  };

  DeclaredMember of(const TypeSelectorNode& selection, const scope::ScopesNavigator& navigator, std::size_t depth) {
    if (const auto known = members_.find(&selection); known != members_.end()) return known->second;
    // The selections down to the type the innermost selects from, each looked up from the member
    // the one below it names.
    std::vector<const TypeSelectorNode*> chain{&selection};
    const CorvTypeNode* from = selection.corvTypeNode();
    while (const auto* inner = core::dynCast<TypeSelectorNode>(from)) {
      if (members_.contains(inner)) break;
      chain.push_back(inner);
      from = inner->corvTypeNode();
    }
    // A selection asked again while its own lookup is under way (its object type is declared through
    // itself) names nothing.
    for (const TypeSelectorNode* step : chain) members_.emplace(step, DeclaredMember{});
    Declared declared = objectOf(from, navigator, nullptr, depth + 1);
    DeclaredMember member;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
      member = declared.object ? DeclaredMember{keyOf(**step, *declared.object), declared.directive, declared.navigator}
                               : DeclaredMember{};
      members_[*step] = member;
      if (std::next(step) == chain.rend()) break;
      declared = member.pair ? objectOf(member.pair->value(), *member.navigator, member.directive, depth + 1)
                             : Declared{};
    }
    return member;
  }

  // The object type a type expression (written in `directive`, if any) is declared as, through
  // plain aliases and selections; none for any other expression, past the depth limit or for a way
  // that comes back to a type passed.
  Declared objectOf(const CorvTypeNode* type, const scope::ScopesNavigator& navigator, const TypeDirective* directive,
                    std::size_t depth) {
    Declared declared{nullptr, directive, &navigator};
    std::unordered_set<const CorvTypeNode*> passed;
    if (!core::nativeStackHasRoom()) return {};
    for (; type && depth <= kMaxAliasDepth && passed.insert(type).second; ++depth) {
      if (const auto* object = core::dynCast<ObjectTypeNode>(type)) {
        declared.object = object;
        return declared;
      }
      if (const auto* selection = core::dynCast<TypeSelectorNode>(type)) {
        const DeclaredMember member = of(*selection, *declared.navigator, depth);
        if (!member.pair) return {};
        type = member.pair->value();
        declared.directive = member.directive;
        declared.navigator = member.navigator;
        continue;
      }
      const auto* reference = core::dynCast<TypeReferenceNode>(type);
      if (!reference || reference->typeArguments()) return {};
      const AliasTarget target = aliasTargetOf(*reference, *declared.navigator);
      if (!target.directive) return {};
      type = target.directive->typeExpression();
      declared.directive = target.directive;
      declared.navigator = target.navigator;
    }
    return {};
  }

  // The member the selection's key names in the object type, or null.
  static const KeyValueTypeNode* keyOf(const TypeSelectorNode& selection, const ObjectTypeNode& object) {
    const NameNode* selector = selection.selector();
    const auto* key = selector ? core::dynCast<StringNode>(selector->keyName()) : nullptr;
    if (!key || selector->ns()) return nullptr;
    for (const CorvTypeNode* property : object.properties()) {
      const auto* pair = core::dynCast<KeyValueTypeNode>(property);
      const auto* name = pair ? core::dynCast<KeyTypeNode>(pair->key()) : nullptr;
      if (name && name->name() && !name->name()->ns() && name->name()->localName() == key->value()) return pair;
    }
    return nullptr;
  }

  std::unordered_map<const TypeSelectorNode*, DeclaredMember> members_;
};

// The walk from one type directive, or from one member of a declared object type, through what its
// expression stands for without structure: references to other directives (followed into their
// expressions, a generic one's parameters standing for the reference's arguments), unions,
// intersections and selections (the type selected from, then the member selected).
class AliasCycleSearch {
 public:
  // From a directive or a member; the directives and members of `cleared` lead to no cycle and are
  // not walked. Every kStepsPerPoll steps tell `progress` (the compilation's time limit).
  AliasCycleSearch(const AstNode& start, SelectedMembers& members, const std::unordered_set<const AstNode*>& cleared,
                   const ParsingNotificationManager& progress)
      : start_(&start), members_(members), cleared_(&cleared), progress_(progress) {}

  // The reference to the start directive, or the selection of the start member, that closes a way
  // back to the start; or null. The directives and members passed on the way to it are then path()
  // and memberPath().
  const AstNode* closing(const CorvTypeNode* type, const scope::ScopesNavigator& navigator) {
    return closing(type, navigator, nullptr, 0);
  }

  const std::vector<const TypeDirective*>& path() const noexcept { return path_; }
  const std::vector<const KeyValueTypeNode*>& memberPath() const noexcept { return memberPath_; }
  // After a search that found nothing: what it walked, which leads to no cycle when the walk met
  // nothing on its own way again and went nowhere past the depth limit (else nothing).
  const std::unordered_set<const AstNode*>* acyclic() const noexcept {
    return metOwnWay_ || cut_ ? nullptr : &walked_;
  }

 private:
  // The arguments a generic directive's parameters stand for while its expression is walked.
  struct Arguments {
    const TypeDirective& directive;
    const CorvTypeNodes& of;
    const scope::ScopesNavigator& navigator;
    const Arguments* outer;
  };

  const AstNode* closing(const CorvTypeNode* type, const scope::ScopesNavigator& navigator,
                         const Arguments* arguments, std::size_t depth) {
    if (!type) return nullptr;
    // Past the depth limit, or the thread's stack, nothing is reported: the type check stops there.
    if (depth > kMaxAliasDepth || !core::nativeStackHasRoom()) {
      cut_ = true;
      return nullptr;
    }
    if (++steps_ % kStepsPerPoll == 0) progress_.progress();
    if (const auto* members = memberTypesOf(*type)) {
      for (const CorvTypeNode* member : *members)
        if (const AstNode* found = closing(member, navigator, arguments, depth + 1)) return found;
      return nullptr;
    }
    if (const auto* selection = core::dynCast<TypeSelectorNode>(type))
      return closingSelection(*selection, navigator, arguments, depth);
    const auto* reference = core::dynCast<TypeReferenceNode>(type);
    if (!reference) return nullptr;
    if (arguments) {
      if (const CorvTypeNode* argument = argumentFor(*reference, navigator, *arguments))
        return closing(argument, arguments->navigator, arguments->outer, depth + 1);
    }
    const AliasTarget target = aliasTargetOf(*reference, navigator);
    if (!target.directive) return nullptr;
    if (target.directive == start_) return reference;
    const auto& given = reference->typeArguments();
    const bool generic = given && target.directive->typeParametersListNode() &&
                         target.directive->typeParametersListNode()->typeParameters().size() == given->size();
    // What was walked before from this start does not lead back to it: a plain directive, or a
    // generic one from the same reference.
    const AstNode* walkedAs = generic ? static_cast<const AstNode*>(reference) : target.directive;
    if (!enter(walkedAs)) return nullptr;
    path_.push_back(target.directive);
    const AstNode* found = nullptr;
    if (generic) {
      const Arguments inner{*target.directive, *given, navigator, arguments};
      found = closing(target.directive->typeExpression(), *target.navigator, &inner, depth + 1);
    } else {
      found = closing(target.directive->typeExpression(), *target.navigator, nullptr, depth + 1);
    }
    if (found) return found;
    path_.pop_back();
    onWay_.erase(walkedAs);
    return nullptr;
  }

  // A selection stands for the type it selects from (`C.x` needs C's own form: `type C = C.x` comes
  // back at once), then for each member its chain selects, innermost first (`B.x.y` for B.x's
  // value as well as for the value of its y).
  const AstNode* closingSelection(const TypeSelectorNode& selection, const scope::ScopesNavigator& navigator,
                                  const Arguments* arguments, std::size_t depth) {
    std::vector<const TypeSelectorNode*> chain{&selection};
    const CorvTypeNode* from = selection.corvTypeNode();
    while (const auto* inner = core::dynCast<TypeSelectorNode>(from)) {
      chain.push_back(inner);
      from = inner->corvTypeNode();
    }
    if (const AstNode* found = closing(from, navigator, arguments, depth + 1)) return found;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
      const DeclaredMember member = members_.of(**step, navigator);
      if (!member.pair) return nullptr;
      if (member.pair == start_) return *step;
      if (!enter(member.pair)) continue;
      memberPath_.push_back(member.pair);
      if (const AstNode* found = closing(member.pair->value(), *member.navigator, nullptr, depth + 1)) return found;
      memberPath_.pop_back();
      onWay_.erase(member.pair);
    }
    return nullptr;
  }

  // The argument a reference to a parameter of the directive walked stands for, or null.
  static const CorvTypeNode* argumentFor(const TypeReferenceNode& reference, const scope::ScopesNavigator& navigator,
                                         const Arguments& arguments) {
    std::optional<scope::Reference> resolved = navigator.resolveVariable(*reference.variable());
    if (!resolved || !resolved->scope()) return nullptr;
    const AstNode* parameter = resolved->scope()->astNavigator().parentOf(resolved->referencedNode());
    const auto& parameters = arguments.directive.typeParametersListNode()->typeParameters();
    for (std::size_t i = 0; i < parameters.size() && i < arguments.of.size(); ++i)
      if (parameters[i] == parameter) return arguments.of[i];
    return nullptr;
  }

  static const CorvTypeNodes* memberTypesOf(const CorvTypeNode& type) {
    if (const auto* join = core::dynCast<UnionTypeNode>(&type)) return &join->of();
    if (const auto* meet = core::dynCast<IntersectionTypeNode>(&type)) return &meet->of();
    return nullptr;
  }

  // Whether to walk a directive or member now: not when cleared, nor when walked before from this
  // start, which then does not lead back to it (met again on the way down, it closes a cycle of
  // its own).
  bool enter(const AstNode* node) {
    if (cleared_->contains(node)) return false;
    if (!walked_.insert(node).second) {
      metOwnWay_ = metOwnWay_ || onWay_.contains(node);
      return false;
    }
    onWay_.insert(node);
    return true;
  }

  static constexpr std::size_t kStepsPerPoll = 256;

  const AstNode* start_;
  SelectedMembers& members_;
  const std::unordered_set<const AstNode*>* cleared_;
  const ParsingNotificationManager& progress_;
  std::size_t steps_ = 0;
  std::unordered_set<const AstNode*> walked_;
  std::unordered_set<const AstNode*> onWay_;
  std::vector<const TypeDirective*> path_;
  std::vector<const KeyValueTypeNode*> memberPath_;
  bool metOwnWay_ = false;
  bool cut_ = false;
};

}  // namespace

void TypeAliasCycleValidation::verify(const ScopeGraphResult& input, ParsingContext& context) const {
  scope::ScopesNavigator& scopes = *input.scope();
  const ParsingNotificationManager& progress = context.notificationManager();
  SelectedMembers members;
  std::unordered_set<const TypeDirective*> reported;
  // What a search walked without meeting its own way again leads to no cycle: the later searches
  // pass it by, so a chain of directives, or of members, is walked once.
  std::unordered_set<const AstNode*> cleared;
  const auto clear = [&](const AliasCycleSearch& search, const AstNode& start) {
    const auto* acyclic = search.acyclic();
    if (!acyclic) return;
    // A generic directive's walk from one reference depends on the arguments around it: only plain
    // directives and members are kept.
    for (const AstNode* walked : *acyclic)
      if (!core::isa<TypeReferenceNode>(walked)) cleared.insert(walked);
    cleared.insert(&start);
  };
  for (AstNode* node : scopes.astNavigator().allWithType<TypeDirective>()) {
    const auto* directive = static_cast<const TypeDirective*>(node);
    if (reported.contains(directive) || cleared.contains(directive)) continue;
    AliasCycleSearch search(*directive, members, cleared, progress);
    const AstNode* closing = search.closing(directive->typeExpression(), scopes);
    if (!closing) {
      clear(search, *directive);
      continue;
    }
    context.messageCollector().error(SelfReferencingTypeAlias::make(directive->variable()->name()),
                                     closing->location());
    // The other directives of the cycle stand for the same loop: one report.
    reported.insert(directive);
    reported.insert(search.path().begin(), search.path().end());
  }
  // A member of an object type of the unit whose value stands for the member itself (`type C = {x:
  // C.x}`), found from the selections that name one. A way through a directive is the directive's
  // own cycle, reported above.
  // Taken in the order of the source, as the directives are.
  AstNodes selections = scopes.astNavigator().allWithType<TypeSelectorNode>();
  std::stable_sort(selections.begin(), selections.end(), [](const AstNode* a, const AstNode* b) {
    return a->location()->startIndex() < b->location()->startIndex();
  });
  std::unordered_set<const KeyValueTypeNode*> searched;
  for (AstNode* node : selections) {
    const DeclaredMember member = members.of(*static_cast<const TypeSelectorNode*>(node), scopes);
    if (!member.pair || !member.directive || &member.navigator->rootScope() != &scopes.rootScope()) continue;
    if (cleared.contains(member.pair) || !searched.insert(member.pair).second) continue;
    AliasCycleSearch search(*member.pair, members, cleared, progress);
    const AstNode* closing = search.closing(member.pair->value(), *member.navigator);
    if (!closing) {
      clear(search, *member.pair);
      continue;
    }
    const auto& path = search.path();
    if (std::any_of(path.begin(), path.end(), [&](const TypeDirective* passed) { return reported.contains(passed); }))
      continue;
    context.messageCollector().error(SelfReferencingTypeAlias::make(member.directive->variable()->name()),
                                     closing->location());
    searched.insert(search.memberPath().begin(), search.memberPath().end());
    reported.insert(path.begin(), path.end());
  }
}

void TypeParameterCheckerPhase::run(const ScopeGraphResult& input, ParsingContext& context) const {
  scope::ScopesNavigator& scopes = *input.scope();
  const AstNodes references = scopes.astNavigator().allWithType<TypeReferenceNode>();
  TypeParameterCompletion completion(context, input.arena());
  for (AstNode* node : references) {
    auto* reference = static_cast<TypeReferenceNode*>(node);
    if (scope::VariableScope* scope = scopes.scopeOf(reference->variable()))
      completion.complete(*reference, *scope, context.nameIdentifier());
  }
  if (completion.changed()) scopes.invalidate();
}

}  // namespace corvane::parser
