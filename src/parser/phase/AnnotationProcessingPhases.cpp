/*
 * Walks the annotations of a tree and hands each one, with its parent node, to the processor its
 * name selects. The run methods share a pattern: leave early when the context has no processor for
 * the phase, list the AnnotationNodes, look the name up in the context, then let dispatch build
 * the views the processor gets. The parsing phase looks up the identifier as written; the others
 * first resolve it to a full name. The scope phase also checks an annotation against the targets
 * of its declaration before its processor may run. processesAny tells ahead of the type stage
 * whether that stage's phase would have work.
 */
#include "parser/phase/AnnotationProcessingPhases.h"

#include <algorithm>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

namespace {

template <class K>
bool isA(const AstNode& node) {
  return core::dynCast<const K>(&node) != nullptr;
}

// Both nodes are wrapped with the same navigators and type graph, so a processor finds them in
// either view. `scopes` is null in the parsing phase and `typeGraph` in all but the type phase.
// The annotation context is a temporary that lives for the call only, so a processor must not keep
// a pointer to it.
void dispatch(const CVAnnotationProcessor& processor, AstNode* annotated, AnnotationNode* annotation,
              scope::AstNavigator& navigator, scope::ScopesNavigator* scopes, ParsingContext& context,
              core::Arena& arena, const ts::TypeGraph* typeGraph = nullptr) {
  // An annotation without a parent has nothing to apply to, so its processor is not called.
  if (!annotated) return;
  processor.run(CVAstNode{annotated, &navigator, typeGraph, scopes},
                CVAstNode{annotation, &navigator, typeGraph, scopes}, CVAnnotationContext(context, arena));
}

// Whether the tree may hold an annotation: every one written starts with "@", and no phase of the
// parsing and canonical stages adds one before the canonical stage's processing, so a tree parsed
// from a text without "@" holds none. A tree without its text (a decoded module) may.
bool mayHoldAnnotations(const ParsingResult& input) {
  const Ref<const SafeStringBasedParserInput>& text = input.input().input;
  // An "@" inside a string or a comment answers true as well. That costs a walk that finds
  // nothing, whereas a wrong false would silently drop annotations.
  return !text || text->content().find('@') != std::string::npos;
}

}  // namespace

// There is no scope graph at this stage, so the lookup takes the identifier as it stands in the
// source: an annotation used through an import's alias does not find the processor registered
// under its full name.
void ParsingAnnotationProcessorPhase::run(const ParsingResult& input, ParsingContext& context) const {
  if (!context.hasParsingPhaseAnnotationProcessors() || !mayHoldAnnotations(input)) return;
  const std::vector<AnnotationNode*> annotations = AstNodeHelper::collectChildrenWith<AnnotationNode>(input.astNode());
  if (annotations.empty()) return;
  scope::AstNavigator navigator(input.astNode());
  // The list was complete before the first processor ran, so an annotation that a processor adds
  // to the tree is not visited by this loop.
  for (AnnotationNode* annotation : annotations) {
    if (AnnotationProcessorRef processor = context.parsingPhaseAnnotationProcessorFor(annotation->name()->identifier()))
      dispatch(*processor, navigator.parentOf(annotation), annotation, navigator, nullptr, context, input.arena());
  }
}

// Unlike in the parsing phase, the key is the full name of the declaration the annotation resolves
// to, so an alias and a qualified name for one declaration select the same processor.
void CanonicalAnnotationProcessingPhase::run(const ParsingResultWithDummyScopeNavigator& input,
                                             ParsingContext& context) const {
  if (!context.hasCanonicalPhaseAnnotationProcessors() || !mayHoldAnnotations(input)) return;
  const std::vector<AnnotationNode*> annotations = AstNodeHelper::collectChildrenWith<AnnotationNode>(input.astNode());
  if (annotations.empty()) return;
  // Asked for only once an annotation is known to exist, since the scopes of this stage are built
  // lazily. The local shared pointer keeps them alive while processors work with the plain pointer
  // from get().
  std::shared_ptr<scope::ScopesNavigator> scopes = input.scopesNavigator();
  scope::AstNavigator navigator(input.astNode());
  for (AnnotationNode* annotation : annotations) {
    std::optional<scope::Reference> reference = scopes->resolveVariable(*annotation->name());
    // A name that does not resolve is passed over here without a message.
    if (!reference) continue;
    if (AnnotationProcessorRef processor = context.canonicalPhaseAnnotationProcessorFor(reference->fqnReferenceName()))
      dispatch(*processor, navigator.parentOf(annotation), annotation, navigator, scopes.get(), context, input.arena());
  }
}

