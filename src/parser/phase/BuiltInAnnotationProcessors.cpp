/*
 * Supplies the built-in processors and the registry that binds them to annotation names. A phase
 * finds a processor by name and calls `run`, whose base class unwraps the views and calls
 * `process` here. Some processors attach a mark, made in the tree's arena, to the annotated node
 * or to its name or function; others only check a mark that must already be there, or an argument,
 * and report to the message collector. None keeps state between calls: what one call leaves for
 * the next, as with the overloads of a function, lives on the nodes.
 */
#include "parser/phase/BuiltInAnnotationProcessors.h"

#include <algorithm>
#include <vector>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "ts/checks/DataFormatSettingsHelper.h"

namespace corvane::parser {

// Defined here because the header only forward-declares ParsingContext and cannot call into it.
MessageCollector& CVAnnotationContext::getMessageCollector() const { return parsingContext_->messageCollector(); }

// An entry ties a name to a processor but does not say when it runs: that comes from the
// processor's getProcessingPhase. A new built-in processor takes effect through this list only
// once it has an entry here.
std::vector<std::pair<ResourceIdentifier, AnnotationProcessorRef>> DefaultAnnotationProcessorRegistry::annotations()
    const {
  return {
      {NameIdentifier::STREAM_CAPABLE(), std::make_shared<StreamValidatorAnnotationProcessor>()},
      {NameIdentifier::TAIL_REC(), std::make_shared<TailRecValidatorAnnotationProcessor>()},
      {NameIdentifier::SINCE(), std::make_shared<SinceAnnotationProcessor>()},
      {NameIdentifier::LABELS(), std::make_shared<LabelsAnnotationProcessor>()},
      {NameIdentifier::INTERNAL_ANNOTATION(), std::make_shared<InternalAnnotationProcessor>()},
      {NameIdentifier::VISIBLE_TO_ANNOTATION(), std::make_shared<VisibleToAnnotationProcessor>()},
      {NameIdentifier::METADATA_ANNOTATION(), std::make_shared<MetadataAnnotationProcessorScopePhase>()},
      {NameIdentifier::UNTRUSTED_CODE_ANNOTATION(), std::make_shared<UntrustedCodeAnnotationProcessor>()},
      {NameIdentifier::INTERCEPTOR_ANNOTATION(), std::make_shared<InterceptorValidatorAnnotationProcessor>()},
      {NameIdentifier::DATA_FORMAT_MODULE_ANNOTATION(), std::make_shared<ts::DataFormatExtensionAnnotationProcessor>()},
      {NameIdentifier::CRYPTOGRAPHIC_SINK_ANNOTATION(), std::make_shared<CryptographicAnnotationProcessor>()},
  };
}


void InternalAnnotationProcessor::process(AstNode& node, AnnotationNode&, const AnnotationPhaseContext& context) const {
  node.annotate(context.arena.make<InternalAstNodeAnnotation>());
}

// For a function the labels go to the FunctionNode behind the directive, not to the directive
// itself; other nodes carry them directly. Without a readable `labels` argument the mark is still
// attached, with an empty list.
void LabelsAnnotationProcessor::process(AstNode& node, AnnotationNode& annotation,
                                        const AnnotationPhaseContext& context) const {
  auto* labels = context.arena.make<LabelsAstNodeAnnotation>(
      AnnotationNodeHelper::argStringSeq("labels", annotation).value_or(std::vector<std::string>{}));
  auto* directive = core::dynCast<FunctionDirectiveNode>(&node);
  if (!directive) {
    node.annotate(labels);
  } else if (auto* function = core::dynCast<FunctionNode>(directive->literal())) {
    function->annotate(labels);
  } else if (auto* overloads = core::dynCast<OverloadedFunctionNode>(directive->literal())) {
    // The overloads share one mark: with three of them, annotate runs three times on the same
    // object, so a change made through one would show in all.
    for (FunctionNode* overload : overloads->functions()) overload->annotate(labels);
  } else {
    directive->annotate(labels);
  }
}

// The scope test comes first, so an annotation on a declaration that is not internal is an error
// even when it names no components.
void VisibleToAnnotationProcessor::process(AstNode& node, AnnotationNode& annotation,
                                           const AnnotationPhaseContext& context) const {
  auto* scoped = core::dynCast<ScopeBasedAstNode>(&node);
  if (!scoped || !core::dynCast<InternalScopeNode>(scoped->scope())) {
    context.messageCollector.error(VisibleToRequiresInternal::make(), annotation.location());
    return;
  }
  std::vector<std::string> components =
      AnnotationNodeHelper::argStringSeq("components", annotation).value_or(std::vector<std::string>{});
  // An empty or missing list attaches nothing and reports nothing, so code that finds the mark can
  // count on at least one component.
  if (components.empty()) return;
  // The mark goes on the declared name, not on the directive, so readers have to look for it
  // there. A node without a declared name is left as it is.
  if (NameIdentifier* name = declaredNameOf(node))
    name->annotate(context.arena.make<VisibleToAstNodeAnnotation>(std::move(components)));
}

// Applies to annotation declarations only. The declaration must have exactly one parameter, called
// `value`; the key is attached after both tests, so a declaration of another shape never carries
// one.
void MetadataAnnotationProcessorScopePhase::process(AstNode& node, AnnotationNode& annotation,
                                                    const AnnotationPhaseContext& context) const {
  auto* declaration = core::dynCast<AnnotationDirectiveNode>(&node);
  if (!declaration) return;
  const std::vector<AnnotationParameterNode*>& params = declaration->params()->paramList();
  // The message takes either a count or a name, and the other slot stays empty: two parameters
  // give (nullopt, 2), while a single parameter called `text` gives its identifier and nullopt.
  // The first is reported at the declaration, the second at the parameter.
  if (params.size() != 1) {
    context.messageCollector.error(
        MetadataAnnotationShouldHaveValue::make(std::nullopt, static_cast<std::int32_t>(params.size())),
        declaration->location());
    return;
  }
  if (params[0]->nameIdentifier()->name() != "value") {
    context.messageCollector.error(MetadataAnnotationShouldHaveValue::make(params[0]->nameIdentifier()->identifier(),
                                                                           std::nullopt),
                                   params[0]->location());
    return;
  }
  if (std::optional<std::string> key = AnnotationNodeHelper::argString("key", annotation))
    declaration->annotate(context.arena.make<MetadataKeyAstNodeAnnotation>(std::move(*key)));
}

// Only a parameter with a declared type gets the mark; one without gets the error instead, and
// other nodes are ignored.
void CryptographicAnnotationProcessor::process(AstNode& node, AnnotationNode&,
                                               const AnnotationPhaseContext& context) const {
  auto* parameter = core::dynCast<FunctionParameter>(&node);
  if (!parameter) return;
  if (!parameter->wtype()) {
    context.messageCollector.error(CryptoSinkParameterNoTypeError::make(), parameter->location());
    return;
  }
  parameter->annotate(context.arena.make<CryptographicSinkAnnotation>());
}

// The component is looked up by the name of the resource being compiled, so it is the same for
// each annotation in one module.
std::optional<std::string> SinceAnnotationProcessor::getComponentNameForCurrentModule(
    const AnnotationPhaseContext& context) {
  return context.parsingContext.componentForResource(context.parsingContext.nameIdentifier().name());
}

// Tells an overload inside a group from a plain function. `process` casts the parent to
// OverloadedFunctionNode on the strength of this answer.
bool SinceAnnotationProcessor::isFunctionOverloading(const AstNode& node, const scope::AstNavigator& navigator) {
  return core::dynCast<const FunctionDirectiveNode>(&node) && navigator.isChildOf<OverloadedFunctionNode>(&node);
}

// Marks the node with its version and, for an overload, keeps a mark on the directive around the
// group as well, which ends up with the lowest version among the overloads.
void SinceAnnotationProcessor::process(AstNode& node, AnnotationNode& annotation,
                                       const AnnotationPhaseContext& context) const {
  std::optional<std::string> text = AnnotationNodeHelper::argString("version", annotation);
  std::optional<versioncheck::SVersion> version = text ? versioncheck::SVersion::fromString(*text) : std::nullopt;
  // A missing version, or one that does not parse, leaves both the node and its group unmarked.
  if (!version) return;
  const std::optional<std::string> component = getComponentNameForCurrentModule(context);
  node.annotate(context.arena.make<SinceAstNodeAnnotation>(*version, component));
  if (!isFunctionOverloading(node, context.astNavigator)) return;
  auto* group = static_cast<OverloadedFunctionNode*>(context.astNavigator.parentOf(&node));
  const auto& overloads = group->functionDirectives();
  // The group gets a version only if each overload has one, since an overload without it leaves
  // open when the function first appeared. The test reads the annotations in the source, not the
  // marks, so its answer does not depend on how many overloads have been processed so far.
  const bool everyOverloadSince = std::all_of(overloads.begin(), overloads.end(), [](const FunctionDirectiveNode* f) {
    return f->codeAnnotation(NameIdentifier::SINCE_ANNOTATION()) != nullptr;
  });
  if (!everyOverloadSince) return;
  auto* groupDirective = context.astNavigator.parentWithType<FunctionDirectiveNode>(&node);
  if (!groupDirective) return;
  if (auto* since = groupDirective->annotation<SinceAstNodeAnnotation>()) {
    // Keeps the minimum, whatever the order of the calls. For 2.4.0, 2.3.0 and 2.5.0 the first
    // call makes the group's mark with 2.4.0, the second lowers it to 2.3.0, and the third leaves
    // it, as 2.3.0 is not at or above 2.5.0.
    if (since->version() >= *version) {
      since->version(*version);
      if (!since->componentName()) since->componentName(component);
    }
  } else {
    groupDirective->annotate(context.arena.make<SinceAstNodeAnnotation>(*version));
  }
}

// Attaches nothing; it only turns the result of an earlier analysis into an error, for a function
// parameter, a variable or an input. On other nodes the name stays null and the call ends.
void StreamValidatorAnnotationProcessor::process(AstNode& node, AnnotationNode&,
                                                 const AnnotationPhaseContext& context) const {
  NameIdentifier* name = nullptr;
  if (auto* p = core::dynCast<FunctionParameter>(&node)) name = p->variable();
  if (auto* v = core::dynCast<VarDirective>(&node)) name = v->variable();
  if (auto* i = core::dynCast<InputDirective>(&node)) name = i->variable();
  if (!name) return;
  auto* mark = name->annotation<StreamingCapableVariableAnnotation>();
  // Reports only when the mark is present and says no, with the reasons it recorded. A name
  // without a mark passes silently, so the marks have to be in place before this runs.
  if (mark && !mark->canStream())
    context.messageCollector.error(ParameterIsNotStreamCapable::make(name->identifier(), mark->reasons()),
                                   name->location());
}

// Works the other way round from the stream check: here the absence of the mark is the error. Were
// this to run before the functions are marked, each annotated one would be reported.
void TailRecValidatorAnnotationProcessor::process(AstNode& node, AnnotationNode&,
                                                  const AnnotationPhaseContext& context) const {
  NameIdentifier* name = nullptr;
  if (auto* f = core::dynCast<FunctionDirectiveNode>(&node)) name = f->variable();
  if (auto* v = core::dynCast<VarDirective>(&node)) name = v->variable();
  if (name && !name->isAnnotatedWith<TailRecFunctionAnnotation>())
    context.messageCollector.error(FunctionIsNotTailRecCapable::make(name->identifier()), name->location());
}

void UntrustedCodeAnnotationProcessor::process(AstNode& node, AnnotationNode& annotation,
                                               const AnnotationPhaseContext& context) const {
  // The mark restricts a script, read from its version directive when the document is translated;
  // anywhere else (a module's version directive included) it does nothing, which its author is told.
  if (!core::dynCast<VersionDirective>(&node) || !core::dynCast<DocumentNode>(context.astNavigator.documentNode())) {
    context.messageCollector.warning(IgnoredUntrustedCodeAnnotation::make(), annotation.location());
    return;
  }
  // The mark is made whenever the argument yields a list, an empty one included, which then stands
  // for no privileges at all. This differs from VisibleToAnnotationProcessor, where an empty list
  // attaches nothing.
  if (std::optional<std::vector<std::string>> privileges = AnnotationNodeHelper::argStringSeq("privileges", annotation))
    node.annotate(context.arena.make<UntrustedCodeAstNodeAnnotation>(std::move(*privileges)));
}

// Checks only that the argument is present, not what it holds, and does so on whatever node the
// annotation stands.
void InterceptorValidatorAnnotationProcessor::process(AstNode&, AnnotationNode& annotation,
                                                      const AnnotationPhaseContext& context) const {
  if (!AnnotationNodeHelper::arg("interceptorFunction", annotation))
    context.messageCollector.error(MissingRequiredAnnotationArgument::make("interceptorFunction"), annotation.location());
}

}  // namespace corvane::parser
