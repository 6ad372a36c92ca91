/*
 * Groups the qualifying key selections on an input by key, operator and wrapper, and moves each
 * group into a header variable that its occurrences then read. The pass resolves each configured
 * name to an injected input and hands it to one shared extraction object, whose set of taken names
 * grows with each variable made, so names stay distinct across inputs. For one input the work runs
 * in a fixed order: collect the groups, decide on materialisation for all of them together, build
 * the variables and rewrite the occurrences, then insert the directives into the header.
 */
#include "parser/phase/SingleUseVariableMaterializationPass.h"

#include <set>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/LocalUses.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"

namespace corvane::parser {
namespace {

// One distinct selection of the input with its occurrences.
struct SelectorExpressionNode {
  std::string key;
  // Taken from the first occurrence. Grouping ignores it, so a quoted and an unquoted spelling of
  // the same key share one variable.
  std::optional<char16_t> quote;
  // Operators are compared by address, here and when the tag is chosen, so this must point at the
  // shared identifier object and not at a copy.
  const grammar::BinaryOpIdentifier* opId;
  std::string kind;  // "nsn", "nusn" or "en": the wrapper that decides a failed selection
  std::vector<BinaryOpNode*> nodes;
  // True as soon as one occurrence lies in a function, which is enough to mark the variables of
  // the whole input.
  bool insideFunction;
};

// The part of a variable's name that tells the selection operator; empty for the value selector.
std::string operatorTag(const grammar::BinaryOpIdentifier& op) {
  if (&op == &grammar::ValueSelectorOpId) return "";
  if (&op == &grammar::AttributeValueSelectorOpId) return "attr";
  if (&op == &grammar::MultiValueSelectorOpId) return "multi";
  if (&op == &grammar::MultiAttributeValueSelectorOpId) return "multiattr";
  if (&op == &grammar::SchemaValueSelectorOpId) return "schema";
  if (&op == &grammar::ObjectKeyValueSelectorOpId) return "objkey";
  std::string tag;
  // Keeps letters and digits so that the tag can stand inside a variable name. An operator name
  // without any gives an empty tag, and a clash that follows from it is settled by the number
  // added in uniqueName.
  for (char c : op.name())
    if (std::isalnum(static_cast<unsigned char>(c))) tag += c;
  return tag;
}

std::set<std::string> declaredNames(const HeaderNode& header) {
  std::set<std::string> names;
  for (DirectiveNode* d : header.directives()) {
    if (auto* var = core::dynCast<VarDirective>(d)) names.insert(var->variable()->name());
    if (auto* fun = core::dynCast<FunctionDirectiveNode>(d)) names.insert(fun->variable()->name());
    if (auto* in = core::dynCast<InputDirective>(d)) names.insert(in->variable()->name());
    if (auto* type = core::dynCast<TypeDirective>(d)) names.insert(type->variable()->name());
    if (auto* ns = core::dynCast<NamespaceDirective>(d)) names.insert(ns->prefix()->name());
  }
  return names;
}

class SelectionExtraction {
 public:
  SelectionExtraction(const scope::ScopesNavigator& scopes, DocumentNode& document, core::Arena& arena)
      : scopes_(scopes), navigator_(scopes.rootScope().astNavigator()), document_(document), arena_(arena),
        names_(declaredNames(*document.header())) {}

  void extract(NameIdentifier& input) {
    std::vector<SelectorExpressionNode> selections;
    const VariableReferenceNode* first = nullptr;
    for (const scope::Reference& use : localUsesOf(scopes_.rootScope(), input)) {
      auto* reference = core::dynCast<VariableReferenceNode>(navigator_.parentOf(use.referencedNode()));
      auto* selection = navigator_.parentWithTypeMaxLevel<BinaryOpNode>(use.referencedNode(), 2);
      // The input must be the left operand. Uses that fail here, such as the bare input or the
      // input as a right operand, are left as they are.
      if (!reference || !selection || selection->lhs() != reference || !qualifies(*selection)) continue;
      if (!first) first = reference;
      // The unchecked casts rely on qualifies having tested both node types just before.
      auto* key = static_cast<StringNode*>(static_cast<NameNode*>(selection->rhs())->keyName());
      AstNode* parent = navigator_.parentOf(selection);
      // A selection without a wrapper counts as "nsn", so it shares a variable with one that
      // stands in a NullSafeNode.
      std::string kind = core::dynCast<NullUnSafeNode>(parent) ? "nusn" : core::dynCast<ExistsSelectorNode>(parent) ? "en" : "nsn";
      bool inside = navigator_.parentWithType<FunctionNode>(selection) != nullptr;
      // With foo/nsn, foo/nusn and foo/nsn again in that order, the list ends with two groups: the
      // first holds two nodes, the second one.
      auto same = std::find_if(selections.begin(), selections.end(), [&](const SelectorExpressionNode& s) {
        return s.kind == kind && s.opId == &selection->opId() && s.key == key->value();
      });
      if (same == selections.end()) {
        selections.push_back({std::string(key->value()), key->quotedBy(), &selection->opId(), kind, {selection}, inside});
      } else {
        same->nodes.push_back(selection);
        same->insideFunction = same->insideFunction || inside;
      }
    }
    if (selections.empty()) return;
    // Counts groups, not occurrences: five plain reads of the same key outside functions are one
    // group and leave the variable unmarked.
    bool materialize = selections.size() >= 2;
    for (const SelectorExpressionNode& s : selections) materialize = materialize || s.insideFunction;
    DirectiveNode* after = navigator_.parentWithTypeMaxLevel<DirectiveNode>(&input, 3);
    std::vector<std::pair<VarDirective*, DirectiveNode*>> insertions;
    for (const SelectorExpressionNode& s : selections) {
      VarDirective* declared = declaration(input, s, *first, materialize);
      insertions.emplace_back(declared, after);
      for (BinaryOpNode* occurrence : s.nodes) replace(*occurrence, *declared, *first);
      // Each variable is anchored on the one before it, which gives input, first, second.
      // Anchoring all of them on the input would reverse them.
      after = declared;
    }
    // Must run in list order, because from the second pair on the anchor is itself a directive
    // inserted by the previous step.
    for (auto& [declared, anchor] : insertions) document_.header()->addDirectiveAfter(declared, anchor);
  }

