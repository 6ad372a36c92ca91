/*
 * Walks the syntax nodes of a resolved unit and reports visibility faults to the context's message
 * collector. The overload phase compares scope kinds within each function group. The access phase
 * sends each name it finds in variable references, annotations, type references, namespace
 * prefixes and imports through one AccessCheck, which resolves the name, tests the modifier of the
 * declaration and then acts on the annotations that mark it. That single object lives for the
 * whole pass, so what it learns about a declaration serves every later use.
 */
#include "visibility/VisibilityCheckPhases.h"

#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/Casting.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/AccessRules.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::visibility {

using parser::AnnotationNode;
using parser::AstNode;
using parser::NameIdentifier;
using parser::ParsingContext;
using parser::ResourceIdentifier;

namespace {

// A scope that is neither private nor internal reads as public.
const char* visibilityLabel(const parser::ScopeNode* scope) {
  if (core::dynCast<const parser::PrivateScopeNode>(scope)) return "private";
  if (core::dynCast<const parser::InternalScopeNode>(scope)) return "internal";
  return "public";
}

// The source annotations that speak for a declaration: its own, and for an overload group those
// of each overload.
std::vector<AnnotationNode*> declarationAnnotations(AstNode& declaration) {
  // A fresh vector, since the annotations of a group come from several nodes; the pointers still
  // belong to the syntax tree.
  std::vector<AnnotationNode*> all;
  if (const parser::AnnotationNodes* own = parser::codeAnnotationsOf(&declaration)) all = *own;
  if (auto* function = core::dynCast<parser::FunctionDirectiveNode>(&declaration)) {
    if (auto* group = core::dynCast<parser::OverloadedFunctionNode>(function->literal())) {
      for (parser::FunctionDirectiveNode* overload : group->functionDirectives())
        all.insert(all.end(), overload->codeAnnotations().begin(), overload->codeAnnotations().end());
    }
  }
  return all;
}

// Judges one use of a name at a time on behalf of the module being compiled, the caller. It holds
// references to the navigator and the context, so both must outlive it. Its caches are mutable and
// unguarded, so one object must stay on one thread.
class AccessCheck {
 public:
  AccessCheck(const scope::ScopesNavigator& scopes, ParsingContext& context)
      : scopes_(scopes), context_(context), caller_(context.nameIdentifier()) {}

  // The name is what gets resolved and quoted in messages; the node only supplies the location to
  // report. The modifier test and the annotation test are independent: a use that breaks the
  // modifier still goes on to the annotations, so one use can produce several messages.
  void checkAccess(const NameIdentifier& name, const AstNode& node) const {
    const scope::Reference* reference = scopes_.resolveVariableInPlace(name, scratch_);
    // A name that resolves to nothing, or to something without a source module, has no owner to
    // compare the caller with, so nothing is reported.
    if (!reference || !reference->moduleSource()) return;
    const ResourceIdentifier& module = *reference->moduleSource();
    parser::MessageCollector& collector = context_.messageCollector();
    // Private visibility is decided from the caller's name alone, while internal visibility also
    // needs the component the caller belongs to. Any other visibility passes both branches.
    if (reference->visibility() == scope::Visibility::Private) {
      if (!reference->isVisible(caller_))
        collector.error(parser::PrivateAccessViolation::make(name.identifier(), caller_.name(), module.name()),
                        node.location());
    } else if (reference->visibility() == scope::Visibility::Internal) {
      if (!reference->isVisible(caller_, context_.componentForResource(caller_.name())))
        collector.error(parser::InternalAccessViolation::make(name.identifier(), caller_.name(),
                                                              reference->component().value_or("unknown")),
                        node.location());
    }
    AstNode* declaration = parser::annotatedDeclarationOf(*reference);
    // Without a declaration node there are no annotations to read; the modifier has been dealt
    // with above by then.
    if (!declaration) return;
    for (const MarkingAnnotation& marking : markingAnnotationsOf(*declaration, *reference, module)) {
      const AnnotationNode& annotation = *marking.annotation;
      switch (marking.kind) {
        case MarkingAnnotation::Kind::Internal:
          // The declaring module may use its own internal declarations whatever the permits list
          // says.
          if (caller_.name() != module.name()) checkPermits(name, annotation, node, module);
          break;
        case MarkingAnnotation::Kind::Experimental:
          // This break leaves the switch, not the loop, so a standard library caller still gets
          // the declaration's other marks checked.
          if (sdk::NameIdentifierHelper::isStandardLibraryModule(caller_)) break;
          // The warning is left out only when both hold: the caller has a loader and the name
          // refers to the internal annotation itself.
          if (!caller_.loader() || !(reference->fqnReferenceName() == NameIdentifier::INTERNAL_ANNOTATION()))
            collector.warning(parser::ExperimentalFeature::make(name.identifier()), node.location());
          break;
        case MarkingAnnotation::Kind::Deprecated: {
          const std::map<std::string, std::string> args = parser::AnnotationNodeHelper::argsAsMap(annotation);
          // Both arguments are optional: a missing since becomes an empty string, a missing
          // replacement becomes an absent value.
          auto since = args.find("since");
          auto replacement = args.find("replacement");
          collector.warning(parser::DeprecatedFeature::make(
                                reference->fqnReferenceName(), since == args.end() ? std::string() : since->second,
                                replacement == args.end() ? std::nullopt
                                                          : std::optional<std::string>(replacement->second)),
                            node.location());
          break;
        }
      }
    }
  }

