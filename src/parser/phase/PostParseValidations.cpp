/*
 * Checks single nodes of a freshly parsed tree and puts the findings into the context's message
 * collector. For a given rule, mayVerify tells from the node's type whether the rule concerns it,
 * and verify casts again and does nothing for other nodes, so it doesn't rely on having been asked
 * first. The duplicate checks share one grouping helper, which keeps source order so that messages
 * come out in a stable order. The rules keep no state between calls; lists and maps are local to
 * one node's check.
 */
#include "parser/phase/PostParseValidations.h"

#include <functional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "core/Casting.h"
#include "core/Utf.h"
#include "grammar/literals/TypeLiteral.h"
#include "parser/ErrorAstNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/VersionRules.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"
#include "platform/regex/Regex.h"

namespace corvane::parser {

namespace {

// The directive list of a header or a module; null for any other node.
const DirectiveNodes* headerOrModuleDirectives(AstNode& node) {
  // The pointer leads into the node's own list, so it is good only as long as the node is.
  if (auto* header = exactly<HeaderNode>(node)) return &header->directives();
  if (auto* module = exactly<ModuleNode>(node)) return &module->elements();
  return nullptr;
}

// Must name the same node types as headerOrModuleDirectives. A type added only there would still
// get false from the mayVerify methods that rely on this test.
bool isHeaderOrModule(const AstNode& node) {
  return exactly<HeaderNode>(node) != nullptr || exactly<ModuleNode>(node) != nullptr;
}

// Items grouped by a name, groups and members in order of first appearance.
template <class T>
std::vector<std::pair<std::string, std::vector<T*>>> groupedByName(std::span<T* const> items,
                                                                   const std::function<std::string(T*)>& nameOf) {
  // Names a, b, a give two groups: a with the first and third item, then b with the second. The
  // map only finds a group; iterating it instead would lose the order.
  std::vector<std::pair<std::string, std::vector<T*>>> groups;
  // Holds indexes rather than pointers, because groups may move its elements when it grows.
  std::unordered_map<std::string, std::size_t> groupOf;
  for (T* item : items) {
    std::string name = nameOf(item);
    // groups.size() is the index the new group will have once it is pushed below. For a name
    // already known, try_emplace ignores it and returns the existing entry.
    const auto [place, added] = groupOf.try_emplace(name, groups.size());
    if (added) {
      // The map has its own copy of the name as key, so the string can be moved into the group
      // here.
      groups.push_back({std::move(name), {item}});
    } else {
      groups[place->second].second.push_back(item);
    }
  }
  return groups;
}

// The name a variable-like declaration declares, or null for other directives.
const NameIdentifier* variableLikeName(const DirectiveNode* directive) {
  // Functions are left out on purpose of the grouping: checkUniqueNames compares them with these
  // names separately, and two functions of one name raise nothing there. A directive type added
  // here joins both the duplicate and the clash check.
  if (auto* d = core::dynCast<const VarDirective>(directive)) return d->variable();
  if (auto* d = core::dynCast<const NamespaceDirective>(directive)) return d->prefix();
  if (auto* d = core::dynCast<const TypeDirective>(directive)) return d->variable();
  if (auto* d = core::dynCast<const InputDirective>(directive)) return d->variable();
  return nullptr;
}

void reportDuplicatedUsingNames(const UsingNode& usingNode, MessageCollector& collector) {
  const auto groups = groupedByName<UsingVariableAssignment>(
      usingNode.assignments()->assignmentSeq(), [](UsingVariableAssignment* a) { return a->name()->name(); });
  for (const auto& [name, members] : groups) {
    // A group of one is a unique name. From two on, each member is reported, the first included,
    // so every place involved is marked.
    if (members.size() < 2) continue;
    for (UsingVariableAssignment* a : members) collector.error(DuplicatedVariableMessage::make(name), a->location());
  }
}

void checkUniqueNames(const DirectiveNodes& directives, MessageCollector& collector) {
  // Only directives with a variable-like name get in, which is why the naming function below can
  // dereference variableLikeName without a null test.
  std::vector<DirectiveNode*> declarations;
  for (DirectiveNode* d : directives)
    if (variableLikeName(d)) declarations.push_back(d);
  const auto groups =
      groupedByName<DirectiveNode>(declarations, [](DirectiveNode* d) { return variableLikeName(d)->name(); });
  for (const auto& [name, members] : groups) {
    if (members.size() < 2) continue;
    for (DirectiveNode* d : members) collector.error(DuplicatedVariableMessage::make(name), d->location());
  }
  // The keys are views of the strings held in groups, so groups must outlive this map and stay
  // unchanged while it is used.
  std::unordered_map<std::string_view, const DirectiveNode*> firstOfName;
  for (const auto& [name, members] : groups) firstOfName.emplace(name, members.front());
  for (DirectiveNode* d : directives) {
    auto* function = core::dynCast<FunctionDirectiveNode>(d);
    if (!function) continue;
    const std::string& name = function->variable()->name();
    const auto it = firstOfName.find(name);
    // No variable-like declaration has this name, so the function keeps it.
    if (it == firstOfName.end()) continue;
    // A clash is reported at both ends: at the function and at the first declaration of the name.
    // With one var x and two functions x, that makes four calls, two of them at the var.
    collector.error(FunctionNameClashedWithVariableMessage::make(name), function->location());
    collector.error(FunctionNameClashedWithVariableMessage::make(name), it->second->location());
  }
}

// The word passed as what goes straight into the sentence, as in "as a variable name". The callers
// place the message; it is filed under the type phase category although the check runs on the
// parsed tree.
MessageRef reservedNameMessage(std::string_view what, const std::string& name) {
  return DefaultMessage::make(std::string(MessageKind::INVALID_TYPE_DECLARATION_MESSAGE_KIND),
                              "Cannot use `" + name + "` as a " + std::string(what) + " name. It is a system reserved type.",
                              TypePhaseCategory::instance());
}

void checkSystemTypeNames(const DirectiveNodes& directives, MessageCollector& collector) {
  for (DirectiveNode* directive : directives) {
    if (auto* var = core::dynCast<VarDirective>(directive)) {
      if (grammar::TypeLiteral::isSystemType(var->variable()->name()))
        collector.error(reservedNameMessage("variable", var->variable()->name()), var->location());
    } else if (auto* fun = core::dynCast<FunctionDirectiveNode>(directive)) {
      if (grammar::TypeLiteral::isSystemType(fun->variable()->name()))
        collector.error(reservedNameMessage("function", fun->variable()->name()), fun->location());
    } else if (auto* type = core::dynCast<TypeDirective>(directive)) {
      const std::string& name = type->variable()->name();
      // A native body and a reserved name must come together. Reserved without native is an
      // attempt to redefine a system type, native without reserved names a type the system doesn't
      // have; both or neither is fine.
      const bool native = core::dynCast<NativeTypeNode>(type->typeExpression()) != nullptr;
      const bool reserved = grammar::TypeLiteral::isSystemType(name);
      if (reserved && !native) {
        collector.error(reservedNameMessage("type", name), type->location());
      } else if (native && !reserved) {
        collector.error(DefaultMessage::make(std::string(MessageKind::INVALID_TYPE_DECLARATION_MESSAGE_KIND),
                                             "Native type `" + name + "` doesn't exist.", TypePhaseCategory::instance()),
                        type->location());
      }
    } else if (auto* ns = core::dynCast<NamespaceDirective>(directive)) {
      if (grammar::TypeLiteral::isSystemType(ns->prefix()->name()))
        collector.error(reservedNameMessage("namespace", ns->prefix()->name()), ns->location());
    }
  }
}

}  // namespace

bool ErrorsNodeValidation::mayVerify(const AstNode& node) const { return core::isa<ErrorAstNode>(&node); }

void ErrorsNodeValidation::verify(AstNode& node, ParsingContext& context) const {
  if (auto* error = core::dynCast<ErrorAstNode>(&node)) context.messageCollector().error(error->message(), node.location());
}

bool LiteralValidation::mayVerify(const AstNode& node) const { return exactly<RegexNode>(node) != nullptr; }

void LiteralValidation::verify(AstNode& node, ParsingContext& context) const {
  if (auto* regex = exactly<RegexNode>(node)) validateRegex(std::string(regex->literalValue()), node.location(), context.messageCollector());
}

void LiteralValidation::validateRegex(const std::string& regex, const CorvLocationRef& location,
                                      MessageCollector& collector) {
  // Holds a copy of the text, since the pointer from what() isn't valid once the exception is gone
  // and the message is made after the handler.
  std::string failure;
  try {
    // The compiled expression is dropped; only whether this throws matters. The conversion to
    // UTF-16 is inside the try too, so a std::exception from it is reported as an invalid regex as
    // well.
    platform::Regex::compile(core::toUtf16(regex));
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  collector.error(DefaultMessage::make(std::string(MessageKind::INVALID_REGEX_MESSAGE_KIND), "Invalid Regex: " + failure,
                                       CanonicalPhaseCategory::instance()),
                  location);
}

bool NamespaceValidator::mayVerify(const AstNode& node) const { return exactly<HeaderNode>(node) != nullptr; }

void NamespaceValidator::verify(AstNode& node, ParsingContext& context) const {
  auto* header = exactly<HeaderNode>(node);
  if (!header) return;
  std::vector<NamespaceDirective*> namespaces;
  for (DirectiveNode* d : header->directives())
    if (auto* ns = core::dynCast<NamespaceDirective>(d)) namespaces.push_back(ns);
  // Prefixes compare as identifiers: text and loader.
  const auto groups = groupedByName<NamespaceDirective>(
      namespaces, [](NamespaceDirective* ns) { return ns->prefix()->fullQualifiedName(); });
  // The key serves the grouping only; the message shows the prefix's plain name. checkUniqueNames,
  // by contrast, groups header prefixes by that plain name together with variables, types and
  // inputs.
  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    for (NamespaceDirective* ns : members)
      context.messageCollector().error(DuplicatedNamespaceMessage::make(ns->prefix()->name()), ns->location());
  }
}

const std::vector<std::string>& DoBlockDirectivesValidation::allowedDirectives() {
  // Allocated once and never freed, so the returned reference stays good even while static objects
  // are being destroyed. The list only feeds the message text.
  static const auto* allowed = new std::vector<std::string>{"var", "fun", "ns", "type", "import"};
  return *allowed;
}

bool DoBlockDirectivesValidation::mayVerify(const AstNode& node) const { return exactly<DoBlockNode>(node) != nullptr; }

void DoBlockDirectivesValidation::verify(AstNode& node, ParsingContext& context) const {
  auto* block = exactly<DoBlockNode>(node);
  if (!block) return;
  for (DirectiveNode* d : block->header()->directives()) {
    // This chain of casts is what decides, not allowedDirectives(). Change the two together, or
    // the message will list something other than what is accepted.
    if (core::dynCast<VarDirective>(d) || core::dynCast<FunctionDirectiveNode>(d) ||
        core::dynCast<NamespaceDirective>(d) || core::dynCast<TypeDirective>(d) || core::dynCast<ImportDirective>(d)) {
      continue;
    }
    context.messageCollector().error(InvalidDirectiveInDoBlock::make(allowedDirectives(), std::string(d->name())),
                                     d->location());
  }
}

bool FunctionDefaultValueLocationValidation::mayVerify(const AstNode& node) const { return exactly<FunctionNode>(node) != nullptr; }

void FunctionDefaultValueLocationValidation::verify(AstNode& node, ParsingContext& context) const {
  auto* function = exactly<FunctionNode>(node);
  if (!function) return;
  const auto& params = function->params()->paramList();
  if (params.empty()) return;
  auto hasDefault = [](const FunctionParameter* p) { return p->defaultValue() != nullptr; };
  std::size_t i = 0;
  FunctionParameter* misplaced = nullptr;
  // The first parameter settles which form the list must have: defaults at the head, or defaults
  // at the tail. Each branch skips the two runs that form allows and looks for the first parameter
  // that starts a third.
  if (hasDefault(params[0])) {
    while (i < params.size() && hasDefault(params[i])) ++i;
    // For (a = 1, b, c = 2) the run ends at index 1, this steps to 2, and c is found misplaced. If
    // all parameters have defaults, i ends one past the size, and the loop's bound test still
    // stops it.
    ++i;  // the first parameter without a default
    for (; i < params.size() && !misplaced; ++i)
      if (hasDefault(params[i])) misplaced = params[i];
  } else {
    while (i < params.size() && !hasDefault(params[i])) ++i;
    // No parameter has a default, so there is nothing to place.
    if (i == params.size()) return;
    // Starts after the first default. For (a, b = 1, c) that default is at index 1, and c at index
    // 2 is misplaced because it has none; (a, b = 1, c = 2) passes.
    for (++i; i < params.size() && !misplaced; ++i)
      if (!hasDefault(params[i])) misplaced = params[i];
  }
  // Only the first misplaced parameter is reported, however many follow it.
  if (misplaced) context.messageCollector().error(FunctionInvalidDefaultValueMessage::make(), misplaced->location());
}

bool PatternMatcherWithMoreThanOneDefaultValidation::mayVerify(const AstNode& node) const { return exactly<PatternMatcherNode>(node) != nullptr; }

void PatternMatcherWithMoreThanOneDefaultValidation::verify(AstNode& node, ParsingContext& context) const {
  auto* matcher = exactly<PatternMatcherNode>(node);
  if (!matcher) return;
  std::vector<PatternExpressionNode*> defaults;
  for (PatternExpressionNode* p : matcher->patterns()->patterns())
    if (core::dynCast<DefaultPatternNode>(p)) defaults.push_back(p);
  // One default or none is fine. Otherwise each of them is reported, since the check can't tell
  // which was meant to stay.
  if (defaults.size() < 2) return;
  for (PatternExpressionNode* p : defaults) context.messageCollector().error(OnlyOneDefaultPattern::make(), p->location());
}

bool SyntaxDirectiveValidation::mayVerify(const AstNode& node) const { return isHeaderOrModule(node); }

void SyntaxDirectiveValidation::verify(AstNode& node, ParsingContext& context) const {
  const DirectiveNodes* directives = headerOrModuleDirectives(node);
  if (!directives) return;
  std::vector<VersionDirective*> versions;
  for (DirectiveNode* d : *directives)
    if (auto* v = core::dynCast<VersionDirective>(d)) versions.push_back(v);
  if (versions.empty()) return;
  // The first version directive in list order sets the severity for all findings of this list,
  // even when that directive is itself misplaced or a later one gives another version.
  const bool asError = syntaxDirectiveFindingsAreErrors(versions[0]->major()->v(), versions[0]->minor()->v());
  auto report = [&](MessageRef message, const AstNode& at) {
    if (asError) {
      context.messageCollector().error(std::move(message), at.location());
    } else {
      context.messageCollector().warning(std::move(message), at.location());
    }
  };
  // Starts at 1 because the first directive counts as the valid one: three version directives give
  // two findings, at the second and the third.
  for (std::size_t i = 1; i < versions.size(); ++i) report(DuplicatedSyntaxDirective::make(), *versions[i]);
  // Compares node identity, not content. front() is allowed here because a version directive was
  // found, so the list isn't empty.
  if (directives->front() != versions[0]) report(InvalidSyntaxDirectivePlacement::make(), *versions[0]);
}

bool ValidModuleDirectivesValidation::mayVerify(const AstNode& node) const { return exactly<ModuleNode>(node) != nullptr; }

void ValidModuleDirectivesValidation::verify(AstNode& node, ParsingContext& context) const {
  auto* module = exactly<ModuleNode>(node);
  if (!module) return;
  // Goes through the whole list, so a module with two output directives gets two errors. The two
  // kinds of directive have separate message kinds.
  for (DirectiveNode* d : module->elements()) {
    if (core::dynCast<OutputDirective>(d)) {
      context.messageCollector().error(
          DefaultMessage::make(std::string(MessageKind::INVALID_OUTPUT_DIRECTIVE_IN_MODULE_MESSAGE_KIND),
                               "Output is not supported in a Module", CanonicalPhaseCategory::instance()),
          d->location());
    } else if (core::dynCast<InputDirective>(d)) {
      context.messageCollector().error(
          DefaultMessage::make(std::string(MessageKind::INVALID_INPUT_DIRECTIVE_IN_MODULE_MESSAGE_KIND),
                               "Input is not supported in a Module", CanonicalPhaseCategory::instance()),
          d->location());
    }
  }
}

bool UniqueNameVariablesDeclarationValidation::mayVerify(const AstNode& node) const { return isHeaderOrModule(node) || exactly<UsingNode>(node) != nullptr; }

void UniqueNameVariablesDeclarationValidation::verify(AstNode& node, ParsingContext& context) const {
  // Null means the node is neither header nor module, which leaves the using block. That one holds
  // assignments instead of directives, so there are no functions to check for clashes.
  if (const DirectiveNodes* directives = headerOrModuleDirectives(node)) {
    checkUniqueNames(*directives, context.messageCollector());
  } else if (auto* usingNode = exactly<UsingNode>(node)) {
    reportDuplicatedUsingNames(*usingNode, context.messageCollector());
  }
}

bool UniqueNameFunctionParametersValidation::mayVerify(const AstNode& node) const { return exactly<FunctionNode>(node) != nullptr; }

void UniqueNameFunctionParametersValidation::verify(AstNode& node, ParsingContext& context) const {
  auto* function = exactly<FunctionNode>(node);
  if (!function) return;
  // Most lists are short and have no two names alike: compared pairwise, they need no groups.
  const auto& parameters = function->params()->paramList();
  // Up to 8 parameters need at most 28 comparisons and no map. Longer lists go straight to the
  // grouping, which reports nothing when the names are all different, so the limit affects cost
  // but not findings.
  if (parameters.size() <= 8) {
    bool repeated = false;
    // Both loops also test repeated, so the search ends at the first equal pair. It only answers
    // whether there is one; which parameters to report is left to the grouping.
    for (std::size_t i = 0; i < parameters.size() && !repeated; ++i)
      for (std::size_t j = i + 1; j < parameters.size() && !repeated; ++j)
        repeated = parameters[i]->variable()->name() == parameters[j]->variable()->name();
    if (!repeated) return;
  }
  const auto groups = groupedByName<FunctionParameter>(function->params()->paramList(),
                                                       [](FunctionParameter* p) { return p->variable()->name(); });
  // For (a, b, a) the group a has two members, and both the first and the third parameter are
  // reported.
  for (const auto& [name, members] : groups) {
    if (members.size() < 2) continue;
    for (FunctionParameter* p : members) context.messageCollector().error(DuplicatedParameterMessage::make(name), p->location());
  }
}

bool TypeDeclValidation::mayVerify(const AstNode& node) const { return isHeaderOrModule(node) || exactly<UsingNode>(node) != nullptr; }

void TypeDeclValidation::verify(AstNode& node, ParsingContext& context) const {
  if (const DirectiveNodes* directives = headerOrModuleDirectives(node)) {
    checkSystemTypeNames(*directives, context.messageCollector());
  } else if (auto* usingNode = exactly<UsingNode>(node)) {
    // Names assigned in a using block count as variables here, so they get the same wording as a
    // var directive; the message is placed at the assignment, not at the whole block.
    for (UsingVariableAssignment* a : usingNode->assignments()->assignmentSeq()) {
      if (grammar::TypeLiteral::isSystemType(a->name()->name()))
        context.messageCollector().error(reservedNameMessage("variable", a->name()->name()), a->location());
    }
  }
}

}  // namespace corvane::parser
