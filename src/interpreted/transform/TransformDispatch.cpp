// The translator's dispatch: one row per syntax-tree class, looked up by the node's exact class;
// the error-recovery classes (and the type-expression and update-step families) fall back to
// the row of the class they derive from.

#include <functional>
#include <typeindex>
#include <unordered_map>

#include "core/DynCast.h"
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

using parser::AstNode;
using Self = DefaultEngineGrammarTransformation;
using Row = std::function<Translated(Self&, const AstNode&, TransformationStack&)>;

Translated node(parser::CorvLocationCapable& made) { return Translated{&made, std::nullopt}; }

template <class T>
const T& as(const AstNode& node) {
  return static_cast<const T&>(node);
}

// A row that translates to a value node.
template <class F>
Row value(F translate) {
  return [translate](Self& s, const AstNode& n, TransformationStack& st) -> Translated {
    return node(const_cast<ValueNode&>(translate(s, n, st)));
  };
}

// A row of a node its parent's translation reads itself.
Row partOf(std::string_view parent) {
  return [parent](Self&, const AstNode& n, TransformationStack&) -> Translated {
    throw runtime::InternalErrorException(n.location(),
                                          n.productPrefix() + " is translated with its " + std::string(parent));
  };
}

struct DispatchTable {
  std::unordered_map<std::type_index, Row> exact;
  // Families matched by kind when no exact row answers, in order.
  std::vector<std::pair<std::function<bool(const AstNode&)>, Row>> families;
};

