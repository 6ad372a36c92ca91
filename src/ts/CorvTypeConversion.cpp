// The conversion of type expressions into static types (CorvType::apply): structural, by the node's
// exact kind; names outside the built-in table become lazily resolved references bound to the
// resolver, selectors lazily resolved selector types. Then schema, metadata, documentation and
// location finish the result.
#include "ts/CorvTypeConversion.h"

#include <optional>
#include <stdexcept>

#include "grammar/literals/TypeLiteral.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "ts/ReferenceTypes.h"
#include "ts/SystemCorvTypes.h"
#include "ts/TypeSteps.h"
#include "ts/Types.h"
#include "utils/StringEscapeHelper.h"

namespace corvane::ts {

namespace {

using namespace corvane::parser;

// Recursion runs through apply, not convert, so a nested type expression gets its own schema,
// documentation and location just as the outermost one does. The object only holds the resolver
// and the arena for one conversion; the types it makes live in the arena.
class Conversion {
 public:
  Conversion(CorvTypeReferenceResolver& resolver, TypeArena& arena) : resolver_(resolver), arena_(arena) {}

  CorvType* apply(const CorvTypeNode& node) {
    enterTypeStep();
    // finish writes into the type that convert returns, so convert must hand back an object made
    // for this node. A shared built-in returned here would collect the locations and metadata of
    // unrelated expressions.
    CorvType* type = convert(node);
    finish(node, *type);
    return type;
  }

 private:
  CorvType* convert(const CorvTypeNode& node) {
    switch (node.kind()) {
      case AstKind::ObjectTypeNode: {
        const auto& object = static_cast<const ObjectTypeNode&>(node);
        Properties properties;
        for (const auto* property : object.properties()) {
          const CorvType* converted = apply(*property);
          // A property that does not convert to a key-value pair is left out of the object type
          // without an error.
          if (const auto* pair = converted->as<KeyValuePairType>()) properties.push_back(pair);
        }
        return arena_.make<ObjectType>(std::move(properties), object.close(), object.ordered());
      }
      case AstKind::NameTypeNode: {
        const auto& name = static_cast<const NameTypeNode&>(node);
        // A name node without a local name gives a NameType that carries no qualified name.
        if (!name.localName()) return arena_.make<NameType>();
        std::optional<std::string> ns;
        // The prefix is resolved during the conversion, unlike type references, which wait until
        // they are asked. Without a prefix the namespace stays unset.
        if (name.ns()) ns = resolver_.resolveNamespace(*name.ns());
        return arena_.make<NameType>(QName{*name.localName(), std::move(ns), false});
      }
      case AstKind::KeyValueTypeNode: {
        const auto& pair = static_cast<const KeyValueTypeNode&>(node);
        const CorvType* key = apply(*pair.key());
        CorvType* value = apply(*pair.value());
        return KeyValuePairType::make(arena_, key, value, pair.optional(), pair.repeated());
      }
      case AstKind::KeyTypeNode: {
        const auto& key = static_cast<const KeyTypeNode&>(node);
        const CorvType* name = apply(*key.name());
        std::vector<const NameValuePairType*> attrs;
        for (const auto* attr : key.attrs()) {
          // Only name-value attributes can be cast below; an attribute of another kind is skipped.
          if (attr->kind() != AstKind::NameValueTypeNode) continue;
          const auto& attribute = static_cast<const NameValueTypeNode&>(*attr);
          attrs.push_back(arena_.make<NameValuePairType>(apply(*attribute.name()), apply(*attribute.value()),
                                                         attribute.optional()));
        }
        return arena_.make<KeyType>(name, std::move(attrs));
      }
      case AstKind::NameValueTypeNode: {
        const auto& attribute = static_cast<const NameValueTypeNode&>(node);
        return arena_.make<NameValuePairType>(apply(*attribute.name()), apply(*attribute.value()),
                                              attribute.optional());
      }
      case AstKind::TypeParameterNode: {
        const auto& parameter = static_cast<const TypeParameterNode&>(node);
        // A parameter without a base has a null upper bound, which the comparison of type
        // parameters treats as a case of its own.
        const CorvType* top = parameter.base() ? apply(*parameter.base()) : nullptr;
        return arena_.make<TypeParameter>(parameter.name()->name(), top);
      }
      case AstKind::FunctionTypeNode: {
        const auto& function = static_cast<const FunctionTypeNode&>(node);
        std::vector<FunctionTypeParameter> params;
        for (std::size_t i = 0; i < function.args().size(); ++i) {
          const auto* arg = function.args()[i];
          // An unnamed parameter is named by its position in dollar signs: the first is "$", the
          // third "$$$". The lengths differ, so two unnamed parameters of one function never share
          // a name.
          std::string name = arg->name() ? arg->name()->name() : std::string(i + 1, '$');
          params.push_back(FunctionTypeParameter{std::move(name), apply(*arg), arg->optional(), nullptr});
        }
        // The list of type parameters is empty: a function type written as an expression declares
        // none of its own here.
        return arena_.make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(params),
                                         apply(*function.returnType()));
      }
      case AstKind::UnionTypeNode: return arena_.make<UnionType>(members(static_cast<const UnionTypeNode&>(node).of()));
      case AstKind::IntersectionTypeNode:
        return arena_.make<IntersectionType>(members(static_cast<const IntersectionTypeNode&>(node).of()));
      case AstKind::NativeTypeNode: {
        // The built-in is cloned because finish will write the location and perhaps metadata into
        // it. An id that the table does not know gives NothingType instead of an exception.
        const auto* builtIn = CorvType::getSimpleType(static_cast<const NativeTypeNode&>(node).typeId());
        return builtIn ? builtIn->cloneType(arena_) : arena_.make<NothingType>();
      }
      case AstKind::TypeSelectorNode: return selector(static_cast<const TypeSelectorNode&>(node));
      case AstKind::TypeReferenceNode: return reference(static_cast<const TypeReferenceNode&>(node));
      case AstKind::FunctionParameterTypeNode:
        // The value type comes back from apply already finished, and the outer apply then finishes
        // the same object again with the parameter node. The location of the parameter node is
        // therefore written last.
        return apply(*static_cast<const FunctionParameterTypeNode&>(node).valueType());
      case AstKind::LiteralTypeNode: return literal(static_cast<const LiteralTypeNode&>(node));
      default:
        throw TypeConversionException("Type Node `" + node.toString() +
                                      "` is not supported. Please report this as a bug with the script.");
    }
  }

