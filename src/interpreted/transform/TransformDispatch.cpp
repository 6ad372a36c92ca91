// The translator's dispatch: one row per syntax-tree class, looked up by the node's exact class;
// the error-recovery classes (and the type-expression and update-step families) fall back to
// the row of the class they derive from. Rows whose executable nodes do not exist yet fail with a
// located "not translatable yet" error.

#include <functional>
#include <typeindex>
#include <unordered_map>

#include "interpreted/ValueNode.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/module/ModuleNode.h"
#include "interpreted/node/structure/DocumentNode.h"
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

using parser::AstNode;
using Self = DefaultEngineGrammarTransformation;
using Row = std::function<Translated(Self&, const AstNode&, TransformationStack&)>;

Translated node(parser::CorvLocationCapable& made) { return Translated{&made, std::nullopt}; }

template <class T>
const T& as(const AstNode& node) {
  return static_cast<const T&>(node);
}

// A row whose executable nodes are still to come.
Row pending(std::string_view family) {
  return [family](Self&, const AstNode& n, TransformationStack&) -> Translated { Self::notTranslatableYet(n, family); };
}

struct DispatchTable {
  std::unordered_map<std::type_index, Row> exact;
  // Families matched by kind when no exact row answers, in order.
  std::vector<std::pair<std::function<bool(const AstNode&)>, Row>> families;
};

template <class K>
bool isA(const AstNode& node) {
  return dynamic_cast<const K*>(&node) != nullptr;
}