// Needs both the scope graph and the type graph; when either is absent the phase does nothing.
void TypeAnnotationProcessingPhase::run(const TypeCheckingResult& input, ParsingContext& context) const {
  if (!context.hasTypePhaseAnnotationProcessors() || !input.scope() || !input.typeGraph()) return;
  // The scope graph's index lists every annotation the tree has had since (no later phase adds
  // one): without any there is nothing to walk for.
  if (input.scope()->astNavigator().allWithType<AnnotationNode>().empty()) return;
  // The nodes come from a walk of the checked tree, and the navigator below is built on that same
  // tree, so each parent handed to a processor belongs to it. The scope graph's index above serves
  // only as a test for emptiness.
  const std::vector<AnnotationNode*> annotations = AstNodeHelper::collectChildrenWith<AnnotationNode>(input.astNode());
  if (annotations.empty()) return;
  scope::ScopesNavigator& scopes = *input.scope();
  scope::AstNavigator navigator(input.astNode());
  for (AnnotationNode* annotation : annotations) {
    std::optional<scope::Reference> reference = scopes.resolveVariable(*annotation->name());
    if (!reference) continue;
    if (AnnotationProcessorRef processor = context.typePhaseAnnotationProcessorFor(reference->fqnReferenceName()))
      dispatch(*processor, navigator.parentOf(annotation), annotation, navigator, &scopes, context, input.arena(),
               input.typeGraph().get());
  }
}

// Works from cheap to costly: registered names, then the name lists of a decoded module, then a
// walk of the tree, and name resolution only for the annotations left. It stops at the first match
// and runs no processor.
bool TypeAnnotationProcessingPhase::processesAny(const ScopeGraphResult& input, const ParsingContext& context) {
  if (!context.hasTypePhaseAnnotationProcessors() || !input.scope()) return false;
  // A name reaches a declaration by the declaration's own name (alone or after a module's name)
  // or by an import's alias of it, so only an annotation whose name ends in a processed one's
  // name or in an alias can reach one: the others are not resolved (which needs the tree's map
  // of scopes, most of the cost for a module without such annotations).
  std::vector<std::string> reachable;
  // Only the last part of each registered name goes in, because a use may be written with or
  // without its module's name.
  for (const ResourceIdentifier& key : context.typePhaseAnnotations()) reachable.push_back(key.localName().name());
  // A decoded module lists those names, so most need no walk.
  if (const auto* mark = input.astNode()->annotation<PreCompiledTypeAnnotation>(); mark && mark->names()) {
    const PreCompiledTypeAnnotation::Names& names = *mark->names();
    const auto among = [](const std::vector<std::string>& list, const std::string& name) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    // False is final here: no annotation in the list ends in a processed name or an alias. An
    // empty list gives false too. A hit only means that the walk below has to decide, as does a
    // mark without name lists.
    if (std::none_of(names.annotations.begin(), names.annotations.end(), [&](const std::string& name) {
          return among(reachable, name) || among(names.aliases, name);
        }))
      return false;
  }
  // The predicate does two jobs in one walk: it selects the annotations and, on the side, adds
  // each import alias to `reachable`. The comparison therefore has to wait for the end of the
  // walk, when the aliases are complete.
  const AstNodes annotations = AstNodeHelper::collectChildren(input.astNode(), [&](AstNode* node) {
    if (auto* element = core::dynCast<ImportedElement>(node); element && element->alias())
      reachable.push_back(element->alias()->name());
    return core::dynCast<AnnotationNode>(node) != nullptr;
  });
  const scope::ScopesNavigator& scopes = *input.scope();
  for (AstNode* node : annotations) {
    auto* annotation = static_cast<AnnotationNode*>(node);
    std::string_view written = annotation->name()->name();
    // Leaves the part after the last separator: in "core::Since" it is found at 4, so 6 characters
    // go and "Since" remains. A name without a separator is compared whole.
    if (const std::size_t separator = written.rfind("::"); separator != std::string_view::npos)
      written.remove_prefix(separator + 2);
    if (std::find(reachable.begin(), reachable.end(), written) == reachable.end()) continue;
    std::optional<scope::Reference> reference = scopes.resolveVariable(*annotation->name());
    // The comparison by last part only narrows the candidates. Two modules can declare the same
    // local name, so the resolved full name has the last word.
    if (reference && context.typePhaseAnnotationProcessorFor(reference->fqnReferenceName())) return true;
  }
  return false;
}

