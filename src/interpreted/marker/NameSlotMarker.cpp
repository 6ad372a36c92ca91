// The name slot marker: every resolvable use of a name records its declaration (module and name)
// on its identifier; inputs that some use reaches are marked as external bindings; source
// annotations whose declaration carries cv::Core::Interceptor record their interceptor.

#include "core/Casting.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/ModuleUses.h"
#include "interpreted/marker/PreCompilerMarkers.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;
using parser::NameIdentifier;

constexpr std::string_view kNativePrefix = "@native";

const parser::ResourceIdentifier& interceptorAnnotationName() {
  static const parser::ResourceIdentifier name("cv::Core::Interceptor");
  return name;
}

NameIdentifier* usedName(AstNode& node) {
  switch (node.kind()) {
    case parser::AstKind::VariableReferenceNode:
      return static_cast<parser::VariableReferenceNode&>(node).variable();
    case parser::AstKind::TypeReferenceNode:
      return static_cast<parser::TypeReferenceNode&>(node).variable();
    case parser::AstKind::NamespaceNode:
      return static_cast<parser::NamespaceNode&>(node).prefix();
    case parser::AstKind::AnnotationNode:
      return static_cast<parser::AnnotationNode&>(node).name();
    default:
      return nullptr;
  }
}

parser::CorvLocationRef withoutSource(const parser::CorvLocationRef& location) {
  return location ? parser::NoSourceLocation::fromLocation(location) : parser::CorvLocationRef();
}

ReferenceValue toReferenceValue(const scope::Reference& reference, const parser::CorvLocationRef& location) {
  return ReferenceValue{reference.moduleSource(), reference.referencedNode()->name(), withoutSource(location)};
}

// The NoSourceLocation of the span from `begin` to `end` of the input `over` is over (the ends'
// lines and columns from the input), without making the location over the input.
parser::CorvLocationRef withoutSourceOver(const parser::CorvLocation& over, std::int32_t begin, std::int32_t end) {
  const auto [startLine, startColumn] = over.input()->getLineAndColumn(begin);
  const auto [endLine, endColumn] = over.input()->getLineAndColumn(end);
  return parser::NoSourceLocation::make(parser::NoSourcePosition::make(begin, startLine, startColumn),
                                        parser::NoSourcePosition::make(end, endLine, endColumn), over.resourceName());
}

// The recorded declaration of a use, made in place: the span the node stores over the grammar's
// input kept as it is, any other location without its source.
ReferenceAnnotation* referenceAnnotationAt(const scope::Reference& reference, const AstNode& use, core::Arena& arena) {
  const parser::CorvLocation* over = use.hasStoredLocation() ? use._borrowedLocation() : nullptr;
  const std::string& name = reference.referencedNode()->name();
  if (over == nullptr || !over->input()) {
    return arena.make<ReferenceAnnotation>(std::in_place, reference.moduleSource(), name, withoutSource(use.location()));
  }
  return arena.make<ReferenceAnnotation>(std::in_place, reference.moduleSource(), name, parser::CorvLocationRef(over),
                                         use._storedStartIndex(), use._storedEndIndex());
}

// The annotation made, null where the use carried one.
const ReferenceAnnotation* annotateReferenceNode(NameIdentifier& use, const scope::Reference& reference,
                                                 const MarkingScope& scope) {
  core::Arena& arena = scope.arena;
  // The tree's index of input directives (none is added after its scope graph) spares the walk
  // up from every declaration of a tree without inputs.
  if (reference.isLocalReference() && reference.scope() && scope.treeHasInputs(*reference.scope())) {
    const scope::AstNavigator& tree = reference.scope()->astNavigator();
    if (auto* input = tree.parentWithType<parser::InputDirective>(reference.referencedNode()))
      annotateOnce<ExternalBindingAnnotation>(*input, arena, reference.referencedNode()->name());
  }
  if (use.isAnnotatedWith<ReferenceAnnotation>()) return nullptr;
  ReferenceAnnotation* made = referenceAnnotationAt(reference, use, arena);
  use.annotate(made, arena);
  return made;
}

