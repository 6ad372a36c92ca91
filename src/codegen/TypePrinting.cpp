// Match cases, type expressions, type declarations and bracketed type lists. A type's recorded
// parentheses are printed here, not by the wrapper, because its type schema may stand inside or
// outside of them.
#include "codegen/CodeGenerator.h"
#include "codegen/NodeClasses.h"
#include "utils/StringEscapeHelper.h"

namespace corvane::codegen {

using namespace parser;

// Most cases write only their test and leave the arrow and the result to the shared end of the
// method. The default case writes its own arrow and returns early, and an unknown kind throws
// before any text is written.
void CodeGenerator::generatePattern(const AstNode& node) {
  const auto named = [](const NameIdentifier* name) { return name && !isImplicitParameter(*name); };
  // Joins an optional name, a separator and a keyword, for any pattern type with name() and
  // pattern(). A literal case gives `x: 1` or just `1`; a type case gives `x is T` or `is T`, the
  // separator being dropped along with the name.
  const auto testing = [&](const auto& pattern, std::string_view namedSeparator, std::string_view word) {
    if (named(pattern.name())) {
      generate(pattern.name());
      writer_.print(namedSeparator);
    }
    writer_.print(word);
    generate(pattern.pattern());
  };
  switch (node.kind()) {
    case AstKind::LiteralPatternNode: testing(as<LiteralPatternNode>(node), ": ", ""); break;
    case AstKind::TypePatternNode: testing(as<TypePatternNode>(node), " ", "is "); break;
    case AstKind::RegexPatternNode: testing(as<RegexPatternNode>(node), " ", "matches "); break;
    case AstKind::ExpressionPatternNode: {
      const auto& pattern = as<ExpressionPatternNode>(node);
      // The name goes to generate without the `named` test that the other cases apply.
      generate(pattern.name());
      writer_.print(" if ");
      generate(pattern.pattern());
      break;
    }
    case AstKind::EmptyArrayPatternNode: writer_.print("[]"); break;
    case AstKind::EmptyObjectPatternNode: writer_.print("{}"); break;
    case AstKind::DeconstructArrayPatternNode: {
      const auto& pattern = as<DeconstructArrayPatternNode>(node);
      writer_.print("[");
      generate(pattern.head());
      writer_.print(" ~ ");
      generate(pattern.tail());
      writer_.print("]");
      break;
    }
    case AstKind::DeconstructObjectPatternNode: {
      const auto& pattern = as<DeconstructObjectPatternNode>(node);
      writer_.print("{");
      generate(pattern.headKey());
      writer_.print(": ");
      generate(pattern.headValue());
      writer_.print(" ~ ");
      generate(pattern.tail());
      writer_.print("}");
      break;
    }
    case AstKind::DefaultPatternNode: {
      const auto& pattern = as<DefaultPatternNode>(node);
      writer_.print("else ");
      if (named(pattern.name())) generate(pattern.name());
      writer_.print("-> ");
      generate(pattern.onMatch());
      // Leaves before the shared end, which would write a second arrow and the result again.
      return;
    }
    default: throw UnprintableNodeError("The source printer has no form for the case " + node.productPrefix());
  }
  writer_.print(" -> ");
  // Every kind that reaches this point must derive from PatternExpressionNode for the cast to
  // hold.
  generate(as<PatternExpressionNode>(node).onMatch());
}

// Writes one "(" per recorded mark, then annotations, the form itself and its schemas. The closing
// parentheses come either just before the first schema that stood outside them or at the very end,
// with `closed` making sure they are written once.
void CodeGenerator::generateType(const CorvTypeNode& type) {
  const std::vector<EnclosedMarkAnnotation*> marks = type.annotationsBy<EnclosedMarkAnnotation>();
  // Only the end of the first mark is compared with schema positions, and its location is read
  // unchecked, so a mark must carry one. The 0 used without marks has no effect, as `closed` then
  // starts out true.
  const std::int32_t enclosedEnd = marks.empty() ? 0 : marks.front()->location()->endIndex();
  for (std::size_t i = 0; i < marks.size(); ++i) writer_.print("(");
  bool closed = marks.empty();
  // A schema written after the recorded parentheses (`(A | B) {m: 1}`) follows them.
  const bool schemaOutside = !marks.empty() && type.asSchema() && type.asSchema()->locationStartIndex() > enclosedEnd;
  const auto annotations = [&] {
    if (const AnnotationNodes* written = codeAnnotationsOf(&type)) printAnnotations(*written, "\n");
  };
  // Decides what happens to an empty schema: Always prints it, NonEmpty drops it, None drops any
  // schema.
  enum class SchemaRule { None, Always, NonEmpty };
  // The schema is written before the type schema, and the cases must call this after their own
  // text, since it may close the recorded parentheses.
  const auto schemas = [&](SchemaRule rule, bool typeSchema) {
    const SchemaNode* schema = type.asSchema();
    if (schema && (rule == SchemaRule::Always || (rule == SchemaRule::NonEmpty && !schema->properties().empty()))) {
      if (schemaOutside && !closed) {
        for (std::size_t i = 0; i < marks.size(); ++i) writer_.print(")");
        closed = true;
      }
      writer_.print(" ");
      generate(schema);
    }
    const SchemaNode* metadata = typeSchema ? type.asTypeSchema() : nullptr;
    // Inserted metadata is left out here whatever printInjectedNodes says.
    if (metadata && AstNodeHelper::notInjectedNode(*metadata)) {
      // The type schema is placed by its own position, so the two may fall on different sides. For
      // `(A {m: 1}) <~ t` the first block writes the schema inside, and this one closes the
      // parenthesis before ` <~ `.
      if (!closed && metadata->locationStartIndex() > enclosedEnd) {
        for (std::size_t i = 0; i < marks.size(); ++i) writer_.print(")");
        closed = true;
      }
      writer_.print(" <~ ");
      generate(metadata);
    }
  };
  switch (type.kind()) {
    case AstKind::TypeReferenceNode: {
      const auto& reference = as<TypeReferenceNode>(type);
      annotations();
      // A loader comes before the name and is joined to it by "!", as in `loader!name`.
      if (reference.variable()->loader()) {
        writer_.print(*reference.variable()->loader());
        writer_.print("!");
      }
      writer_.print(reference.variable()->name());
      if (reference.typeArguments()) generateBracketedTypeList(*reference.typeArguments());
      schemas(SchemaRule::NonEmpty, true);
      break;
    }
    case AstKind::UnionTypeNode:
    case AstKind::IntersectionTypeNode: {
      annotations();
      const CorvTypeNodes& members =
          type.kind() == AstKind::UnionTypeNode ? as<UnionTypeNode>(type).of() : as<IntersectionTypeNode>(type).of();
      // Without these parentheses `A | B {m: 1}` would give the schema to `B` alone. When the
      // schema stood outside recorded parentheses, those already group the members and no second
      // pair is needed.
      const bool withSchema = type.asSchema() != nullptr && !schemaOutside;
      if (withSchema) writer_.print("(");
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) writer_.print(type.kind() == AstKind::UnionTypeNode ? " | " : " & ");
        // A function type would take the members after it as its result's.
        const bool enclose = i + 1 < members.size() && members[i]->kind() == AstKind::FunctionTypeNode &&
                             members[i]->annotationsBy<EnclosedMarkAnnotation>().empty();
        if (enclose) writer_.print("(");
        generate(members[i]);
        if (enclose) writer_.print(")");
      }
      if (withSchema) writer_.print(")");
      schemas(SchemaRule::Always, true);
      break;
    }
    case AstKind::ObjectTypeNode:
      annotations();
      generateObjectType(type);
      schemas(SchemaRule::Always, true);
      break;
    case AstKind::KeyValueTypeNode: {
      const auto& property = as<KeyValueTypeNode>(type);
      // A key that is not a KeyTypeNode is an expression of another type and is set in
      // parentheses, as in `(K): V`.
      const bool keyType = property.key() && property.key()->kind() == AstKind::KeyTypeNode;
      if (!keyType) writer_.print("(");
      if (property.key()) generateType(*property.key());
      if (!keyType) writer_.print(")");
      // The repeat mark comes before the optional mark, so a key with both reads `name*?: T`.
      if (property.repeated()) writer_.print("*");
      if (property.optional()) writer_.print("?");
      writer_.print(": ");
      if (property.value()) generateType(*property.value());
      break;
    }
    case AstKind::KeyTypeNode: {
      const auto& key = as<KeyTypeNode>(type);
      annotations();
      generateNameForm(*key.name());
      // The attribute list is left out altogether when empty, so no bare ` @()` appears after the
      // name.
      if (!key.attrs().empty()) {
        writer_.print(" @(");
        for (std::size_t i = 0; i < key.attrs().size(); ++i) {
          if (i > 0) writer_.printSpace(",");
          generate(key.attrs()[i]);
        }
        writer_.print(")");
      }
      break;
    }
    case AstKind::NameValueTypeNode: {
      const auto& attribute = as<NameValueTypeNode>(type);
      generateNameForm(*attribute.name());
      if (attribute.optional()) writer_.print("?");
      writer_.print(": ");
      generate(attribute.value());
      break;
    }
    case AstKind::NameTypeNode: generateNameForm(as<NameTypeNode>(type)); break;
    case AstKind::FunctionTypeNode: {
      const auto& function = as<FunctionTypeNode>(type);
      annotations();
      writer_.print("(");
      for (std::size_t i = 0; i < function.args().size(); ++i) {
        if (i > 0) writer_.print(", ");
        generate(function.args()[i]);
      }
      writer_.print(") -> ");
      generate(function.returnType());
      schemas(SchemaRule::Always, true);
      break;
    }
    case AstKind::FunctionParameterTypeNode: {
      const auto& parameter = as<FunctionParameterTypeNode>(type);
      // The optional mark is tied to the name, giving `a?: T`; an unnamed parameter is written as
      // its type alone.
      if (parameter.name()) {
        generate(parameter.name());
        if (parameter.optional()) writer_.print("?");
        writer_.print(": ");
      }
      generate(parameter.valueType());
      break;
    }
    case AstKind::TypeParameterNode: {
      const auto& parameter = as<TypeParameterNode>(type);
      writer_.print(parameter.name()->name());
      // The bound is optional: `T <: Base` with one, `T` without.
      if (parameter.base()) {
        writer_.print(" <: ");
        generate(parameter.base());
      }
      break;
    }
    case AstKind::TypeSelectorNode: {
      const auto& selector = as<TypeSelectorNode>(type);
      annotations();
      generate(selector.corvTypeNode());
      writer_.print(".");
      generate(selector.selector());
      schemas(SchemaRule::NonEmpty, true);
      break;
    }
    case AstKind::LiteralTypeNode:
      annotations();
      generate(as<LiteralTypeNode>(type).value());
      schemas(SchemaRule::NonEmpty, true);
      break;
    case AstKind::NativeTypeNode: {
      // The type id ends its line, so a non-empty schema starts on the next one and the
      // indentation has to be written explicitly.
      writer_.println(as<NativeTypeNode>(type).typeId());
      const SchemaNode* schema = type.asSchema();
      if (schema && !schema->properties().empty()) {
        writer_.printIndent();
        writer_.print(" ");
        generate(schema);
      }
      break;
    }
    case AstKind::DynamicReturnTypeNode: writer_.print("?"); break;
    default: throw UnprintableNodeError("The source printer has no form for the type " + type.productPrefix());
  }
  // Reached with `closed` false when no schema stood outside the parentheses. One ")" is written
  // for each mark, matching the loop at the start.
  if (!closed)
    for (std::size_t i = 0; i < marks.size(); ++i) writer_.print(")");
}