  // Converts in written order and keeps one result per node. Unions, intersections and type
  // arguments all rely on this, since later comparisons go position by position.
  Types members(const CorvTypeNodes& nodes) {
    Types converted;
    converted.reserve(nodes.size());
    for (const auto* member : nodes) converted.push_back(apply(*member));
    return converted;
  }

  // Tells "no arguments written" (nullopt) from a list that is present, even if empty. The
  // difference stays in SimpleReferenceType, where only a reference without a list can stand for a
  // type parameter.
  std::optional<Types> arguments(const TypeReferenceNode& node) {
    if (!node.typeArguments()) return std::nullopt;
    return members(*node.typeArguments());
  }

  CorvType* reference(const TypeReferenceNode& node) {
    const std::string& name = node.variable()->name();
    // The arguments are converted before the name is looked at, so an unsupported argument throws
    // even where the result is dropped, as for the second argument of an array or any argument of
    // a simple built-in.
    auto written = arguments(node);
    // A name written with a loader skips the built-in names below and is left to the resolver,
    // even if it is spelled like one of them.
    const bool bare = !node.variable()->loader();
    // The array and type names come before the simple table because they take an argument. Only
    // the first one is used, and without one the element is AnyType, so a plain array name means
    // an array of anything.
    if (bare && name == grammar::TypeLiteral::ARRAY) {
      return arena_.make<ArrayType>(written && !written->empty() ? written->front() : arena_.make<AnyType>());
    }
    if (bare && name == grammar::TypeLiteral::TYPE) {
      return arena_.make<TypeType>(written && !written->empty() ? written->front() : arena_.make<AnyType>());
    }
    if (bare) {
      if (const auto* builtIn = CorvType::getSimpleType(name)) return builtIn->cloneType(arena_);
    }
    // This name gives AnyType with or without a loader, so no lazy reference is made that the
    // resolver would have to look up.
    if (name == NameIdentifier::INSERTED_FAKE_VARIABLE_NAME) return arena_.make<AnyType>();
    // The holder is given the arguments before the next line moves them away; swapping the two
    // steps would leave it an emptied list. It also keeps the address of the resolver for the
    // later lookup.
    const auto* holder = arena_.make<DefaultTypeReference>(node.variable(), written, &resolver_);
    return arena_.make<SimpleReferenceType>(node.variable(), std::move(written), holder);
  }

