/*
 * Reports syntax and declarations newer than the versions fixed for a compilation. Both phases
 * visit the name uses, look up the Since mark behind each through foreignSinceOf and compare its
 * version with a level: the language level in one, the level found for the declaring module in the
 * other. The language phase then searches the tree for newer constructs. Findings go to the
 * context's message collector and do not stop the walk. The component phase also reads the errors
 * collected so far, so what was reported before it affects what it adds.
 */
#include "versioncheck/LevelVersionCheckPhases.h"

#include <string>

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::versioncheck {

using parser::AstNode;
using parser::AstNodeHelper;
using parser::BinaryOpNode;
using parser::NameIdentifier;
using parser::ParsingContext;
using parser::ScopeGraphResult;
using parser::SinceAstNodeAnnotation;

namespace {

// The Since mark of the declaration a used name resolves to, when it comes from another module.
struct ForeignSince {
  // Its moduleSource() is set, since foreignSinceOf drops references without one; the phases
  // dereference it unchecked.
  scope::Reference reference;
  // Borrowed from the declaration's node and not null.
  SinceAstNodeAnnotation* since;
};

// Empty for a name that does not resolve, one declared without a module source and a declaration
// without a Since mark. The phases skip all three, so an unresolved name causes no version error
// here.
std::optional<ForeignSince> foreignSinceOf(const scope::ScopesNavigator& scopes, const NameIdentifier& name) {
  std::optional<scope::Reference> reference = scopes.resolveVariable(name);
  if (!reference || !reference->moduleSource()) return std::nullopt;
  AstNode* declaration = parser::annotatedDeclarationOf(*reference);
  auto* since = declaration ? declaration->annotation<SinceAstNodeAnnotation>() : nullptr;
  if (!since) return std::nullopt;
  return ForeignSince{*reference, since};
}

// Binds the level and the context, so that a check names just the node, the introducing version
// and the feature. It holds references and must not outlive either.
class FeatureReport {
 public:
  FeatureReport(const SVersion& level, ParsingContext& context) : level_(level), context_(context) {}
  void operator()(const AstNode& at, const SVersion& introduced, const char* feature) const {
    context_.messageCollector().error(
        parser::LanguageFeatureNotAvailable::make(level_.semVerString(), introduced.semVerString(), feature),
        at.location());
  }

 private:
  const SVersion& level_;
  ParsingContext& context_;
};

template <class K>
std::vector<K*> descendants(AstNode* root) {
  return AstNodeHelper::collectChildrenWith<K>(root);
}

// Compares addresses, not contents: the operator constants act as identities, and a copy of one
// would not match.
bool isOperation(const BinaryOpNode& node, const grammar::BinaryOpIdentifier& op) { return &node.opId() == &op; }

// The blocks add up rather than exclude each other: level 2.2.0 runs all three, 2.4.0 the last
// two, 2.8.0 none. The comparison is strict, so a feature is allowed from the very version that
// introduced it.
void checkFeatures(const ScopeGraphResult& input, const SVersion& level, ParsingContext& context) {
  AstNode* root = input.astNode();
  const FeatureReport report(level, context);
  if (SVersion::V2_3_0 > level) {
    // A root that cannot carry directives skips just the output check; the searches below still
    // run.
    if (auto* holder = core::dynCast<parser::DirectivesCapableNode>(root)) {
      parser::OutputDirective* output = AstNodeHelper::getOutputDirective(*holder);
      if (output && output->dataFormat()) report(*output, SVersion::V2_3_0, "Data Format by ID");
    }
    for (auto* node : descendants<parser::UpdateNode>(root)) report(*node, SVersion::V2_3_0, "Update Operator");
    for (auto* node : descendants<parser::LiteralTypeNode>(root)) report(*node, SVersion::V2_3_0, "Literal Type");
  }
  if (SVersion::V2_5_0 > level) {
    for (auto* node : descendants<parser::TypeSelectorNode>(root)) report(*node, SVersion::V2_5_0, "Type Selector");
    // All binary operators share one node class, so the operator's identity picks out the metadata
    // assignment.
    for (auto* node : descendants<BinaryOpNode>(root))
      if (isOperation(*node, grammar::MetadataInjectorOpId)) report(*node, SVersion::V2_5_0, "Metadata Assignment");
    for (auto* node : descendants<parser::CorvTypeNodeWithSchema>(root))
      if (node->asTypeSchema()) report(*node, SVersion::V2_5_0, "Type Metadata Assignment");
  }
  if (SVersion::V2_8_0 > level) {
    for (auto* node : descendants<BinaryOpNode>(root)) {
      if (isOperation(*node, grammar::MetadataAdditionOpId))
        report(*node, SVersion::V2_8_0, "Metadata annotations in expressions");
    }
    for (auto* directive : descendants<parser::AnnotationDirectiveNode>(root)) {
      for (parser::AnnotationNode* annotation : directive->codeAnnotations()) {
        // The annotation is resolved and compared by its full name, so one that merely shares the
        // short name is not reported.
        std::optional<scope::Reference> resolved = input.scope()->resolveVariable(*annotation->name());
        if (resolved && resolved->fqnReferenceName() == NameIdentifier::METADATA_ANNOTATION()) {
          report(*directive, SVersion::V2_8_0, "Metadata annotations directives");
          // The error is placed on the directive, so a second metadata annotation on it would only
          // repeat the message.
          break;
        }
      }
    }
  }
}

}  // namespace

parser::PhaseResult<ScopeGraphResult> LanguageLevelVersionCheckPhase::doCall(const ScopeGraphResult& input,
                                                                            ParsingContext& context) const {
  const std::optional<SVersion>& level = context.languageLevel();
  // Without a level there is nothing to compare. Standard-library modules are exempt from both the
  // name and the syntax checks, so they can use their own newer declarations at any level.
  if (!level || sdk::NameIdentifierHelper::isStandardLibraryModule(context.nameIdentifier()))
    return parser::successResult(input, context);
  const scope::ScopesNavigator& scopes = *input.scope();
  parser::forEachNameUse(scopes.astNavigator(), [&](NameIdentifier& name, AstNode& node) {
    std::optional<ForeignSince> found = foreignSinceOf(scopes, name);
    // The language level applies to the standard library alone; Since marks from other modules are
    // passed over.
    if (!found || !sdk::NameIdentifierHelper::isStandardLibraryModule(*found->reference.moduleSource())) return;
    // At level 2.4.0 a declaration since 2.4.0 passes and one since 2.5.0 is an error.
    if (*level >= found->since->version()) return;
    context.messageCollector().error(
        parser::IncompatibleRuntimeVersion::make(level->semVerString(), found->since->version().semVerString(),
                                                 found->reference.referencedNode()->identifier()),
        node.location());
  });
  // Runs even when names were reported, so one compilation shows both kinds of error.
  checkFeatures(input, *level, context);
  return parser::successResult(input, context);
}

parser::PhaseResult<ScopeGraphResult> ComponentLevelVersionCheckPhase::doCall(const ScopeGraphResult& input,
                                                                             ParsingContext& context) const {
  if (!context.hasComponentLanguageLevels()) return parser::successResult(input, context);
  // The component of the core module counts as the runtime; its findings get a different message
  // below.
  const std::optional<std::string> runtime =
      context.componentForResource(std::string(parser::ParsingContext::CORE_MODULE));
  const std::optional<std::string> current = context.componentForResource(context.nameIdentifier().name());
  const scope::ScopesNavigator& scopes = *input.scope();
  parser::MessageCollector& collector = context.messageCollector();
  parser::forEachNameUse(scopes.astNavigator(), [&](NameIdentifier& name, AstNode& node) {
    std::optional<ForeignSince> found = foreignSinceOf(scopes, name);
    // A mark without a component name cannot be matched to a component and is skipped.
    if (!found || !found->since->componentName()) return;
    const std::string& component = *found->since->componentName();
    // The level is looked up by the name of the declaring module, while the component name comes
    // from the mark.
    std::optional<SVersion> level = context.languageLevelForResource(found->reference.moduleSource()->name());
    // A use passes when no level is set for the module, when the compiled module belongs to the
    // same component, or when the version is not above the level: with level 1.2.0, since 1.2.0
    // passes and since 1.3.0 does not.
    if (!level || (current && *current == component) || !(found->since->version() > *level)) return;
    const std::string since = found->since->version().semVerString();
    const parser::ResourceIdentifier& declared = found->reference.referencedNode()->identifier();
    if (runtime && *runtime == component) {
      // A runtime mismatch is reported once: the scan covers every error in the collector,
      // including any the language level check put there, and one such message silences later
      // uses.
      const bool reported = std::any_of(collector.errorMessages().begin(), collector.errorMessages().end(),
                                        [](const parser::MessageEntry& entry) {
                                          const parser::Message* message = entry.message.get();
                                          return core::dynCast<parser::IncompatibleRuntimeVersion>(message) != nullptr;
                                        });
      if (!reported)
        collector.error(parser::IncompatibleRuntimeVersion::make(level->semVerString(), since, declared), node.location());
    } else {
      // Other components get an error for each offending use, with the component named in the
      // message.
      collector.error(parser::IncompatibleComponentVersion::make(level->semVerString(), since, declared, component),
                      node.location());
    }
  });
  return parser::successResult(input, context);
}

}  // namespace corvane::versioncheck