// The marks are mirrored around the properties, giving `{-| ... |-}` for an object that is both
// ordered and closed. The reversed order at the end must be kept.
void CodeGenerator::generateObjectType(const AstNode& node) {
  const auto& object = as<ObjectTypeNode>(node);
  const CorvTypeNodes& properties = object.properties();
  // An empty object that is closed or ordered does not take this shortcut, because its marks must
  // still be shown: a closed one comes out as `{|  |}`, with both padding blanks.
  if (properties.empty() && !object.close() && !object.ordered()) {
    // Not the name `Object`, which a declaration of the script may shadow.
    writer_.print("{}");
    return;
  }
  // An object inside a bracketed type list stays on one line, whatever the setting says.
  const bool multiLine = settings_.multiLineObjectTypes && !properties.empty() && !insideParameterList_;
  writer_.print("{");
  if (object.ordered()) writer_.print("-");
  if (object.close()) writer_.print("|");
  if (multiLine) {
    writer_.println();
    writer_.indent();
  } else {
    writer_.print(" ");
  }
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) {
      writer_.print(",");
      // Within this loop the properties are not empty, so the test gives the same answer as
      // `multiLine`.
      if (settings_.multiLineObjectTypes && !insideParameterList_) {
        writer_.println();
      } else {
        writer_.print(" ");
      }
    }
    generate(properties[i]);
  }
  if (multiLine) {
    writer_.println();
    // Undoes the indent taken above. Both depend on `multiLine`, so the writer's depth is the same
    // on leaving as on entry.
    writer_.dedent();
  } else {
    writer_.print(" ");
  }
  if (object.close()) writer_.print("|");
  if (object.ordered()) writer_.print("-");
  writer_.print("}");
}

