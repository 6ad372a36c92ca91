// The translator's dispatch: a switch over the syntax-tree node's kind, one case per node class.
// An error-recovery class takes the case of the class it derives from; a kind the translator never
// meets alone (the parts its parent reads) is an internal error.

#include <type_traits>

#include "interpreted/ValueNode.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/module/ModuleNode.h"
#include "interpreted/node/patterns/PatternNodes.h"
#include "interpreted/node/structure/ArrayNodes.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "interpreted/node/updates/UpdaterNodes.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ErrorAstNode.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

using parser::AstKind;
using parser::AstNode;
using Self = DefaultEngineGrammarTransformation;

// The translation of a node: the node made (the translator's nodes are immutable once made), and
// the node as a value node where the translator's type says so.
template <class T>
Translated node(const T& made) {
  // The choice rests on the static type the caller returned, not on the object's runtime class. It
  // has to be made at compile time, because the conversion of &made to a value or directive
  // pointer would not compile for an unrelated T. A method declared to return plain ValueNode also
  // takes the first branch, since is_base_of holds for a class and itself.
  if constexpr (std::is_base_of_v<ValueNode, T>) {
    // The record holds the node twice: as a mutable base pointer, which transform needs to store
    // the source span after the node is made, and as a const value pointer, which spares
    // transformValue a cast. The nullopt between them is the name slot, filled only for
    // identifiers.
    return Translated{&const_cast<T&>(made), std::nullopt, &made};
  } else if constexpr (std::is_base_of_v<DirectiveNode, T>) {
    // The value field stays null and the directive goes into the fourth field, so a caller after a
    // value does not mistake a directive for one.
    return Translated{&const_cast<T&>(made), std::nullopt, nullptr, &made};
  } else {
    // Neither typed pointer is set here. A caller that needs a value node must then test the
    // runtime class, as transformValue does with dynCast.
    return Translated{&const_cast<T&>(made), std::nullopt};
  }
}

// Views a syntax node as its concrete class. The cast is unchecked: the case label that leads to
// it is the only guarantee, so a kind may be added to a case only if its class derives from T.
template <class T>
const T& as(const AstNode& node) {
  return static_cast<const T&>(node);
}

// A node its parent's translation reads itself.
[[noreturn]] void partOf(const AstNode& n, std::string_view parent) {
  // The view is copied into a std::string because string concatenation does not accept a
  // string_view operand. For a parent of "function" the message ends in "is translated with its
  // function".
  throw runtime::InternalErrorException(n.location(), n.productPrefix() + " is translated with its " + std::string(parent));
}