 private:
  // An annotation of a declaration that the check acts on, in the declaration's order.
  struct MarkingAnnotation {
    // Kept beside the annotation so that the switch in checkAccess need not compare names again.
    enum class Kind { Internal, Experimental, Deprecated } kind;
    const AnnotationNode* annotation;
  };

  // The internal, experimental and deprecated marks among a declaration's annotations, resolved
  // in the scope that declares it. They depend on the declaration alone, so they are found once per
  // declaration and check: a script that calls `++` ten thousand times resolves the annotations of
  // its thirteen overloads once, not per call.
  const std::vector<MarkingAnnotation>& markingAnnotationsOf(AstNode& declaration, const scope::Reference& reference,
                                                             const ResourceIdentifier& module) const {
    // The entry is created before it is filled, so a declaration without marks keeps an empty list
    // and is not searched again. The returned reference stays valid while other declarations are
    // added, because an unordered_map does not move its elements when it grows.
    auto [entry, added] = markings_.try_emplace(&declaration);
    if (!added) return entry->second;
    for (AnnotationNode* annotation : declarationAnnotations(declaration)) {
      // Looked up from the scope of the declaration, not of the caller, because the annotation was
      // written there and the caller may have other imports.
      std::optional<scope::Reference> resolved = reference.scope()->resolveVariable(*annotation->name());
      if (!resolved) continue;
      // An annotation that resolves without a source module counts as belonging to the declaring
      // module.
      const ResourceIdentifier annotationModule = resolved->moduleSource().value_or(module);
      // The comparison needs the full name: an annotation called Internal in some other module
      // must not be taken for the core one.
      const ResourceIdentifier full(annotationModule.name() + std::string(ResourceIdentifier::SEPARATOR) +
                                    resolved->referencedNode()->name());
      if (full == NameIdentifier::INTERNAL_ANNOTATION()) {
        entry->second.push_back({MarkingAnnotation::Kind::Internal, annotation});
      } else if (full == NameIdentifier::EXPERIMENTAL_ANNOTATION()) {
        entry->second.push_back({MarkingAnnotation::Kind::Experimental, annotation});
      } else if (full == NameIdentifier::DEPRECATED_ANNOTATION()) {
        entry->second.push_back({MarkingAnnotation::Kind::Deprecated, annotation});
      }
    }
    return entry->second;
  }