  CorvType* selector(const TypeSelectorNode& node) {
    const CorvType* selectedFrom = apply(*node.corvTypeNode());
    const AstNode* keyName = node.selector()->keyName();
    // The key must be known now, as it becomes part of the type. This test comes before the one on
    // the selected type, so an interpolated key throws even where the result would have been
    // AnyType.
    if (keyName->kind() == AstKind::StringInterpolationNode) {
      throw TypeConversionException("String interpolation is not supported on Type Selectors.");
    }
    std::string key(literalValueOf(keyName).value_or(""));
    // Selecting is supported only from a reference. From a type written in place, such as an
    // object type, the result is AnyType and no holder is made.
    if (!selectedFrom->isReference()) return arena_.make<AnyType>();
    const NamespaceNode* prefix = node.selector()->ns();
    const auto* holder =
        arena_.make<TypeSelectorReference>(prefix, key, selectedFrom, node.selector()->location(), &resolver_);
    // The key is moved only here, after the holder above has received it.
    return arena_.make<TypeSelectorType>(prefix, std::move(key), selectedFrom, holder);
  }

  // Joins the parts of an interpolated string when each one is a plain string: parts "a" and "b"
  // give "ab". One expression or null element gives nullopt, while a string without elements gives
  // an empty text, which still counts as a literal.
  static std::optional<std::string> plainText(const StringInterpolationNode& node) {
    std::string text;
    for (const AstNode* element : node.elements()) {
      if (!element || element->kind() != AstKind::StringNode) return std::nullopt;
      text += static_cast<const StringNode*>(element)->value();
    }
    return text;
  }

  CorvType* literal(const LiteralTypeNode& node) {
    const AstNode* value = node.value();
    switch (value->kind()) {
      case AstKind::NumberNode:
        return arena_.make<NumberType>(std::string(static_cast<const NumberNode*>(value)->literalValue()));
      case AstKind::StringNode:
        return arena_.make<StringType>(std::string(static_cast<const StringNode*>(value)->value()));
      case AstKind::BooleanNode:
        // Any text other than "true" makes the false literal type.
        return arena_.make<BooleanType>(static_cast<const BooleanNode*>(value)->literalValue() == "true");
      case AstKind::StringInterpolationNode:
        // A back-tick string: a literal when it interpolates nothing.
        if (std::optional<std::string> text = plainText(*static_cast<const StringInterpolationNode*>(value)))
          return arena_.make<StringType>(std::move(*text));
        // A string that does interpolate something has no fixed text and ends in the same
        // exception as an unsupported literal.
        [[fallthrough]];
      default:
        throw TypeConversionException("Type Node `" + value->toString() +
                                      "` is not supported as Literal Type. Please report this as a bug with the script.");
    }
  }

  void finish(const CorvTypeNode& node, CorvType& type) {
    // Only some node kinds can carry a schema; either of its two parts, constraints and metadata,
    // may be missing independently of the other.
    if (core::isa<CorvTypeNodeWithSchema>(&node)) {
      if (const SchemaNode* schema = node.asSchema()) addConstraints(*schema, type);
      if (const SchemaNode* metadata = node.asTypeSchema()) CorvTypeMetadataAnnotator(arena_).annotate(*metadata, type);
    }
    if (const CommentNode* doc = node.corvDoc()) {
      type.withDocumentation(arena_, std::string(doc->literalValue()), doc->location());
    }
    // The location is set for each node, with or without schema and documentation, and replaces
    // the one a cloned built-in may have brought along.
    type.withLocation(node.location());
  }

  void addConstraints(const SchemaNode& schema, CorvType& type) {
    // An empty schema still leaves a mark, so that the type can be told from one written without a
    // schema.
    if (schema.properties().empty()) {
      type.markWithEmptyMetadataConstraint();
      return;
    }
    for (const auto* property : schema.properties()) {
      // Entries with a computed name or without a value are passed over silently, as are those
      // whose value is not a literal.
      if (!property->name() || property->name()->kind() != AstKind::StringNode || !property->value()) continue;
      const auto* value = property->value();
      if (!core::dynCast<LiteralExpressionValueAstNode>(value)) continue;
      std::string name(static_cast<const StringNode*>(property->name())->value());
      std::string text;
      if (value->kind() == AstKind::StringNode) {
        const auto* string = static_cast<const StringNode*>(value);
        text = utils::StringEscapeHelper::unescapeString(string->value(), static_cast<char>(string->quotedBy().value_or(u'"')),
                                                         string->location());
      } else {
        // Constraints hold text whatever the literal's kind: a value of 3 is stored as "3". Only
        // strings need unescaping, done in the branch above.
        text = std::string(literalValueOf(value).value_or(""));
      }
      type.withMetadataConstraint(MetadataConstraint{std::move(name), std::move(text)});
    }
  }