// Maps one syntax node to its translation and leaves the stack entry and the source span to
// transform, its caller. A case that needs a child translated calls back through transformValue,
// transformOptionValue or a transform method with the same stack, so the walk goes depth first.
Translated translateNode(Self& s, const AstNode& n, TransformationStack& st) {
  // There is no default label, so a compiler that checks switches over enums can report a new
  // AstKind nobody placed. Unqualified node names in the cases are the translator's own classes;
  // the syntax tree's classes of the same name carry the parser prefix.
  switch (n.kind()) {
    // Documents, headers and directives.
    case AstKind::DocumentNode:
      return node(s.transformDocumentNode(as<parser::DocumentNode>(n), st));
    case AstKind::ModuleNode:
      return node(s.transformModuleNode(as<parser::ModuleNode>(n), st));
    case AstKind::HeaderNode:
      // Only the list of directives is handed on, not the header node itself.
      return node(s.transformHeaderNode(as<parser::HeaderNode>(n).directives(), st));
    case AstKind::UndefinedExpressionNode:
      // The location goes to the constructor here, in addition to the span transform stores once
      // the node is returned.
      return node(s.make<UndefinedExpressionNode>(n.location()));
    case AstKind::NamespaceDirective:
      return node(s.transformNamespaceDirective(as<parser::NamespaceDirective>(n), st));
    case AstKind::DirectiveOption: {
      const auto& option = as<parser::DirectiveOption>(n);
      // The option's name is turned into a string node directly instead of through transform, so
      // it gets no stack entry and no span of its own at this point.
      const ValueNode& name = s.make<StringNode>(std::string_view(option.name()->name()));
      return node(s.make<DirectiveOption>(name, s.transformValue(*option.value(), st)));
    }
    case AstKind::TypeDirective:
      return node(s.transformTypeDirective(as<parser::TypeDirective>(n), st));
    case AstKind::VersionDirective:
      // The node is made without arguments, so the major and minor numbers of the directive are
      // not carried into the translated tree.
      return node(s.make<VersionDirective>());
    case AstKind::VersionMajor:
    case AstKind::MissingVersionMajor:
    case AstKind::VersionMinor:
    case AstKind::MissingVersionMinor:
      // partOf does not return, which is why no break is needed to keep these kinds from running
      // into the output directive's case.
      partOf(n, "version directive");
    case AstKind::OutputDirective:
      return node(s.transformOutputDirective(as<parser::OutputDirective>(n), st));
    case AstKind::VarDirective: {
      const auto& directive = as<parser::VarDirective>(n);
      // The directive is passed in pieces rather than whole, so that an assignment inside a using,
      // which is a different class, can share the same method further down.
      return node(s.transformVarDirective(*directive.variable(), *directive.value(), directive.codeAnnotations(), st));
    }
    case AstKind::FunctionDirectiveNode: {
      const auto& directive = as<parser::FunctionDirectiveNode>(n);
      // The node itself goes along with its pieces, unlike for a variable directive.
      return node(s.transformFunctionDirective(*directive.variable(), *directive.literal(), directive.codeAnnotations(),
                                               n, st));
    }
    // Patterns.
    case AstKind::ExpressionPatternNode:
    case AstKind::LiteralPatternNode:
    case AstKind::RegexPatternNode:
    case AstKind::DefaultPatternNode:
    case AstKind::TypePatternNode:
    case AstKind::EmptyArrayPatternNode:
    case AstKind::DeconstructArrayPatternNode:
    case AstKind::EmptyObjectPatternNode:
    case AstKind::DeconstructObjectPatternNode:
      // The pattern classes share one cast to their common base, so transformPatternCase has to
      // tell them apart itself.
      return node(s.transformPatternCase(as<parser::PatternExpressionNode>(n), st));
    case AstKind::PatternMatcherNode:
      return node(s.transformPatternMatcher(as<parser::PatternMatcherNode>(n), st));
    // Literals.
    case AstKind::DateTimeNode:
    case AstKind::TimeNode:
    case AstKind::LocalDateTimeNode:
    case AstKind::UriNode:
    case AstKind::MissingUri:
    case AstKind::PeriodNode:
    case AstKind::RegexNode:
    case AstKind::TimeZoneNode:
    case AstKind::LocalDateNode:
    case AstKind::NullNode:
    case AstKind::LocalTimeNode:
    case AstKind::NumberNode:
    case AstKind::BooleanNode:
      // Literals get the untyped node and no stack: the method sorts out the kind, and no child is
      // translated through this walk.
      return node(s.transformLiteral(n));
    case AstKind::StringNode:
      return node(s.transformString(as<parser::StringNode>(n)));
    case AstKind::StringInterpolationNode:
      return node(s.transformStringInterpolation(as<parser::StringInterpolationNode>(n), st));
    // Constructors.
    case AstKind::ObjectNode:
      return node(s.transformObject(as<parser::ObjectNode>(n), st));
    case AstKind::KeyValuePairNode:
      return node(s.transformKeyValuePair(as<parser::KeyValuePairNode>(n), st));
    case AstKind::KeyNode:
      return node(s.transformKey(as<parser::KeyNode>(n), st));
    case AstKind::DynamicKeyNode: {
      const auto& key = as<parser::DynamicKeyNode>(n);
      const ValueNode& name = s.transformValue(*key.keyName(), st);
      // The name is translated in a statement of its own because C++ leaves the order of
      // evaluating arguments open. Written as two arguments, name and attributes could be
      // translated in either order, and the order of work on the shared stack would depend on the
      // compiler.
      return node(s.make<DynamicKeyNode>(name, s.transformOptionValue(key.attr(), st)));
    }
    case AstKind::NamespaceNode:
      return node(s.transformNamespacePrefix(as<parser::NamespaceNode>(n)));
    case AstKind::NameNode:
    case AstKind::MissingKeySelector: {
      const auto& name = as<parser::NameNode>(n);
      // A written name (x.name) is its text: no string node or value of its own.
      if (const auto* key = core::dynCast<const parser::StringNode>(name.keyName()); key && !name.ns()) {
        // The key does not pass through transform here, so its stack entry is made by hand and
        // lasts just while the name is worked out. It must be dropped before the return, or the
        // enclosing name node would no longer be on top when transform drops its own entry.
        st.pushNode(*key);
        model::QualifiedName written = s.writtenName(*key);
        st.dropNode();
        return node(s.make<LiteralNameNode>(std::move(written)));
      }
      const ValueNode& text = s.transformValue(*name.keyName(), st);
      // The namespace may still be absent here, since a key that is not a plain string also comes
      // this way. transformOptionValue takes it in either case.
      return node(NameNode::apply(s.nodes(), text, s.transformOptionValue(name.ns(), st), nullptr));
    }
    case AstKind::DynamicNameNode:
      return node(s.make<DynamicNameNode>(s.transformValue(*as<parser::DynamicNameNode>(n).keyName(), st)));
    case AstKind::NameValuePairNode: {
      const auto& pair = as<parser::NameValuePairNode>(n);
      const ValueNode& key = s.transformValue(*pair.key(), st);
      const ValueNode& val = s.transformValue(*pair.value(), st);
      // Key and value are fixed in order by the two locals above; the optional condition comes
      // last.
      return node(s.make<NameValuePairNode>(key, val, s.transformOptionValue(pair.cond(), st)));
    }
    case AstKind::AttributesNode:
      return node(s.make<AttributesNode>(s.transformValues(as<parser::AttributesNode>(n).attrs(), st)));
    case AstKind::ArrayNode:
      return node(s.transformArray(as<parser::ArrayNode>(n), st));
    case AstKind::ConditionalNode: {
      const auto& conditional = as<parser::ConditionalNode>(n);
      const ValueNode& element = s.transformValue(*conditional.value(), st);
      // The element is translated before its condition, although the condition decides about it at
      // run time.
      return node(s.make<ConditionalNode>(element, s.transformValue(*conditional.cond(), st)));
    }
    case AstKind::HeadTailArrayNode: {
      const auto& array = as<parser::HeadTailArrayNode>(n);
      const ValueNode& head = s.transformValue(*array.head(), st);
      return node(s.make<HeadTailArrayNode>(head, s.transformValue(*array.tail(), st)));
    }
    case AstKind::HeadTailObjectNode: {
      const auto& object = as<parser::HeadTailObjectNode>(n);
      const ValueNode& key = s.transformValue(*object.headKey(), st);
      const ValueNode& head = s.transformValue(*object.headValue(), st);
      // Key, head value and tail are translated in source order; only the last may sit in the
      // argument list, because the other two are finished by then.
      return node(s.make<HeadTailObjectNode>(key, head, s.transformValue(*object.tail(), st)));
    }
    case AstKind::SchemaPropertyNode:
      return node(s.transformSchemaProperty(as<parser::SchemaPropertyNode>(n), st));
    case AstKind::SchemaNode:
    case AstKind::MissingSchemaNode:
      return node(s.transformSchemaNode(as<parser::SchemaNode>(n), st));
    // Type expressions.
    case AstKind::TypeReferenceNode:
    case AstKind::TypeSelectorNode:
    case AstKind::FunctionTypeNode:
    case AstKind::FunctionParameterTypeNode:
    case AstKind::DynamicReturnTypeNode:
    case AstKind::ObjectTypeNode:
    case AstKind::KeyValueTypeNode:
    case AstKind::NameValueTypeNode:
    case AstKind::KeyTypeNode:
    case AstKind::NameTypeNode:
    case AstKind::UnionTypeNode:
    case AstKind::IntersectionTypeNode:
    case AstKind::LiteralTypeNode:
    case AstKind::NativeTypeNode:
    case AstKind::TypeParameterNode:
      // As with patterns, the type classes share a base cast and transformType makes the
      // distinction by class.
      return node(s.transformType(as<parser::CorvTypeNode>(n), st));
    // Functions and control flow.
    case AstKind::FunctionNode:
      return node(s.translateFunction(as<parser::FunctionNode>(n), std::nullopt, false, st));
    case AstKind::FunctionParameter:
    case AstKind::MissingFunctionParameter:
      partOf(n, "function");
    case AstKind::UsingNode:
      return node(s.transformUsing(as<parser::UsingNode>(n), st));
    case AstKind::DoBlockNode:
      // No wrapper here: transformDoBlock already returns a complete Translated record, so its
      // fields are passed on as it set them.
      return s.transformDoBlock(as<parser::DoBlockNode>(n), st);
    case AstKind::UsingVariableAssignment: {
      const auto& assignment = as<parser::UsingVariableAssignment>(n);
      // An assignment is translated as a variable directive with an empty annotation list. Changes
      // to transformVarDirective therefore reach both header variables and using variables.
      return node(s.transformVarDirective(*assignment.name(), *assignment.value(), {}, st));
    }
    case AstKind::NullSafeNode:
    case AstKind::NullUnSafeNode:
    case AstKind::ExistsSelectorNode:
      // The node is passed untyped, since these kinds are told apart inside the method.
      return node(s.transformSelectionWrapper(n, st));
    case AstKind::VariableReferenceNode:
      return node(s.transformVariableReference(as<parser::VariableReferenceNode>(n)));
    case AstKind::NameIdentifier:
    case AstKind::MissingNameIdentifierError:
    case AstKind::InvalidNameIdentifierError:
    case AstKind::InvalidVariableNameIdentifierError:
    case AstKind::InvalidFieldNameIdentifierError:
      // An identifier yields a slot and no node. The null pointer makes transform skip the span,
      // and transformNameSlot reads the slot from the record.
      return Translated{nullptr, s.createNameSlot(as<parser::NameIdentifier>(n).name())};
    case AstKind::UnlessNode:
    case AstKind::IfNode:
    case AstKind::DefaultNode:
    case AstKind::AndNode:
    case AstKind::OrNode:
      // Conditionals and logical operators share one method, which gets the untyped node.
      // commonValueTranslator repeats this grouping and has to stay in step with it.
      return node(s.transformControlFlow(n, st));
    case AstKind::FunctionCallNode:
      return node(s.transformFunctionCall(as<parser::FunctionCallNode>(n), st));
    case AstKind::BinaryOpNode:
      return node(s.transformBinaryOp(as<parser::BinaryOpNode>(n), st));
    case AstKind::UnaryOpNode:
      return node(s.transformUnaryOp(as<parser::UnaryOpNode>(n), st));
    // Updates.
    case AstKind::UpdateNode:
      return node(s.transformUpdate(as<parser::UpdateNode>(n), st));
    case AstKind::UpdateExpressionsNode:
      return node(s.transformUpdateExpressions(as<parser::UpdateExpressionsNode>(n), st));
    case AstKind::UpdateExpressionNode:
      return node(s.transformUpdateExpression(as<parser::UpdateExpressionNode>(n), st));
    case AstKind::FieldNameUpdateSelectorNode:
    case AstKind::AttributeNameUpdateSelectorNode:
    case AstKind::MultiFieldNameUpdateSelectorNode:
    case AstKind::ArrayIndexUpdateSelectorNode:
      return node(s.transformUpdateSelector(as<parser::UpdateSelectorNode>(n), st));
    // Kinds the translator has no case of: read by their parents' cases, or none of its input.
    case AstKind::CommentNode:
    // These kinds are listed one by one instead of caught by a default, so that a newly added kind
    // stands out. They all leave the switch and reach the throw below it.
    case AstKind::InputDirective:
    case AstKind::ContentType:
    case AstKind::MissingFormatDefinition:
    case AstKind::DataFormatId:
    case AstKind::MissingDataFormatDefinition:
    case AstKind::DirectiveOptionName:
    case AstKind::ImportDirective:
    case AstKind::ImportedElement:
    case AstKind::ImportedElements:
    case AstKind::AnnotationDirectiveNode:
    case AstKind::AnnotationParameterNode:
    case AstKind::AnnotationParametersNode:
    case AstKind::ErrorDirectiveNode:
    case AstKind::PublicScopeNode:
    case AstKind::PrivateScopeNode:
    case AstKind::InternalScopeNode:
    case AstKind::AnnotationNode:
    case AstKind::AnnotationArgumentNode:
    case AstKind::AnnotationArgumentsNode:
    case AstKind::FunctionParameters:
    case AstKind::OverloadedFunctionNode:
    case AstKind::FunctionCallParametersNode:
    case AstKind::UsingVariableAssignments:
    case AstKind::PatternExpressionsNode:
    case AstKind::TypeParametersListNode:
    case AstKind::TypeParametersApplicationListNode:
    case AstKind::MissingExpressionErrorAstNode:
    case AstKind::MissingFunctionDefinitionErrorAstNode:
    case AstKind::MissingSelectorExpressionErrorAstNode:
    case AstKind::MissingTokenErrorAstNode:
    case AstKind::Other:
      break;
  }
  // Reached through the break above, and also by a kind value that matches no enumerator. The
  // message names the syntax class, which tells a maintainer which case is wanted.
  throw runtime::InternalErrorException(n.location(),
                                        "No conversion available for class corvane::parser::" + n.productPrefix());
}

}  // namespace