// Target names are compared exactly, case included, and an unknown one admits nothing. A new
// target needs a line here, or each annotation that lists it alone is rejected.
bool ScopeAnnotationProcessingPhase::matchesTarget(std::string_view target, const AstNode& node) {
  if (target == "Parameter") return isA<FunctionParameter>(node);
  if (target == "Function") return isA<FunctionDirectiveNode>(node);
  if (target == "Variable") return isA<VarDirective>(node) || isA<InputDirective>(node);
  if (target == "Type") return isA<TypeDirective>(node);
  if (target == "Namespace") return isA<NamespaceDirective>(node);
  if (target == "Version") return isA<VersionDirective>(node);
  if (target == "Import") return isA<ImportDirective>(node);
  if (target == "KeyType") return isA<KeyTypeNode>(node);
  if (target == "AttributeType") return isA<NameTypeNode>(node);
  if (target == "TypeExpression") return isA<CorvTypeNode>(node);
  if (target == "Annotation") return isA<AnnotationDirectiveNode>(node);
  if (target == "Key") return isA<NameNode>(node);
  // Decided by exclusion: whatever is not a directive counts as an expression.
  if (target == "Expression") return !isA<DirectiveNode>(node);
  return false;
}

// Target checks happen here for annotations without a processor too, but only when the context has
// at least one scope-phase processor, since the first line ends the phase otherwise.
void ScopeAnnotationProcessingPhase::run(const ScopeGraphResult& input, ParsingContext& context) const {
  if (!context.hasScopePhaseAnnotationProcessors()) return;
  scope::ScopesNavigator& scopes = *input.scope();
  scope::AstNavigator& navigator = scopes.astNavigator();
  for (AstNode* node : navigator.allWithType<AnnotationNode>()) {
    auto* annotation = static_cast<AnnotationNode*>(node);
    std::optional<scope::Reference> reference = scopes.resolveVariable(*annotation->name());
    if (!reference || !reference->scope()) continue;
    AstNode* annotated = navigator.parentOf(annotation);
    const ResourceIdentifier fqn = reference->fqnReferenceName();
    // The declaration may stand in another module, so its directive is looked up with the
    // navigator of the scope graph the reference points into, not with that of the annotated tree.
    auto* declaration =
        reference->scope()->astNavigator().parentWithType<AnnotationDirectiveNode>(reference->referencedNode());
    if (!declaration) continue;
    AnnotationNode* target = nullptr;
    // The annotations on the declaration are resolved in the declaring module's scopes, where its
    // own imports and aliases apply. The first one that resolves to the target annotation is used.
    for (AnnotationNode* candidate : declaration->codeAnnotations()) {
      std::optional<scope::Reference> resolved = reference->scope()->resolveVariable(*candidate->name());
      if (resolved && resolved->fqnReferenceName() == NameIdentifier::ANNOTATION_TARGET_ANNOTATION()) {
        target = candidate;
        break;
      }
    }
    // A declaration without a target annotation sets no limit, and its uses go straight to the
    // processor lookup.
    if (target) {
      // A `targets` argument that yields no list counts as an empty one, which admits no node.
      // With targets Function and Variable, a `var` directive fails the first and passes the
      // second, so it is admitted; a namespace directive fails both and gets the error.
      const std::vector<std::string> targets = AnnotationNodeHelper::argStringSeq("targets", *target).value_or(
          std::vector<std::string>{});
      const bool admitted = annotated && std::any_of(targets.begin(), targets.end(), [&](const std::string& t) {
                              return matchesTarget(t, *annotated);
                            });
      if (!admitted) {
        context.messageCollector().error(InvalidAnnotationTarget::make(targets), annotation->location());
        // A rejected use never reaches its processor, so it leaves no mark on the node.
        continue;
      }
    }
    if (AnnotationProcessorRef processor = context.scopePhaseAnnotationProcessorFor(fqn))
      dispatch(*processor, annotated, annotation, navigator, &scopes, context, input.arena());
  }
}

}  // namespace corvane::parser
