/*
 * Runs four independent verification passes over a tree whose types are already inferred and
 * writes what they find to the context's message collector. Types come from the type graph through
 * inferredType, and a node without one is passed over. Messages of the first three passes can
 * refer to types after the pass has returned, so a pass that reported something hands the graph
 * and its own helper objects to the collector to keep. Types nested too deeply are caught per
 * item, so one such type does not stop the rest of a pass.
 */
#include "ts/checks/TypeChainChecks.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/AnnotationArgumentPhases.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/CorvType.h"
#include "ts/CorvTypeConversion.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeSteps.h"
#include "ts/UnitTypeResolvers.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CryptoTaintAnalyzer.h"
#include "ts/graph/TypeGraph.h"
#include "ts/solver/ConstraintSet.h"

namespace corvane::ts {

namespace {

using parser::AstNode;

// The inferred type of a node of the tree (searching the function sub-graphs too), or null.
const CorvType* inferredType(const TypeGraph& graph, const AstNode* node) {
  TypeNode* found = node ? graph.findNode(node) : nullptr;
  return found ? found->resultType() : nullptr;
}

// What the messages of a run refer to once the run is over: the types of the graph, and the
// types and resolvers the run made.
struct CheckTypes {
  // Made through a shared_ptr, so that the collector can share ownership and the resolvers and
  // arena outlive the verify call that filled them.
  explicit CheckTypes(std::shared_ptr<const scope::ScopesNavigator> scopes) : resolvers(std::move(scopes)) {}
  UnitTypeResolvers resolvers;
  TypeArena arena;
};

}  // namespace

void EqualityTypeChecker::verify(const parser::TypeCheckingResult& input, parser::ParsingContext& context) const {
  TypeGraph& graph = *input.typeGraph();
  // The messages test coercions with the resolution context when their texts are read.
  auto resolution = std::make_shared<CorvTypeResolutionContext>(graph, context);
  // Set with the first message; without one, nothing is retained and the helper objects go away
  // with this call.
  bool reported = false;
  // The operators from the tree's index, listed in the order of a walk from the root (no phase
  // since the scope graph adds or drops a comparison).
  for (AstNode* node : input.scope()->astNavigator().allWithType<parser::BinaryOpNode>()) {
    const auto* comparison = static_cast<const parser::BinaryOpNode*>(node);
    // Operators are told apart by address, so this relies on the node referring to the EqOpId
    // object itself and not to a copy of it.
    if (&comparison->opId() != &grammar::EqOpId) continue;
    const CorvType* left = inferredType(graph, comparison->lhs());
    const CorvType* right = inferredType(graph, comparison->rhs());
    if (!left || !right) continue;
    try {
      if (!resolution->typeHelper().areDisjointTypes(*left, *right)) continue;
    } catch (const TypesNestedTooDeeply&) {
      continue;  // too deep to tell: no warning
    }
    // The message gets bare pointers to both types and to the resolution context. The retain calls
    // at the end of the method keep their owners alive.
    context.messageCollector().warning(InvalidEqualComparison::make(left, right, resolution.get()),
                                       comparison->location());
    reported = true;
  }
  if (!reported) return;
  context.messageCollector().retain(input.typeGraph());
  context.messageCollector().retain(resolution);
}

void AnnotationParameterValidation::verify(const parser::TypeCheckingResult& input,
                                           parser::ParsingContext& context) const {
  const TypeGraph& graph = *input.typeGraph();
  // One bundle serves all arguments of the run, so the resolver made for a declaring unit is
  // reused by later annotations from that unit.
  auto kept = std::make_shared<CheckTypes>(input.scope());
  bool reported = false;
  // The callback handles one argument with its parameter, so a return inside it ends the check of
  // that argument only.
  parser::AnnotationParameterValidation::validate(
      input, context,
      [&](const scope::Reference& declaration, const parser::AnnotationParameterNode& parameter,
          const parser::AnnotationArgumentNode& argument) {
        const CorvType* actual = inferredType(graph, argument.value());
        if (!actual || !parameter.corvType()) return;
        // Parameter types are resolved where the annotation is declared.
        ScopeGraphTypeReferenceResolver& resolver =
            kept->resolvers.resolverOf(declaration.scope()->rootScope().scopesNavigator());
        const CorvType* expected = nullptr;
        try {
          // The declared type is converted into the kept arena, not a local one, because a
          // mismatch message may print it later.
          expected = CorvType::apply(*parameter.corvType(), resolver, kept->arena);
        } catch (const TypeConversionException&) {
          return;
        }
        // The assignability test writes to a collector of its own. Its errors are copied to the
        // context only after the test has failed, so anything noted on the way to a successful
        // match is dropped.
        parser::MessageCollector own;
        try {
          if (TypeHelper(kept->arena).canBeAssignedTo(*actual, *expected, &own, nullptr, false)) return;
        } catch (const TypesNestedTooDeeply&) {
          reportTypesNestedTooDeeply(context.messageCollector(), argument.location());
          // The flag is set on this path too, so the graph and the kept types are retained as for
          // an ordinary mismatch.
          reported = true;
          return;
        }
        for (const parser::MessageEntry& entry : own.errorMessages()) {
          context.messageCollector().error(entry.message, entry.location);
          reported = true;
        }
      });
  if (!reported) return;
  context.messageCollector().retain(input.typeGraph());
  context.messageCollector().retain(kept);
}

void TypeReferenceGenericsChecker::verify(const parser::TypeCheckingResult& input,
                                          parser::ParsingContext& context) const {
  scope::ScopesNavigator& scopes = *input.scope();
  auto kept = std::make_shared<CheckTypes>(input.scope());
  // Two resolvers are at work in this method: this one reads the written arguments as the current
  // unit sees them, while the declared parameters go through the resolver of the unit that
  // declares the type.
  ScopeGraphTypeReferenceResolver& resolver = kept->resolvers.root();
  auto resolution = std::make_shared<CorvTypeResolutionContext>(*input.typeGraph(), context);
  bool reported = false;
  for (AstNode* node : scopes.astNavigator().allWithType<parser::TypeReferenceNode>()) {
    const auto* reference = static_cast<const parser::TypeReferenceNode*>(node);
    if (!reference->typeArguments()) continue;
    std::optional<scope::Reference> declared = scopes.resolveVariable(*reference->variable());
    if (!declared || !declared->scope()) continue;
    // The parent is looked up in the navigator of the declaring scope, since the declaration may
    // stand in another unit's tree. A name declared by anything but a type directive is skipped.
    const auto* directive = core::dynCast<parser::TypeDirective>(
        declared->scope()->astNavigator().parentOf(declared->referencedNode()));
    if (!directive) continue;
    Types arguments;
    try {
      // One argument that fails to convert drops the whole reference, because the pairing by index
      // below needs the complete list.
      for (const parser::CorvTypeNode* argument : *reference->typeArguments())
        arguments.push_back(CorvType::apply(*argument, resolver, kept->arena));
    } catch (const TypeConversionException&) {
      continue;
    }
    if (!directive->typeParametersListNode()) continue;
    const std::vector<parser::TypeParameterNode*>& declaredParameters =
        directive->typeParametersListNode()->typeParameters();
    // Equal counts make the shared index below valid for both lists.
    if (declaredParameters.size() != arguments.size()) continue;
    // The parameters as the declaring unit resolves them.
    ScopeGraphTypeReferenceResolver& declaring =
        kept->resolvers.resolverOf(declared->scope()->rootScope().scopesNavigator());
    // Starts empty and takes in one constraint set per pair. With two parameters, argument 0 is
    // merged against parameter 0, then argument 1 against parameter 1, and the verdict is read
    // once after the loop.
    ConstraintSetRef folded = ConstrainProblem::empty();
    try {
      for (std::size_t i = 0; i < arguments.size(); ++i) {
        const CorvType* parameter = declaring.resolveTypeParameter(*declaredParameters[i]);
        // A parameter that does not resolve adds no constraint; the other pairs still count.
        if (!parameter) continue;
        folded = folded->merge(collectConstrains(*parameter, *arguments[i], resolution->solverContext(),
                                                 ConstraintKind::Assignment),
                               resolution->solverContext());
      }
    } catch (const TypesNestedTooDeeply&) {
      continue;  // too deep to tell: no warning
    }
    // Reached only when all pairs were gone through: a too deep pair abandons the reference along
    // with what was folded before it. Each problem becomes a warning of its own, at the location
    // the problem carries.
    if (const NoSolutionSet* failed = folded->asNoSolution()) {
      for (const parser::MessageEntry& problem : failed->problems()) {
        context.messageCollector().warning(problem.message, problem.location);
        reported = true;
      }
    }
  }
  if (!reported) return;
  // Problems may mention types of the graph, types converted into the kept arena and what the
  // solver made through the resolution context, so all three are retained.
  context.messageCollector().retain(input.typeGraph());
  context.messageCollector().retain(kept);
  context.messageCollector().retain(resolution);
}

namespace {

// The taint verdicts of one expression's type (and of a function's return type), reported at L.
class TaintReport {
 public:
  TaintReport(const TypeGraph& graph, parser::ParsingContext& context) : graph_(graph), context_(context) {}