// Full translation of one node, giving the whole record: node, slot, value or directive. Callers
// that want just a value or a slot use transformValue or transformNameSlot, which avoid this path
// for the usual kinds.
Translated DefaultEngineGrammarTransformation::transform(const AstNode& n, TransformationStack& stack) {
  // The entry must be there before the dispatch, so that methods called for the children find this
  // node above its ancestors on the stack.
  stack.pushNode(n);
  Translated result = translateNode(*this, n, stack);
  // The node stores the syntax node's span: its location object is made only when asked.
  if (result.node) locateNodeHeldBy(*result.node, n, nodes());
  // Dropped after the children have removed their own entries, so the stack is back at the height
  // it had on entry.
  stack.dropNode();
  return result;
}

namespace {

// The translator of the value kinds a body holds most, each giving a value node; null for every
// other kind (transform's dispatch answers those).
using ValueTranslator = const ValueNode& (*)(Self&, const AstNode&, TransformationStack&);

// Picks a function by kind without calling it, so transformValue can do the stack and span work
// once around whichever is chosen. The calls repeat those of translateNode for the same kinds; if
// one is changed there, it must be changed here too, or a node would translate differently
// depending on who asked.
ValueTranslator commonValueTranslator(AstKind kind) {
  switch (kind) {
    case AstKind::VariableReferenceNode:
      // The lambda captures nothing, which is what lets it convert to a plain function pointer.
      // The written return type is needed as well: without it the lambda would return a copy by
      // value, and its type would not match ValueTranslator.
      return [](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& {
        return s.transformVariableReference(as<parser::VariableReferenceNode>(n));
      };
    case AstKind::BinaryOpNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformBinaryOp(as<parser::BinaryOpNode>(n), st);
      };
    case AstKind::NumberNode:
    case AstKind::BooleanNode:
    case AstKind::NullNode:
      // The stack parameter stays unnamed because literals do not use it, but it must be in the
      // signature for the pointer type to fit.
      return [](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& { return s.transformLiteral(n); };
    case AstKind::StringNode:
      return [](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& {
        return s.transformString(as<parser::StringNode>(n));
      };
    case AstKind::ObjectNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformObject(as<parser::ObjectNode>(n), st);
      };
    case AstKind::KeyValuePairNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformKeyValuePair(as<parser::KeyValuePairNode>(n), st);
      };
    case AstKind::KeyNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformKey(as<parser::KeyNode>(n), st);
      };
    case AstKind::ArrayNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformArray(as<parser::ArrayNode>(n), st);
      };
    case AstKind::IfNode:
    case AstKind::UnlessNode:
    case AstKind::DefaultNode:
    case AstKind::AndNode:
    case AstKind::OrNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformControlFlow(n, st);
      };
    case AstKind::FunctionCallNode:
      return [](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformFunctionCall(as<parser::FunctionCallNode>(n), st);
      };
    // Null is a normal answer, not an error. A unary operator, for example, is absent from this
    // table and takes the full dispatch.
    default:
      return nullptr;
  }
}

}  // namespace