 private:
  // `input.key` with a literal key written without brackets and without namespace.
  static bool qualifies(const BinaryOpNode& selection) {
    auto* name = core::dynCast<NameNode>(selection.rhs());
    return name && !name->ns() && core::dynCast<StringNode>(name->keyName()) &&
           !selection.isAnnotatedWith<BracketSelectorAnnotation>();
  }

  // Input vars, key foo and kind nsn give __vars_foo_nsn for the value selector and
  // __vars_foo_attr_nsn for the attribute selector. If the name is taken, _2, _3 and so on are
  // tried. The result is recorded at once, so the next call sees it.
  std::string uniqueName(const std::string& input, const SelectorExpressionNode& s) {
    const std::string tag = operatorTag(*s.opId);
    const std::string base = "__" + input + "_" + s.key + "_" + (tag.empty() ? "" : tag + "_") + s.kind;
    std::string name = base;
    for (int n = 2; names_.count(name); ++n) name = base + "_" + std::to_string(n);
    names_.insert(name);
    return name;
  }

  VarDirective* declaration(const NameIdentifier& input, const SelectorExpressionNode& s,
                            const VariableReferenceNode& first, bool materialize) {
    // The key, target and selection are new nodes, so rewriting the occurrences cannot alter the
    // variable's own value.
    auto* key = arena_.make<StringNode>(s.key);
    if (s.quote) key->withQuotation(arena_, *s.quote);
    auto* target = arena_.make<VariableReferenceNode>(arena_.make<NameIdentifier>(input.name()), first.codeAnnotations());
    auto* selection = arena_.make<BinaryOpNode>(*s.opId, target, arena_.make<NameNode>(key));
    // The wrapper belongs to the value because replace removes it from the occurrence together
    // with the selection.
    AstNode* value = s.kind == "nusn" ? static_cast<AstNode*>(arena_.make<NullUnSafeNode>(selection))
                     : s.kind == "en" ? static_cast<AstNode*>(arena_.make<ExistsSelectorNode>(selection))
                                      : static_cast<AstNode*>(arena_.make<NullSafeNode>(selection));
    auto* name = arena_.make<NameIdentifier>(uniqueName(input.name(), s));
    if (materialize) name->annotate(arena_.make<MaterializeVariableAnnotation>(true), arena_);
    auto* lazy = arena_.make<AnnotationNode>(arena_.make<NameIdentifier>("cv::Core::Lazy"),
                                             arena_.make<AnnotationArgumentsNode>(std::vector<AnnotationArgumentNode*>{}));
    VarDirective* declared = VarDirective::make(arena_, name, value, nullptr, {lazy});
    AstNodeHelper::markInjectedNode(declared, arena_);
    return declared;
  }

  // The wrapper of the selection (or the selection itself) becomes a reference to the variable.
  void replace(BinaryOpNode& occurrence, const VarDirective& declared, const VariableReferenceNode& first) {
    AstNode* parent = navigator_.parentOf(&occurrence);
    // Replacing only the selection would leave the wrapper around the reference and apply it a
    // second time.
    const bool wrapped = core::dynCast<NullSafeNode>(parent) || core::dynCast<NullUnSafeNode>(parent) ||
                         core::dynCast<ExistsSelectorNode>(parent);
    AstNode* replaced = wrapped ? parent : &occurrence;
    AstNode* holder = navigator_.parentOf(replaced);
    // An occurrence whose holder cannot be updated keeps reading the input directly.
    if (!core::dynCast<MutableAstNode>(holder)) return;
    auto* reference =
        arena_.make<VariableReferenceNode>(arena_.make<NameIdentifier>(declared.variable()->name()), first.codeAnnotations());
    AstNodeHelper::markInjectedNode(reference, arena_);
    holder->update(replaced, reference);
  }

  const scope::ScopesNavigator& scopes_;
  const scope::AstNavigator& navigator_;
  DocumentNode& document_;
  core::Arena& arena_;
  // Starts with the names the header declares and gains each generated one.
  std::set<std::string> names_;
};

}  // namespace

NameIdentifier* SingleUseVariableMaterializationPass::getImplicitVarDef(const DocumentNode& document,
                                                                        const std::string& name) {
  for (DirectiveNode* d : document.header()->directives()) {
    auto* input = core::dynCast<InputDirective>(d);
    // An input of the same name that the script declares itself is not marked as injected, so it
    // is passed over.
    if (input && input->variable()->name() == name && AstNodeHelper::isInjectedNode(*input)) return input->variable();
  }
  return nullptr;
}

void SingleUseVariableMaterializationPass::run(const ParsingResultWithDummyScopeNavigator& input,
                                               ParsingContext& context) const {
  const std::vector<std::string>& names = context.settings().selectionExtractionInputs();
  auto* document = core::dynCast<DocumentNode>(input.astNode());
  if (names.empty() || !document) return;
  // Held for the whole run, since the extraction keeps plain references into the navigator.
  std::shared_ptr<scope::ScopesNavigator> scopes = input.scopesNavigator();
  SelectionExtraction extraction(*scopes, *document, input.arena());
  for (const std::string& name : names)
    if (NameIdentifier* declared = getImplicitVarDef(*document, name)) extraction.extract(*declared);
}

}  // namespace corvane::parser