void CodeGenerator::generateNameForm(const NameTypeNode& name) {
  if (name.ns()) {
    writer_.print(name.ns()->prefix()->name());
    writer_.print("#");
  }
  // The missing name is tested first because both later branches dereference it. It prints as `_`,
  // after the namespace prefix if there is one, as in `ns#_`.
  if (!name.localName()) {
    writer_.print("_");
  } else if (utils::StringEscapeHelper::keyRequiresQuotes(*name.localName())) {
    // The name is held unescaped: written in quotes, it needs its escapes back.
    writer_.print(utils::StringEscapeHelper::escapeString(*name.localName(), '"', true));
  } else {
    writer_.print(*name.localName());
  }
}

void CodeGenerator::generateTypeDeclaration(const CorvTypeNode* type, bool addSpace) {
  // An undeclared type leaves no trace: neither the colon nor the trailing blank is written.
  if (!type) return;
  writer_.printSpace(":");
  generate(type);
  if (addSpace) writer_.print(" ");
}

void CodeGenerator::generateBracketedTypeList(const std::vector<CorvTypeNode*>& types) {
  // The old value is kept because lists nest. In `A<B<T>, {x: U}>` the inner list ends before the
  // object is printed; resetting the flag to false there would let that object spread over several
  // lines.
  const bool wasInside = insideParameterList_;
  insideParameterList_ = true;
  writer_.print("<");
  writer_.printForeachWithSeparator(", ", types, [this](const CorvTypeNode* type) {
    if (type) generateType(*type);
  });
  writer_.print(">");
  insideParameterList_ = wasInside;
}

void CodeGenerator::generateTypeParameters(const TypeParametersListNode& list) {
  // Builds a vector of base-class pointers, since a vector of one pointer type does not convert to
  // a vector of another. Only pointers are copied, and the temporary lives until the call returns.
  generateBracketedTypeList(std::vector<CorvTypeNode*>(list.typeParameters().begin(), list.typeParameters().end()));
}

}  // namespace corvane::codegen