// Translates a node where a value is required. The result is a reference, so callers need no null
// check: either there is a value node or an exception is thrown.
const ValueNode& DefaultEngineGrammarTransformation::transformValue(const AstNode& n, TransformationStack& stack) {
  // transform's steps without the dispatch's Translated record: the same stack entry, node and place.
  if (const ValueTranslator translate = commonValueTranslator(n.kind())) {
    // Push, translate, locate, drop: the order is the same as in transform and must stay so, since
    // children may look at the stack during the translation.
    stack.pushNode(n);
    const ValueNode& made = translate(*this, n, stack);
    // The constness is cast away because the span is stored after the node is made, the one late
    // change to an otherwise finished node.
    locateNodeHeldBy(const_cast<ValueNode&>(made), n, nodes());
    stack.dropNode();
    return made;
  }
  Translated result = transform(n, stack);
  // The value field is used when the static type was known to be a value. Otherwise the runtime
  // class decides, which covers nodes whose method returns a more general type.
  const ValueNode* value = result.value ? result.value : core::dynCast<const ValueNode>(result.node);
  if (!value) {
    // The syntax node has a translation, but not one that can stand where a value is expected.
    // Stopping here keeps a null from being dereferenced below.
    throw runtime::InternalErrorException(n.location(), "The translation of " + n.productPrefix() + " is no value node");
  }
  return *value;
}