template <class K>
bool isA(const AstNode& node) {
  return core::dynCast<const K>(&node) != nullptr;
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
    e[typeid(parser::UndefinedExpressionNode)] = [](Self& s, const AstNode& n, TransformationStack&) {
      return node(s.make<UndefinedExpressionNode>(n.location()));
    };
    e[typeid(parser::NamespaceDirective)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<DirectiveNode&>(s.transformNamespaceDirective(as<parser::NamespaceDirective>(n), st)));
    };
    e[typeid(parser::VersionMajor)] = partOf("version directive");
    e[typeid(parser::DirectiveOption)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      const auto& option = as<parser::DirectiveOption>(n);
      const ValueNode& name = s.make<StringNode>(std::string_view(option.name()->name()));
      return node(s.make<DirectiveOption>(name, s.transformValue(*option.value(), st)));
    };
    e[typeid(parser::TypeDirective)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<DirectiveNode&>(s.transformTypeDirective(as<parser::TypeDirective>(n), st)));
    };
    e[typeid(parser::VersionDirective)] = [](Self& s, const AstNode&, TransformationStack&) {
      return node(s.make<VersionDirective>());
    };
    e[typeid(parser::OutputDirective)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<DirectiveNode&>(s.transformOutputDirective(as<parser::OutputDirective>(n), st)));
    };
    e[typeid(parser::VersionMinor)] = partOf("version directive");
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
         {std::type_index(typeid(parser::ExpressionPatternNode)), std::type_index(typeid(parser::LiteralPatternNode)),
          std::type_index(typeid(parser::RegexPatternNode)), std::type_index(typeid(parser::DefaultPatternNode)),
          std::type_index(typeid(parser::TypePatternNode)), std::type_index(typeid(parser::EmptyArrayPatternNode)),
          std::type_index(typeid(parser::DeconstructArrayPatternNode)),
          std::type_index(typeid(parser::EmptyObjectPatternNode)),
          std::type_index(typeid(parser::DeconstructObjectPatternNode))})
      e[kind] = [](Self& s, const AstNode& n, TransformationStack& st) {
        return node(const_cast<PatternNode&>(s.transformPatternCase(as<parser::PatternExpressionNode>(n), st)));
      };
    e[typeid(parser::PatternMatcherNode)] =
        value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
          return s.transformPatternMatcher(as<parser::PatternMatcherNode>(n), st);
        });
    // Literals and constructors.
    for (const std::type_index kind :
         {std::type_index(typeid(parser::DateTimeNode)), std::type_index(typeid(parser::StringNode)),
          std::type_index(typeid(parser::TimeNode)), std::type_index(typeid(parser::LocalDateTimeNode)),
          std::type_index(typeid(parser::UriNode)), std::type_index(typeid(parser::PeriodNode)),
          std::type_index(typeid(parser::RegexNode)), std::type_index(typeid(parser::TimeZoneNode)),
          std::type_index(typeid(parser::LocalDateNode)), std::type_index(typeid(parser::NullNode)),
          std::type_index(typeid(parser::LocalTimeNode)), std::type_index(typeid(parser::NumberNode)),
          std::type_index(typeid(parser::BooleanNode))})
      e[kind] = value([](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& {
        return s.transformLiteral(n);
      });
    e[typeid(parser::StringNode)] = value([](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& {
      return s.transformString(as<parser::StringNode>(n));
    });
    e[typeid(parser::StringInterpolationNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformStringInterpolation(as<parser::StringInterpolationNode>(n), st);
    });
    // Constructors.
    e[typeid(parser::ObjectNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformObject(as<parser::ObjectNode>(n), st);
    });
    e[typeid(parser::KeyValuePairNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformKeyValuePair(as<parser::KeyValuePairNode>(n), st);
    });
    e[typeid(parser::KeyNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformKey(as<parser::KeyNode>(n), st);
    });
    e[typeid(parser::DynamicKeyNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      const auto& key = as<parser::DynamicKeyNode>(n);
      const ValueNode& name = s.transformValue(*key.keyName(), st);
      return s.make<DynamicKeyNode>(name, s.transformOptionValue(key.attr(), st));
    });
    e[typeid(parser::NamespaceNode)] = value([](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& {
      return s.transformNamespacePrefix(as<parser::NamespaceNode>(n));
    });
    e[typeid(parser::NameNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      const auto& name = as<parser::NameNode>(n);
      const ValueNode& text = s.transformValue(*name.keyName(), st);
      return NameNode::apply(s.nodes(), text, s.transformOptionValue(name.ns(), st), nullptr);
    });
    e[typeid(parser::DynamicNameNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.make<DynamicNameNode>(s.transformValue(*as<parser::DynamicNameNode>(n).keyName(), st));
    });
    e[typeid(parser::NameValuePairNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      const auto& pair = as<parser::NameValuePairNode>(n);
      const ValueNode& key = s.transformValue(*pair.key(), st);
      const ValueNode& val = s.transformValue(*pair.value(), st);
      return s.make<NameValuePairNode>(key, val, s.transformOptionValue(pair.cond(), st));
    });
    e[typeid(parser::AttributesNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.make<AttributesNode>(s.transformValues(as<parser::AttributesNode>(n).attrs(), st));
    });
    e[typeid(parser::ArrayNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformArray(as<parser::ArrayNode>(n), st);
    });
    e[typeid(parser::ConditionalNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      const auto& conditional = as<parser::ConditionalNode>(n);
      const ValueNode& element = s.transformValue(*conditional.value(), st);
      return s.make<ConditionalNode>(element, s.transformValue(*conditional.cond(), st));
    });
    e[typeid(parser::HeadTailArrayNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      const auto& array = as<parser::HeadTailArrayNode>(n);
      const ValueNode& head = s.transformValue(*array.head(), st);
      return s.make<HeadTailArrayNode>(head, s.transformValue(*array.tail(), st));
    });
    e[typeid(parser::HeadTailObjectNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      const auto& object = as<parser::HeadTailObjectNode>(n);
      const ValueNode& key = s.transformValue(*object.headKey(), st);
      const ValueNode& head = s.transformValue(*object.headValue(), st);
      return s.make<HeadTailObjectNode>(key, head, s.transformValue(*object.tail(), st));
    });
    const Row typeRow = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformType(as<parser::CorvTypeNode>(n), st);
    });
    e[typeid(parser::TypeReferenceNode)] = typeRow;
    e[typeid(parser::FunctionNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.translateFunction(as<parser::FunctionNode>(n), std::nullopt, false, st);
    });
    e[typeid(parser::FunctionParameter)] = partOf("function");
    // Control flow.
    e[typeid(parser::UsingNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformUsing(as<parser::UsingNode>(n), st);
    });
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
      e[kind] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformSelectionWrapper(n, st);
      });
    e[typeid(parser::VariableReferenceNode)] = value([](Self& s, const AstNode& n, TransformationStack&) -> const ValueNode& {
      return s.transformVariableReference(as<parser::VariableReferenceNode>(n));
    });
    e[typeid(parser::NameIdentifier)] = [](Self& s, const AstNode& n, TransformationStack&) {
      return Translated{nullptr, s.createNameSlot(as<parser::NameIdentifier>(n).name())};
    };
    for (const std::type_index kind :
         {std::type_index(typeid(parser::UnlessNode)), std::type_index(typeid(parser::IfNode)),
          std::type_index(typeid(parser::DefaultNode)), std::type_index(typeid(parser::AndNode)),
          std::type_index(typeid(parser::OrNode))})
      e[kind] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
        return s.transformControlFlow(n, st);
      });
    e[typeid(parser::FunctionCallNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformFunctionCall(as<parser::FunctionCallNode>(n), st);
    });
    e[typeid(parser::BinaryOpNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformBinaryOp(as<parser::BinaryOpNode>(n), st);
    });
    e[typeid(parser::UnaryOpNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformUnaryOp(as<parser::UnaryOpNode>(n), st);
    });
    e[typeid(parser::SchemaPropertyNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformSchemaProperty(as<parser::SchemaPropertyNode>(n), st);
    });
    e[typeid(parser::SchemaNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformSchemaNode(as<parser::SchemaNode>(n), st);
    });
    e[typeid(parser::UpdateNode)] = value([](Self& s, const AstNode& n, TransformationStack& st) -> const ValueNode& {
      return s.transformUpdate(as<parser::UpdateNode>(n), st);
    });
    e[typeid(parser::UpdateExpressionsNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<UpdaterCasesNode&>(s.transformUpdateExpressions(as<parser::UpdateExpressionsNode>(n), st)));
    };
    e[typeid(parser::UpdateExpressionNode)] = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<UpdaterCaseNode&>(s.transformUpdateExpression(as<parser::UpdateExpressionNode>(n), st)));
    };
    const Row updateStepRow = [](Self& s, const AstNode& n, TransformationStack& st) {
      return node(const_cast<UpdaterExpressionElementNode&>(
          s.transformUpdateSelector(as<parser::UpdateSelectorNode>(n), st)));
    };

    // Families: error-recovery classes stand for the class they derive from.
    const auto family = [&](auto test, std::type_index row) { t.families.emplace_back(test, e.at(row)); };
    family(isA<parser::VersionMajor>, typeid(parser::VersionMajor));
    family(isA<parser::VersionMinor>, typeid(parser::VersionMinor));
    family(isA<parser::UriNode>, typeid(parser::UriNode));
    family(isA<parser::FunctionParameter>, typeid(parser::FunctionParameter));
    family(isA<parser::NameNode>, typeid(parser::NameNode));
    family(isA<parser::NameIdentifier>, typeid(parser::NameIdentifier));
    family(isA<parser::SchemaNode>, typeid(parser::SchemaNode));
    t.families.emplace_back(isA<parser::CorvTypeNode>, typeRow);
    t.families.emplace_back(isA<parser::UpdateSelectorNode>, updateStepRow);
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
  const auto* value = core::dynCast<const ValueNode>(result.node);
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