  // A function is examined twice, for the marks on its own type and for those on its return type.
  // This goes one level down: if the return type is itself a function, that function's return type
  // is not looked at.
  void examine(const AstNode* expression, const parser::CorvLocationRef& at) {
    const CorvType* type = inferredType(graph_, expression);
    if (!type) return;
    try {
      report(*type, at);
      if (const auto* function = type->as<FunctionType>(); function && function->returnType())
        report(*function->returnType(), at);
    } catch (const TypesNestedTooDeeply&) {
      reportTypesNestedTooDeeply(context_.messageCollector(), at);
    }
  }

 private:
  // Entries without a value, or with a value of another kind, are passed over. The message text
  // gets the location stored in the mark, while the diagnostic itself is placed at the given
  // location, that of the examined expression or directive.
  void report(const CorvType& type, const parser::CorvLocationRef& at) {
    for (const Metadata& entry : CryptoTaintAnalyzer::getAllCryptoTaintMetadata(type)) {
      if (!entry.value) continue;
      if (const auto* error = entry.value->as<CryptoTaintErrorMetadataValue>()) {
        context_.messageCollector().error(
            parser::CryptographicInsecureDocumentError::make(context_.nameIdentifier(), error->algorithm(),
                                                             error->location()),
            at);
      } else if (const auto* warning = entry.value->as<CryptoTaintWarningMetadataValue>()) {
        // A potential violation only: a warning, so an argument unknown at compile time does not
        // fail the compilation.
        context_.messageCollector().warning(
            parser::CryptographicInsecureDocumentWarning::make(context_.nameIdentifier(), warning->argumentLocation(),
                                                               warning->location()),
            at);
      }
    }
  }