// Translates a list front to back, keeping order and length: three syntax nodes give three
// pointers, and an empty span gives an empty vector. No result is null, because transformValue
// returns a reference, but the input pointers must not be null either, as they are dereferenced
// unchecked.
std::vector<const ValueNode*> DefaultEngineGrammarTransformation::transformValues(std::span<AstNode* const> all,
                                                                                  TransformationStack& stack) {
  std::vector<const ValueNode*> values;
  values.reserve(all.size());
  for (const AstNode* one : all) values.push_back(&transformValue(*one, stack));
  return values;
}

// Gives the slot for a name. For the listed kinds no stack entry is made and no span stored, since
// an identifier has no translated node to put one on.
NameSlot DefaultEngineGrammarTransformation::transformNameSlot(const parser::NameIdentifier& name,
                                                               TransformationStack& stack) {
  // The dispatch's case of an identifier class, taken without the dispatch.
  switch (name.kind()) {
    case AstKind::NameIdentifier:
    case AstKind::MissingNameIdentifierError:
    case AstKind::InvalidNameIdentifierError:
    case AstKind::InvalidVariableNameIdentifierError:
    case AstKind::InvalidFieldNameIdentifierError:
      // This is the same call as in translateNode's identifier case, so the two lists of kinds
      // have to agree.
      return createNameSlot(name.name());
    default:
      break;
  }
  // An identifier class with a kind outside the list still gets the regular dispatch, and is
  // accepted only if that produces a slot.
  Translated result = transform(name, stack);
  if (!result.slot) throw runtime::InternalErrorException(name.location(), "A name gave no slot");
  return *result.slot;
}

// Answers yes unless an annotation says otherwise. An identifier without the mark counts as
// needing it, so only a mark whose needMaterialize() is false turns it off.
bool DefaultEngineGrammarTransformation::needsMaterialization(const parser::NameIdentifier& name) {
  const auto* mark = name.annotation<parser::MaterializeVariableAnnotation>();
  return !mark || mark->needMaterialize();
}

// Raises a compilation error rather than an internal one, to separate a construct that has no
// executable form from a tree the translator should not have met. It does not return normally.
// With "schema" as the second argument the message ends in "(no executable schema nodes)".
void DefaultEngineGrammarTransformation::notTranslatableYet(const AstNode& n, std::string_view what) {
  throw runtime::CompilationExecutionException(
      n.location(), n.productPrefix() + " is not translatable yet (no executable " + std::string(what) + " nodes)");
}

}  // namespace corvane::interpreted