  // Internal(permits): a module lying under a permitted name, as whole name elements, may use
  // the declaration.
  void checkPermits(const NameIdentifier& name, const AnnotationNode& annotation, const AstNode& node,
                    const ResourceIdentifier& module) const {
    std::optional<std::vector<std::string>> permits = parser::AnnotationNodeHelper::argStringSeq("permits", annotation);
    // No permits value means nothing to enforce, so the use passes silently.
    if (!permits || parser::permitsModule(caller_.name(), *permits)) return;
    // With an empty list the message names the declaring module as the one allowed, so that it
    // never shows an empty choice.
    std::vector<std::string> allowed = permits->empty() ? std::vector<std::string>{module.name()} : *permits;
    context_.messageCollector().error(parser::AccessViolation::make(name.identifier(), caller_.name(), std::move(allowed)),
                                      node.location());
  }

  const scope::ScopesNavigator& scopes_;
  ParsingContext& context_;
  const ResourceIdentifier& caller_;
  // Keyed by node address, which works as long as the syntax tree outlives the check.
  mutable std::unordered_map<const AstNode*, std::vector<MarkingAnnotation>> markings_;
  // Room for an answer made on another thread, read within its check (one for all checks).
  mutable std::optional<scope::Reference> scratch_;
};

}  // namespace

void OverloadVisibilityCheckPhase::verify(const parser::ScopeGraphResult& input, ParsingContext& context) const {
  for (AstNode* node : input.scope()->astNavigator().allWithType<parser::FunctionDirectiveNode>()) {
    auto* directive = static_cast<parser::FunctionDirectiveNode*>(node);
    auto* group = core::dynCast<parser::OverloadedFunctionNode>(directive->literal());
    // A single function or a group of one has nothing to disagree with.
    if (!group || group->functionDirectives().size() < 2) continue;
    const parser::ScopeNode* first = group->functionDirectives().front()->scope();
    for (std::size_t i = 1; i < group->functionDirectives().size(); ++i) {
      parser::FunctionDirectiveNode* overload = group->functionDirectives()[i];
      // Each overload is compared with the first and not with its neighbour, so with public,
      // private, private the second and the third are both reported, each at its own location.
      if (overload->scope()->kind() != first->kind())
        context.messageCollector().error(
            parser::MixedVisibilityOverload::make(directive->variable()->name(), visibilityLabel(first)),
            overload->location());
    }
  }
}

void AccessCheckPhase::verify(const parser::ScopeGraphResult& input, ParsingContext& context) const {
  const scope::ScopesNavigator& scopes = *input.scope();
  scope::AstNavigator& navigator = scopes.astNavigator();
  // Shared by all the loops below, so a declaration used both as a variable and as a type has its
  // annotations resolved once.
  const AccessCheck check(scopes, context);
  for (AstNode* node : navigator.allWithType<parser::VariableReferenceNode>())
    check.checkAccess(*static_cast<parser::VariableReferenceNode*>(node)->variable(), *node);
  // Applying an annotation is a use of its declaration, so annotation names obey the same rules.
  for (AstNode* node : navigator.allWithType<AnnotationNode>())
    check.checkAccess(*static_cast<AnnotationNode*>(node)->name(), *node);
  for (AstNode* node : navigator.allWithType<parser::TypeReferenceNode>())
    check.checkAccess(*static_cast<parser::TypeReferenceNode*>(node)->variable(), *node);
  for (AstNode* node : navigator.allWithType<parser::NamespaceNode>())
    check.checkAccess(*static_cast<parser::NamespaceNode*>(node)->prefix(), *node);
  for (AstNode* node : navigator.allWithType<parser::ImportDirective>()) {
    for (parser::ImportedElement* element : static_cast<parser::ImportDirective*>(node)->subElements()->elements())
      if (element->elementName()->name() != "*") check.checkAccess(*element->elementName(), *element->elementName());
  }
}

}  // namespace corvane::visibility