// The text of a native interceptor: "@native" then the name, blanks and control characters around
// it trimmed. Nothing when the text does not start with the prefix.
std::optional<std::string> nativeInterceptorName(const std::string& text) {
  if (text.compare(0, kNativePrefix.size(), kNativePrefix) != 0) return std::nullopt;
  std::size_t begin = kNativePrefix.size();
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

bool hasInterceptorAnnotation(const parser::AnnotationNode& annotation) {
  return annotation.isAnnotatedWith<InterceptorOnNativeFunctionAnnotation>() ||
         annotation.isAnnotatedWith<InterceptorOnReferenceAnnotation>() ||
         annotation.isAnnotatedWith<InterceptorInvalidReferenceAnnotation>();
}

void annotateInterceptor(parser::AnnotationNode& use, const MarkingScope& scope) {
  if (hasInterceptorAnnotation(use)) return;
  std::optional<scope::Reference> declared = scope.navigator.resolveVariable(*use.name());
  if (!declared || !declared->scope()) return;
  scope::VariableScope& declaringScope = *declared->scope();
  auto* declaration =
      declaringScope.astNavigator().parentWithType<parser::AnnotationDirectiveNode>(declared->referencedNode());
  if (!declaration) return;
  const parser::AnnotationNode* interceptor = nullptr;
  for (parser::AnnotationNode* written : declaration->codeAnnotations()) {
    std::optional<scope::Reference> meta = declaringScope.resolveVariable(*written->name());
    if (meta && meta->fqnReferenceName() == interceptorAnnotationName()) {
      interceptor = written;
      break;
    }
  }
  if (!interceptor) return;
  AstNode* value = parser::AnnotationNodeHelper::arg("interceptorFunction", *interceptor);
  if (!value) return;
  if (std::optional<std::string_view> literal = parser::literalValueOf(value)) {
    std::optional<std::string> name = nativeInterceptorName(std::string(*literal));
    if (!name) {
      // A security interceptor must never be dropped silently: a text without the prefix fails the
      // translation of every function it annotates.
      use.annotate(scope.arena.make<InterceptorInvalidReferenceAnnotation>(InvalidReferenceValue{
          parser::ResourceIdentifier(*literal), withoutSource(interceptor->location())}), scope.arena);
      return;
    }
    use.annotate(scope.arena.make<InterceptorOnNativeFunctionAnnotation>(
        InterceptorNativeFunctionValue{parser::ResourceIdentifier(*name), withoutSource(value->location())}), scope.arena);
    return;
  }
  if (!core::isa<parser::VariableReferenceNode>(value)) return;
  const NameIdentifier& function = *static_cast<parser::VariableReferenceNode*>(value)->variable();
  std::optional<scope::Reference> target = declaringScope.resolveVariable(function);
  if (!target) {
    use.annotate(scope.arena.make<InterceptorInvalidReferenceAnnotation>(
        InvalidReferenceValue{function.identifier(), withoutSource(interceptor->location())}), scope.arena);
    return;
  }
  std::optional<parser::ResourceIdentifier> module = target->fqnReferenceName().parent();
  if (module && !(*module == scope.context.nameIdentifier())) *target = target->withModuleSource(module);
  use.annotate(scope.arena.make<InterceptorOnReferenceAnnotation>(toReferenceValue(*target, value->location())), scope.arena);
}

}  // namespace

std::size_t ModuleUses::add(const AstNode& node) {
  const NameIdentifier* name = usedName(const_cast<AstNode&>(node));
  if (!name) return uses_.size();
  if (const auto* reference = name->annotation<ReferenceAnnotation>()) note(reference->value(), *name);
  // Only an annotation records an interceptor.
  if (node.kind() != parser::AstKind::AnnotationNode) return uses_.size();
  if (const auto* interceptor = node.annotation<InterceptorOnReferenceAnnotation>()) note(interceptor->value(), node);
  return uses_.size();
}

void ModuleUses::noteModule(const ReferenceValue& value, const AstNode& where) {
  for (const parser::ParsingContext::ModuleUse& earlier : uses_)
    if (*earlier.module == *value.moduleName) return;
  uses_.push_back({&*value.moduleName, &where});
}

bool NameSlotMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::VariableReferenceNode>(&node) ||
         core::isa<parser::TypeReferenceNode>(&node) ||
         core::isa<parser::NamespaceNode>(&node) ||
         core::isa<parser::AnnotationNode>(&node);
}

void NameSlotMarker::mark(AstNode& node, const MarkingScope& scope) const {
  NameIdentifier* name = usedName(node);
  if (!name) return;
  const ReferenceAnnotation* made = nullptr;
  if (const scope::Reference* reference = scope.resolve(*name)) {
    made = annotateReferenceNode(*name, *reference, scope);
    if (core::isa<parser::AnnotationNode>(&node)) annotateInterceptor(static_cast<parser::AnnotationNode&>(node), scope);
  }
  if (!scope.uses) return;
  // A use's first reference mark is the one just made: its module is known without the look-up.
  if (made && node.kind() != parser::AstKind::AnnotationNode) return scope.uses->note(made->value(), *name);
  scope.uses->add(node);
}

parser::CorvLocationRef ReferenceValue::location() const {
  if (begin_ < 0 || !place_) return place_;
  return withoutSourceOver(*place_, begin_, end_);
}

std::string ReferenceValue::toString() const {
  std::string text = "ReferenceValue(";
  parser::appendValueText(text, moduleName);
  text += "," + name + ",";
  parser::appendValueText(text, location());
  return text + ")";
}

std::string InvalidReferenceValue::toString() const {
  std::string text = "InvalidReferenceValue(" + name.name() + ",";
  parser::appendValueText(text, location);
  return text + ")";
}

std::string InterceptorNativeFunctionValue::toString() const {
  std::string text = "InterceptorNativeFunctionValue(" + name.name() + ",";
  parser::appendValueText(text, location);
  return text + ")";
}

std::string StaticFunctionCallAnnotation::toString() const {
  std::string text = "StaticFunctionCallAnnotation([";
  const std::span<const std::int32_t> counts = parameterCounts();
  for (std::size_t i = 0; i < counts.size(); ++i) text += (i ? "," : "") + std::to_string(counts[i]);
  return text + "])";
}

}  // namespace corvane::interpreted
