/*
 * Writes what declarations and annotations say about visibility and metadata onto the tree, as
 * annotations that later steps can read. The access phase marks declared names. The metadata work
 * takes two runs in a fixed order: the key injector records pairs on annotated nodes, and the type
 * injector collects those nodes and changes the tree. New nodes and marks are made in the input's
 * arena, and the metadata phases find parents through the scope graph's index.
 */
#include "parser/phase/AccessAndMetadataPhases.h"

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/annotation/AnnotationNodeHelper.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/FunctionAggregationPhase.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

namespace {

// Null has two meanings here: the directive is not a function, or it is a function whose literal
// is not a group of overloads.
OverloadedFunctionNode* overloadGroupOf(const DirectiveNode& directive) {
  auto* function = core::dynCast<const FunctionDirectiveNode>(&directive);
  return function ? core::dynCast<OverloadedFunctionNode>(function->literal()) : nullptr;
}

}  // namespace

void AccessAstNodeAnnotationPhase::run(const ParsingResultWithDummyScopeNavigator& input,
                                       ParsingContext& context) const {
  core::Arena& arena = input.arena();
  // The directives in walk order. Without do blocks they stand only in the root's list and in
  // overload groups: the walk then opens no other node (what it leaves holds none, so the order
  // of the others is the same).
  const bool everywhere = mayHoldDoBlocks(input);
  std::vector<DirectiveNode*> directives;
  AstNodeHelper::traverseChildren(input.astNode(), [&](AstNode* node) {
    auto* directive = core::dynCast<DirectiveNode>(node);
    if (directive) directives.push_back(directive);
    return everywhere || directive || core::isa<HeaderNode>(node) || core::isa<OverloadedFunctionNode>(node);
  });
  // A private or public mark is the same for every name: one object of each serves them all.
  AccessAstNodeAnnotation* privateMark = nullptr;
  AccessAstNodeAnnotation* publicMark = nullptr;
  for (DirectiveNode* directive : directives) {
    auto* scoped = core::dynCast<ScopeBasedAstNode>(directive);
    // Directives without a scope, or that declare no name, get no mark at all.
    NameIdentifier* name = scoped ? declaredNameOf(*directive) : nullptr;
    if (!name) continue;
    ScopeNode* scope = scoped->scope();
    if (core::dynCast<PrivateScopeNode>(scope)) {
      if (!privateMark) privateMark = arena.make<AccessAstNodeAnnotation>(Visibility::Private());
      name->annotate(privateMark, arena);
    } else if (core::dynCast<InternalScopeNode>(scope)) {
      // Owned by a component of the context's manager (not merely by the catch-all one).
      std::optional<ComponentDescriptor> owner = context.componentManager().byResource(context.nameIdentifier().name());
      // Internal visibility is relative to a component, so without an owner there is nothing to
      // record. The error stands at the declaration, whose name stays unmarked, and the loop goes
      // on, so further internal declarations in the same resource are reported too.
      if (!owner) {
        context.messageCollector().error(InternalUsageOnNonComponentResource::make(context.nameIdentifier()),
                                         name->location());
        continue;
      }
      // A group of overloads is visible to whom its first overload is.
      NameIdentifier* declared = name;
      // Takes the front overload, so the group must not be empty. The visibility mark itself still
      // goes on the group's own name; the overload's name just supplies the list of allowed
      // components.
      if (auto* group = overloadGroupOf(*directive)) declared = group->functionDirectives().front()->variable();
      auto* visibleTo = declared->annotation<VisibleToAstNodeAnnotation>();
      // Unlike the two shared marks, this one is made per name because the allowed components can
      // differ. A name without a VisibleTo annotation gets an empty list.
      name->annotate(arena.make<AccessAstNodeAnnotation>(
          Visibility::Internal(), std::move(owner->name),
          visibleTo ? visibleTo->allowedComponents() : std::vector<std::string>{}), arena);
    } else {
      if (!publicMark) publicMark = arena.make<AccessAstNodeAnnotation>(Visibility::Public());
      name->annotate(publicMark, arena);
    }
  }
}

namespace {

// Whether the tree has no annotation: its scope graph's index, made before any change to the tree
// here, lists none (and only annotations lead to the changes made since).
bool withoutAnnotations(const ScopeGraphResult& input) {
  return input.scope() && input.scope()->astNavigator().allWithType<AnnotationNode>().empty();
}

}  // namespace