const DispatchTable& dispatchTable() {
  static const DispatchTable table = [] {
    DispatchTable t;
    auto& e = t.exact;
    // Documents, headers and directives.
    e[typeid(parser::DocumentNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<DocumentNode&>(s.transformDocumentNode(as<parser::DocumentNode>(n), st)));
    };
    e[typeid(parser::ModuleNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(s.transformModuleNode(as<parser::ModuleNode>(n), st));
    };
    e[typeid(parser::HeaderNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(s.transformHeaderNode(as<parser::HeaderNode>(n).directives(), st));
    };
    e[typeid(parser::UndefinedExpressionNode)] = pending("undefined expression");
    e[typeid(parser::NamespaceDirective)] = pending("namespace directive");
    e[typeid(parser::VersionMajor)] = pending("version directive");
    e[typeid(parser::DirectiveOption)] = pending("directive option");
    e[typeid(parser::TypeDirective)] = pending("type directive");
    e[typeid(parser::VersionDirective)] = pending("version directive");
    e[typeid(parser::OutputDirective)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<DirectiveNode&>(s.transformOutputDirective(as<parser::OutputDirective>(n), st)));
    };
    e[typeid(parser::VersionMinor)] = pending("version directive");
    e[typeid(parser::VarDirective)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      const auto& directive = as<parser::VarDirective>(n);
      return node(const_cast<DirectiveNode&>(
          s.transformVarDirective(*directive.variable(), *directive.value(), directive.codeAnnotations(), st)));
    };
    e[typeid(parser::FunctionDirectiveNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      const auto& directive = as<parser::FunctionDirectiveNode>(n);
      return node(const_cast<DirectiveNode&>(s.transformFunctionDirective(
          *directive.variable(), *directive.literal(), directive.codeAnnotations(), n, st)));
    };
    // Patterns.
    for (const std::type_index kind :
         {std::type_index(typeid(parser::PatternMatcherNode)), std::type_index(typeid(parser::ExpressionPatternNode)),
          std::type_index(typeid(parser::LiteralPatternNode)), std::type_index(typeid(parser::RegexPatternNode)),
          std::type_index(typeid(parser::DefaultPatternNode)), std::type_index(typeid(parser::TypePatternNode)),
          std::type_index(typeid(parser::EmptyArrayPatternNode)),
          std::type_index(typeid(parser::DeconstructArrayPatternNode)),
          std::type_index(typeid(parser::EmptyObjectPatternNode)),
          std::type_index(typeid(parser::DeconstructObjectPatternNode))})
      e[kind] = pending("pattern");
    // Literals and constructors.
    for (const std::type_index kind :
         {std::type_index(typeid(parser::DateTimeNode)), std::type_index(typeid(parser::StringNode)),
          std::type_index(typeid(parser::TimeNode)), std::type_index(typeid(parser::LocalDateTimeNode)),
          std::type_index(typeid(parser::UriNode)), std::type_index(typeid(parser::PeriodNode)),
          std::type_index(typeid(parser::RegexNode)), std::type_index(typeid(parser::TimeZoneNode)),
          std::type_index(typeid(parser::LocalDateNode)), std::type_index(typeid(parser::NullNode)),
          std::type_index(typeid(parser::LocalTimeNode)), std::type_index(typeid(parser::NumberNode)),
          std::type_index(typeid(parser::BooleanNode))})
      e[kind] = pending("literal");
    e[typeid(parser::StringInterpolationNode)] = pending("string interpolation");
    for (const std::type_index kind :
         {std::type_index(typeid(parser::ConditionalNode)), std::type_index(typeid(parser::ArrayNode)),
          std::type_index(typeid(parser::HeadTailArrayNode)), std::type_index(typeid(parser::HeadTailObjectNode)),
          std::type_index(typeid(parser::AttributesNode)), std::type_index(typeid(parser::ObjectNode)),
          std::type_index(typeid(parser::NameValuePairNode)), std::type_index(typeid(parser::NamespaceNode)),
          std::type_index(typeid(parser::KeyValuePairNode)), std::type_index(typeid(parser::NameNode)),
          std::type_index(typeid(parser::DynamicNameNode)), std::type_index(typeid(parser::KeyNode)),
          std::type_index(typeid(parser::DynamicKeyNode))})
      e[kind] = pending("data constructor");
    e[typeid(parser::TypeReferenceNode)] = pending("type");
    e[typeid(parser::FunctionNode)] = pending("function");
    e[typeid(parser::FunctionParameter)] = pending("function");
    // Control flow.
    e[typeid(parser::UsingNode)] = pending("using");
    e[typeid(parser::DoBlockNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return s.transformDoBlock(as<parser::DoBlockNode>(n), st);
    };
    e[typeid(parser::UsingVariableAssignment)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      const auto& assignment = as<parser::UsingVariableAssignment>(n);
      return node(const_cast<DirectiveNode&>(s.transformVarDirective(*assignment.name(), *assignment.value(), {}, st)));
    };
    for (const std::type_index kind :
         {std::type_index(typeid(parser::NullSafeNode)), std::type_index(typeid(parser::NullUnSafeNode)),
          std::type_index(typeid(parser::ExistsSelectorNode))})
      e[kind] = pending("selector wrapper");
    e[typeid(parser::VariableReferenceNode)] = pending("variable reference");
    e[typeid(parser::NameIdentifier)] = [](Self& s, const AstNode& n, TransformationStack&) {
      return Translated{nullptr, s.createNameSlot(as<parser::NameIdentifier>(n).name())};
    };
    for (const std::type_index kind :
         {std::type_index(typeid(parser::UnlessNode)), std::type_index(typeid(parser::IfNode)),
          std::type_index(typeid(parser::DefaultNode)), std::type_index(typeid(parser::AndNode)),
          std::type_index(typeid(parser::OrNode))})
      e[kind] = pending("control flow");
    e[typeid(parser::FunctionCallNode)] = pending("function call");
    e[typeid(parser::BinaryOpNode)] = pending("operator");
    e[typeid(parser::UnaryOpNode)] = pending("operator");
    e[typeid(parser::SchemaPropertyNode)] = pending("schema");
    e[typeid(parser::SchemaNode)] = pending("schema");
    for (const std::type_index kind :
         {std::type_index(typeid(parser::UpdateNode)), std::type_index(typeid(parser::UpdateExpressionsNode)),
          std::type_index(typeid(parser::UpdateExpressionNode))})
      e[kind] = pending("update");

    // Families: error-recovery classes stand for the class they derive from.
    const auto family = [&](auto test, std::type_index row) { t.families.emplace_back(test, e.at(row)); };
    family(isA<parser::VersionMajor>, typeid(parser::VersionMajor));
    family(isA<parser::VersionMinor>, typeid(parser::VersionMinor));
    family(isA<parser::UriNode>, typeid(parser::UriNode));
    family(isA<parser::FunctionParameter>, typeid(parser::FunctionParameter));
    family(isA<parser::NameNode>, typeid(parser::NameNode));
    family(isA<parser::NameIdentifier>, typeid(parser::NameIdentifier));
    family(isA<parser::SchemaNode>, typeid(parser::SchemaNode));
    t.families.emplace_back(isA<parser::CorvTypeNode>, pending("type"));
    t.families.emplace_back(isA<parser::UpdateSelectorNode>, pending("update"));
    return t;
  }();
  return table;
}

}  // namespace

Translated DefaultEngineGrammarTransformation::transform(const AstNode& n, TransformationStack& stack) {
  stack.pushNode(n);
  const DispatchTable& table = dispatchTable();
  const Row* row = nullptr;
  if (auto found = table.exact.find(std::type_index(typeid(n))); found != table.exact.end()) {
    row = &found->second;
  } else {
    for (const auto& [test, familyRow] : table.families) {
      if (test(n)) {
        row = &familyRow;
        break;
      }
    }
  }
  if (!row) {
    throw runtime::InternalErrorException(n.location(), "No conversion available for class corvane::parser::" +
                                                            n.productPrefix());
  }
  Translated result = (*row)(*this, n, stack);
  if (result.node) result.node->_location(n.location());
  stack.dropNode();
  return result;
}

const ValueNode& DefaultEngineGrammarTransformation::transformValue(const AstNode& n, TransformationStack& stack) {
  Translated result = transform(n, stack);
  const auto* value = dynamic_cast<const ValueNode*>(result.node);
  if (!value) {
    throw runtime::InternalErrorException(n.location(), "The translation of " + n.productPrefix() + " is no value node");
  }
  return *value;
}

std::vector<const ValueNode*> DefaultEngineGrammarTransformation::transformValues(const std::vector<AstNode*>& all,
                                                                                  TransformationStack& stack) {
  std::vector<const ValueNode*> values;
  values.reserve(all.size());
  for (const AstNode* one : all) values.push_back(&transformValue(*one, stack));
  return values;
}

NameSlot DefaultEngineGrammarTransformation::transformNameSlot(const parser::NameIdentifier& name,
                                                               TransformationStack& stack) {
  Translated result = transform(name, stack);
  if (!result.slot) throw runtime::InternalErrorException(name.location(), "A name gave no slot");
  return *result.slot;
}

bool DefaultEngineGrammarTransformation::needsMaterialization(const parser::NameIdentifier& name) {
  const auto* mark = name.annotation<parser::MaterializeVariableAnnotation>();
  return !mark || mark->needMaterialize();
}

void DefaultEngineGrammarTransformation::notTranslatableYet(const AstNode& n, std::string_view what) {
  throw runtime::CompilationExecutionException(
      n.location(), n.productPrefix() + " is not translatable yet (no executable " + std::string(what) + " nodes)");
}

}  // namespace corvane::interpreted