  CorvTypeReferenceResolver& resolver_;
  TypeArena& arena_;
};

}  // namespace

SchemaNodeOrigin schemaNodeOrigin(const parser::SchemaNode& schema) {
  return schema.isAnnotatedWith<parser::MetadataAnnotationSchemaAnnotation>() ? SchemaNodeOrigin::AnnotationSchemaNode
                                                                             : SchemaNodeOrigin::ExplicitSchemaNode;
}

void CorvTypeMetadataAnnotator::annotate(const parser::SchemaNode& schema, CorvType& type) {
  const SchemaNodeOrigin origin = schemaNodeOrigin(schema);
  // Marked before the loop, so a type whose metadata is empty, or whose entries are all skipped,
  // still counts as having metadata.
  type.markWithEmptyMetadata();
  for (const auto* property : schema.properties()) {
    auto name = literalValueOf(property->name());
    if (!name || !property->value()) continue;
    type.withMetadata(Metadata{std::string(*name), value(*property->value()), origin});
  }
}

const MetadataValue* CorvTypeMetadataAnnotator::value(const parser::AstNode& node) {
  using namespace corvane::parser;
  const CorvLocationRef location = node.location();
  // Strings must be handled before the general literal branch, which would take their text without
  // resolving the escapes.
  if (node.kind() == AstKind::StringNode) {
    const auto& string = static_cast<const StringNode&>(node);
    std::string text = utils::StringEscapeHelper::unescapeString(
        string.value(), static_cast<char>(string.quotedBy().value_or(u'"')), location);
    return arena_.make<LiteralMetadataValue>(std::move(text), SystemCorvTypes::getLiteralTypeByNode(node.kind()),
                                             location);
  }
  if (core::isa<LiteralExpressionValueAstNode>(&node)) {
    // A literal kind without a plain type is not settled here; it goes on through the tests below
    // and can end as an unknown value.
    if (const CorvType* literalType = SystemCorvTypes::getLiteralTypeByNode(node.kind())) {
      return arena_.make<LiteralMetadataValue>(std::string(literalValueOf(&node).value_or("")), literalType,
                                               location);
    }
  }
  if (node.kind() == AstKind::ArrayNode) {
    std::vector<const MetadataValue*> elements;
    // An element that cannot be expressed becomes an unknown value inside the array, and the other
    // elements are kept.
    for (const auto* element : static_cast<const ArrayNode&>(node).elements()) elements.push_back(value(*element));
    return arena_.make<ArrayMetadataValue>(std::move(elements), location);
  }
  if (node.kind() == AstKind::ObjectNode) {
    std::vector<const KeyValuePairMetadataValue*> properties;
    for (const auto* element : static_cast<const ObjectNode&>(node).elements()) {
      // Objects are stricter than arrays: one element that is not a simple pair makes the whole
      // object unknown, since its set of keys can no longer be stated.
      if (element->kind() != AstKind::KeyValuePairNode) return arena_.make<UnknownMetadataValue>(location);
      const auto& pair = static_cast<const KeyValuePairNode&>(*element);
      const auto* key = pair.key() && pair.key()->kind() == AstKind::KeyNode ? static_cast<const KeyNode*>(pair.key()) : nullptr;
      auto keyText = key ? literalValueOf(key->keyName()) : std::nullopt;
      // A pair with a condition may or may not be present, so it too makes the whole object
      // unknown, as does a key without literal text.
      if (!keyText || pair.cond()) return arena_.make<UnknownMetadataValue>(location);
      properties.push_back(
          arena_.make<KeyValuePairMetadataValue>(std::string(*keyText), value(*pair.value()), pair.location()));
    }
    return arena_.make<ObjectMetadataValue>(std::move(properties), location);
  }
  // The variable is recorded by its full name only; its value is not looked up.
  if (node.kind() == AstKind::VariableReferenceNode) {
    return arena_.make<VariableReferenceMetadataValue>(
        static_cast<const VariableReferenceNode&>(node).variable()->fullQualifiedName(), location);
  }
  return arena_.make<UnknownMetadataValue>(location);
}

// The result belongs to the arena, and its lazy references keep a pointer to the resolver. Both
// must therefore outlive the returned type, not just this call.
CorvType* CorvType::apply(const parser::CorvTypeNode& node, CorvTypeReferenceResolver& resolver, TypeArena& arena) {
  return Conversion(resolver, arena).apply(node);
}

}  // namespace corvane::ts