// Goes from a use to its declaration and takes the metadata key from there. A use that does not
// resolve, or whose declaration carries no key, is passed over without a message; the warnings
// below concern uses already known to be metadata.
void MetadataKeyNodeInjectorPhase::run(const ScopeGraphResult& input, ParsingContext& context) const {
  if (withoutAnnotations(input)) return;
  const std::vector<AnnotationNode*> annotations = AstNodeHelper::collectChildrenWith<AnnotationNode>(input.astNode());
  if (annotations.empty()) return;
  scope::ScopesNavigator& scopes = *input.scope();
  scope::AstNavigator& navigator = scopes.astNavigator();
  MessageCollector& collector = context.messageCollector();
  for (AnnotationNode* annotation : annotations) {
    AstNode* annotated = navigator.parentOf(annotation);
    std::optional<scope::Reference> reference = scopes.resolveVariable(*annotation->name());
    if (!reference || !annotated || !reference->scope()) continue;
    // The declaration is looked up in the navigator of the scope the reference belongs to, which
    // need not be the scope of the tree being processed.
    auto* declaration =
        reference->scope()->astNavigator().parentWithType<AnnotationDirectiveNode>(reference->referencedNode());
    auto* key = declaration ? declaration->annotation<MetadataKeyAstNodeAnnotation>() : nullptr;
    if (!key) continue;
    auto* type = core::dynCast<CorvTypeNode>(annotated);
    auto* operation = core::dynCast<BinaryOpNode>(annotated);
    // A type that already has a schema, or an expression that is already a metadata injection,
    // gets a warning and no recorded pair, so the type injector later finds nothing from this use.
    if ((type && type->asTypeSchema()) || (operation && &operation->opId() == &grammar::MetadataInjectorOpId)) {
      collector.warning(IgnoredMetadataAnnotation::make(annotation), annotation->location());
      continue;
    }
    AstNode* value = AnnotationNodeHelper::arg("value", *annotation);
    if (!value) {
      collector.warning(NoMetadataValueSpecified::make(annotation), annotation->location());
      continue;
    }
    // Duplicates are found by metadata key, not by annotation name: two different annotations
    // whose declarations share a key collide. The use collected first keeps its value, and each
    // later one gets a warning.
    bool duplicated = false;
    for (auto* recorded : annotated->annotationsBy<MetadataKeyValueAstNodeAnnotation>())
      duplicated = duplicated || recorded->metadataKeyValue().metadataKey == key->metadataKeyName();
    if (duplicated) {
      collector.warning(DuplicatedMetadataAnnotation::make(annotation), annotation->location());
      continue;
    }
    // The pair points at the argument's own value node rather than at a copy, and the schema built
    // later uses that same node.
    annotated->annotate(
        input.arena().make<MetadataKeyValueAstNodeAnnotation>(MetadataKeyValue{key->metadataKeyName(), value}), input.arena());
  }
}

namespace {

// Builds one property per recorded pair, in the order given. The properties and the schema are
// marked as injected, and the schema carries an extra annotation that tells it apart from one
// written in the source.
SchemaNode* metadataSchema(const std::vector<MetadataKeyValueAstNodeAnnotation*>& pairs, core::Arena& arena) {
  std::vector<SchemaPropertyNode*> properties;
  for (const auto* pair : pairs) {
    const MetadataKeyValue& kv = pair->metadataKeyValue();
    auto* property = arena.make<SchemaPropertyNode>(arena.make<StringNode>(kv.metadataKey), kv.metadataValue, nullptr);
    AstNodeHelper::markInjectedNode(property, arena);
    properties.push_back(property);
  }
  auto* schema = arena.make<SchemaNode>(std::move(properties));
  schema->annotate(arena.make<MetadataAnnotationSchemaAnnotation>(), arena);
  AstNodeHelper::markInjectedNode(schema, arena);
  return schema;
}

}  // namespace

void MetadataTypeNodeInjectorPhase::run(const ScopeGraphResult& input, ParsingContext&) const {
  // Only the key injector marks nodes, and only for annotations.
  if (withoutAnnotations(input)) return;
  // The marked nodes are gathered before anything is replaced, so the walk does not run over a
  // tree that is changing under it.
  const AstNodes marked = AstNodeHelper::collectChildren(input.astNode(), [](AstNode* node) {
    return core::dynCast<AnnotationCapableNode>(node) && node->isAnnotatedWith<MetadataKeyValueAstNodeAnnotation>();
  });
  scope::ScopesNavigator& scopes = *input.scope();
  core::Arena& arena = input.arena();
  bool mutated = false;
  for (AstNode* node : marked) {
    const std::vector<MetadataKeyValueAstNodeAnnotation*> pairs = node->annotationsBy<MetadataKeyValueAstNodeAnnotation>();
    if (auto* type = core::dynCast<CorvTypeNode>(node)) {
      auto* withSchema = core::dynCast<CorvTypeNodeWithSchema>(type);
      // Type expressions take the schema directly and never go through the operator below. A type
      // that cannot hold a schema, or already has one, is left as it is.
      if (withSchema && !type->asTypeSchema()) withSchema->withTypeSchema(metadataSchema(pairs, arena));
      continue;
    }
    // The index still describes the tree as it was before the loop, which suits nested marks. If A
    // contains B and both are marked, wrapping A leaves B's parent as A, so B can still be
    // replaced there.
    AstNode* parent = scopes.astNavigator().parentOf(node);
    if (!core::dynCast<MutableAstNode>(parent)) continue;
    // The annotated node becomes the left operand and the schema the right one; the parent then
    // holds this operator in the node's place.
    auto* joined = arena.make<BinaryOpNode>(grammar::MetadataAdditionOpId, node, metadataSchema(pairs, arena));
    AstNodeHelper::markInjectedNode(joined, arena);
    // Diagnostics about the joined expression point at the annotated one.
    joined->_location(node->location());
    try {
      parent->update(node, joined);
      // Set after the update returns, so a refused replacement does not count as a change.
      mutated = true;
    } catch (const CorvRuntimeException&) {
      // A field that cannot hold an operator keeps its node (and the recorded pairs).
    }
  }
  // A replaced node now sits under the new operator, so the parent links in the index no longer
  // hold. Waiting until the loop is done lets the whole run work from one consistent index.
  if (mutated) scopes.invalidate();
}

}  // namespace corvane::parser