  const TypeGraph& graph_;
  parser::ParsingContext& context_;
};

// Names are compared whole: listing `a::b` does not cover `a::b::c`. With an empty list no module
// is sensitive.
bool isCryptoSensitiveModule(const parser::ModuleNode& module, const parser::ParsingContext& context) {
  const std::string name = module.name()->identifier().fullQualifiedName();
  for (const parser::ResourceIdentifier& listed : context.getCryptoSensitiveModules())
    if (listed.fullQualifiedName() == name) return true;
  return false;
}

}  // namespace

bool CryptographicTaintAnalysisPhase::shouldCall(const parser::TypeCheckingResult& input,
                                                 parser::ParsingContext& context) const {
  // Both conditions must hold; the context's switch is tested first and can only narrow what the
  // base class allows.
  return context.shouldRunCryptoTaintAnalysis() && VerificationPhase::shouldCall(input, context);
}

void CryptographicTaintAnalysisPhase::verify(const parser::TypeCheckingResult& input,
                                             parser::ParsingContext& context) const {
  TaintReport taint(*input.typeGraph(), context);
  AstNode* root = input.astNode();
  if (const auto* document = core::dynCast<parser::DocumentNode>(root)) {
    // Arrays and objects are taken apart one level, so that a message points at the element
    // concerned and not at the whole body. Any other body is examined as one expression, and a
    // missing body matches no branch.
    AstNode* body = document->root();
    if (const auto* array = core::dynCast<parser::ArrayNode>(body)) {
      for (AstNode* element : array->elements()) taint.examine(element, element->location());
    } else if (const auto* object = core::dynCast<parser::ObjectNode>(body)) {
      for (AstNode* element : object->elements()) {
        if (const auto* pair = core::dynCast<parser::KeyValuePairNode>(element)) {
          // Key, value and condition are examined separately, each at its own location; the null
          // test comes before location() is called on the part.
          for (AstNode* part : {pair->key(), pair->value(), pair->cond()})
            if (part) taint.examine(part, part->location());
        } else {
          taint.examine(element, element->location());
        }
      }
    } else if (body) {
      taint.examine(body, body->location());
    }
  } else if (const auto* module = core::dynCast<parser::ModuleNode>(root)) {
    if (!isCryptoSensitiveModule(*module, context)) return;
    for (parser::DirectiveNode* directive : module->elements()) {
      if (const auto* function = core::dynCast<parser::FunctionDirectiveNode>(directive)) {
        // The type of the literal is what examine splits into function and return type, but the
        // message is placed at the whole directive.
        taint.examine(function->literal(), directive->location());
      } else if (const auto* var = core::dynCast<parser::VarDirective>(directive)) {
        // A variable without a value needs no test here, since inferredType answers null for a
        // null node. Directives of other kinds are not examined.
        taint.examine(var->value(), directive->location());
      }
    }
  }
}

}  // namespace corvane::ts
