#pragma once

// The script compiler's translator: one object per compiled unit turns its checked, marked tree
// into executable nodes in the unit's node arena. Every child goes through the one dispatch,
// transform (TransformDispatch.cpp), which keeps the translation stack, picks the translation by
// the node's exact class (error-recovery classes with the class they stand in for) and stamps the
// syntax node's location on the result. Names get one slot per distinct name in the unit, or, in a
// function that no other function encloses, in the function (its FrameLayout); a name of an
// imported module is (module slot, member slot). The translation groups live in one file
// each: TransformHeaders.cpp (documents, headers, imports, modules, directives, tail recursion),
// TransformCalls.cpp (calls and control flow), TransformOperators.cpp, TransformStructures.cpp
// (literals, constructors, functions, interceptors), TransformTypes.cpp, TransformPatterns.cpp,
// TransformUpdates.cpp (references, updates, schemas).

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreted/FunctionInfo.h"
#include "interpreted/InterpreterCompilerPhases.h"
#include "interpreted/VariableTable.h"
#include "model/structure/QualifiedName.h"
#include "model/values/ValueFwd.h"
#include "interpreted/transform/TransformationStack.h"
#include "parser/ast/CorvLocationCapable.h"

namespace corvane::parser {
class AstNode;
class NameIdentifier;
class ParsingContext;
class DirectivesCapableNode;
class FunctionNode;
class FunctionDirectiveNode;
class VarDirective;
class InputDirective;
class NamespaceDirective;
class AnnotationNode;
class DirectiveNode;
class OutputDirective;
class DoBlockNode;
class StringNode;
class StringInterpolationNode;
class ObjectNode;
class KeyValuePairNode;
class KeyNode;
class NamespaceNode;
class ArrayNode;
class BinaryOpNode;
class UnaryOpNode;
class FunctionCallNode;
class UsingNode;
class VariableReferenceNode;
class CorvTypeNode;
class SchemaNode;
class SchemaPropertyNode;
class TypeDirective;
class PatternMatcherNode;
class PatternExpressionNode;
class UpdateNode;
class UpdateExpressionsNode;
class UpdateExpressionNode;
class UpdateSelectorNode;
}  // namespace corvane::parser

namespace corvane::model {
struct FunctionParameter;
}

namespace corvane::interpreted {

class DirectiveNode;
struct FrameLayout;
class HeaderNode;
class StaticFunctionCallAnnotation;
class ImportDirective;
class ValueNode;
class FunctionParameterNode;
class BinaryExecutor;
class FunctionExecutor;
class SelectionNode;
class SchemaNode;
class PatternNode;
class UpdaterCasesNode;
class UpdaterCaseNode;
class UpdaterExpressionElementNode;
struct ReferenceValue;

// What one translation gives: an executable node, or a name slot (a declaring identifier).
struct Translated {
  parser::CorvLocationCapable* node = nullptr;
  std::optional<NameSlot> slot;
  // The node as a value node where its translator's type says so (else null: ask the node).
  const ValueNode* value = nullptr;
  // The same for a directive node.
  const DirectiveNode* directive = nullptr;
};

class DefaultEngineGrammarTransformation final : public EngineGrammarTransformation {
 public:
  DefaultEngineGrammarTransformation(parser::ParsingContext& context, RuntimeModuleNodeCompiler& moduleNodeCompiler);
  ~DefaultEngineGrammarTransformation() override;

  // The factory the compiler phases and module node compilers take.
  static TranslatorFactory factory();

  const DocumentNode& transformDocument(const parser::DocumentNode& document, core::Arena& nodes) override;
  ModuleNode& transformModule(const parser::ModuleNode& module, core::Arena& nodes) override;

  // ---- Dispatch and shared operations (TransformDispatch.cpp).
  Translated transform(const parser::AstNode& node, TransformationStack& stack);
  // The translation, which must be a value node (an internal error otherwise).
  const ValueNode& transformValue(const parser::AstNode& node, TransformationStack& stack);
  const ValueNode* transformOptionValue(const parser::AstNode* node, TransformationStack& stack) {
    return node ? &transformValue(*node, stack) : nullptr;
  }
  std::vector<const ValueNode*> transformValues(std::span<parser::AstNode* const> nodes, TransformationStack& stack);
  // The slot of a declaring identifier, as the dispatch gives it.
  NameSlot transformNameSlot(const parser::NameIdentifier& name, TransformationStack& stack);
  // False only when the identifier carries a MaterializeVariableAnnotation whose flag is false.
  static bool needsMaterialization(const parser::NameIdentifier& name);

  // ---- Slots (TransformUpdates.cpp).
  // The name's slot: the unit's, or within a function that no other function encloses the
  // function's own (FrameLayout), the name then also given its slot of the unit.
  NameSlot createNameSlot(std::string_view name) {
    return local_ ? createLocalSlot(name) : variableTable_.createVariable(name);
  }
  NameSlot createModuleSlot(std::string_view module) { return moduleTable_.createVariable(module); }
  // The slot a resolved reference names, or nothing for an identifier without ReferenceAnnotation.
  std::optional<NameSlot> transformReference(const parser::NameIdentifier& name);
  NameSlot transformReferenceValue(const ReferenceValue& value);
  const ValueNode& transformVariableReference(const parser::VariableReferenceNode& reference);
  // Static when every step of every path is a literal name or number, else dynamic.
  const ValueNode& transformUpdate(const parser::UpdateNode& update, TransformationStack& stack);
  const UpdaterCasesNode& transformUpdateExpressions(const parser::UpdateExpressionsNode& expressions,
                                                     TransformationStack& stack);
  const UpdaterCaseNode& transformUpdateExpression(const parser::UpdateExpressionNode& expression,
                                                   TransformationStack& stack);
  const UpdaterExpressionElementNode& transformUpdateSelector(const parser::UpdateSelectorNode& step,
                                                              TransformationStack& stack);

  // ---- Patterns (TransformPatterns.cpp).
  const ValueNode& transformPatternMatcher(const parser::PatternMatcherNode& matcher, TransformationStack& stack);
  // A case: its pattern node over the function of its result expression and bound names.
  const PatternNode& transformPatternCase(const parser::PatternExpressionNode& pattern, TransformationStack& stack);

  // ---- Documents, headers, imports, modules and directives (TransformHeaders.cpp).
  const DocumentNode& transformDocumentNode(const parser::DocumentNode& document, TransformationStack& stack);
  ModuleNode& transformModuleNode(const parser::ModuleNode& module, TransformationStack& stack);
  const DirectiveNode& transformOutputDirective(const parser::OutputDirective& output, TransformationStack& stack);
  std::vector<const ImportDirective*> transformImportDirectives(const parser::AstNode& root);
  const DirectiveNode& transformNamespaceDirective(const parser::NamespaceDirective& directive,
                                                  TransformationStack& stack);
  HeaderNode& transformHeaderNode(const std::vector<parser::DirectiveNode*>& directives, TransformationStack& stack);
  const DirectiveNode& transformVarDirective(const parser::NameIdentifier& variable, const parser::AstNode& value,
                                             const std::vector<parser::AnnotationNode*>& annotations,
                                             TransformationStack& stack);
  const DirectiveNode& transformFunctionDirective(const parser::NameIdentifier& name, const parser::AstNode& literal,
                                                  const std::vector<parser::AnnotationNode*>& annotations,
                                                  const parser::AstNode& locationNode, TransformationStack& stack);

  // A function literal or an overload group declared under the name, translated without the
  // dispatch (the caller has pushed it).
  // The interceptors of the declaration (of each overload's own declaration) wrap the function.
  // A literal whose name is marked tail-recursive loops on its marked self calls in tail position.
  const ValueNode& transformFunctionLiteral(const parser::AstNode& literal, const parser::NameIdentifier& declaredName,
                                            const std::vector<parser::AnnotationNode*>& annotations,
                                            TransformationStack& stack);

  // ---- Literals and constructors (TransformStructures.cpp).
  const ValueNode& transformLiteral(const parser::AstNode& literal);
  const ValueNode& transformString(const parser::StringNode& string);
  // A string literal's final text (escapes resolved; a bad escape fails at the literal).
  std::u16string stringText(const parser::StringNode& string);
  // The name of a written name key: keys of one text met close together share one record.
  model::QualifiedName writtenName(std::u16string text);
  // The same for the key's string node (its text as stringText gives it), a plain one found by its
  // source text without making the text anew.
  model::QualifiedName writtenName(const parser::StringNode& string);
  const ValueNode& transformStringInterpolation(const parser::StringInterpolationNode& interpolation,
                                                TransformationStack& stack);
  const ValueNode& transformObject(const parser::ObjectNode& object, TransformationStack& stack);
  const ValueNode& transformKeyValuePair(const parser::KeyValuePairNode& pair, TransformationStack& stack);
  const ValueNode& transformKey(const parser::KeyNode& key, TransformationStack& stack);
  const ValueNode& transformNamespacePrefix(const parser::NamespaceNode& ns);
  const ValueNode& transformArray(const parser::ArrayNode& array, TransformationStack& stack);

  // ---- Operators and selectors (TransformOperators.cpp).
  const ValueNode& transformBinaryOp(const parser::BinaryOpNode& op, TransformationStack& stack);
  const ValueNode& transformUnaryOp(const parser::UnaryOpNode& op, TransformationStack& stack);
  // NullSafeNode, NullUnSafeNode or ExistsSelectorNode around a selector chain.
  const ValueNode& transformSelectionWrapper(const parser::AstNode& wrapper, TransformationStack& stack);

  // ---- Calls and control flow (TransformCalls.cpp).
  Translated transformDoBlock(const parser::DoBlockNode& block, TransformationStack& stack);
  const ValueNode& transformFunctionCall(const parser::FunctionCallNode& call, TransformationStack& stack);
  // The executor of one call site (translates the function expression, not the arguments).
  const FunctionExecutor& createExecutor(const parser::AstNode& function, const std::vector<parser::AstNode*>& arguments,
                                         const parser::FunctionCallNode& call, TransformationStack& stack);
  // What is known statically of a referenced function: of a module member from its compiled
  // module, of a function of the unit from the reference's mark (read in place).
  struct StaticArities {
    std::optional<FunctionInfo> module;
    const StaticFunctionCallAnnotation* local = nullptr;

    std::span<const std::int32_t> arities() const;
    bool overloaded() const;
  };
  StaticArities resolveArities(const parser::VariableReferenceNode& reference) const;
  // A function literal: a built-in bound by native name, else a script function (declared by a
  // `fun`: one value per module frame; else a new value per evaluation).
  // selfCallsLoop: the literal's declared name is marked tail-recursive, so its marked self calls
  // in tail position loop (missing arguments filled from the defaults).
  const ValueNode& translateFunction(const parser::FunctionNode& literal, std::optional<std::string> name,
                                     bool declared, TransformationStack& stack, bool selfCallsLoop = false);
  // The parameter records of these parameters (all untyped, without defaults), shared with the
  // functions lately declared over the same names.
  std::shared_ptr<const std::vector<model::FunctionParameter>> sharedRecords(
      const std::vector<const FunctionParameterNode*>& parameters);
  // The function node wrapped in one interceptor decorator per interceptor annotation of its
  // declaration, the first innermost; the node itself when none is.
  const ValueNode& applyInterceptors(const ValueNode& function, const std::string& name,
                                     const std::vector<parser::AnnotationNode*>& annotations,
                                     TransformationStack& stack);
  // and, or, default, if, unless.
  const ValueNode& transformControlFlow(const parser::AstNode& node, TransformationStack& stack);
  const ValueNode& transformUsing(const parser::UsingNode& block, TransformationStack& stack);

  // ---- Types (TransformTypes.cpp).
  // The type of a parameter or a return type: built once when constant.
  const ValueNode& transformParameterType(const parser::CorvTypeNode& type, TransformationStack& stack);
  const ValueNode& transformType(const parser::CorvTypeNode& type, TransformationStack& stack);
  // The type of a string, number or boolean literal.
  model::TypeRef literalType(const parser::AstNode& literal);
  const SchemaNode* transformSchema(const parser::SchemaNode* schema, TransformationStack& stack);
  const ValueNode& transformSchemaNode(const parser::SchemaNode& schema, TransformationStack& stack);
  const ValueNode& transformSchemaProperty(const parser::SchemaPropertyNode& property, TransformationStack& stack);
  const DirectiveNode& transformTypeDirective(const parser::TypeDirective& directive, TransformationStack& stack);

  // ---- Families still without executable nodes: a located compile error.
  [[noreturn]] static void notTranslatableYet(const parser::AstNode& node, std::string_view what);

  parser::ParsingContext& parsingContext() const noexcept { return context_; }
  RuntimeModuleNodeCompiler& moduleNodeCompiler() const noexcept { return moduleNodeCompiler_; }
  const parser::AstNode* rootElement() const noexcept { return rootElement_; }
  core::Arena& nodes() const noexcept { return *nodes_; }
  const VariableTable& variableTable() const noexcept { return variableTable_; }
  const VariableTable& moduleTable() const noexcept { return moduleTable_; }

  template <class T, class... Args>
  T& make(Args&&... args) {
    return *nodes_->make<T>(std::forward<Args>(args)...);
  }

 private:
  // The header's run-time directives in order, its inputs bound first.
  std::vector<const DirectiveNode*> transformHeaderDirectives(const std::vector<parser::DirectiveNode*>& directives,
                                                              TransformationStack& stack);
  void addInputDirectiveToExternalBindings(const parser::InputDirective& input, TransformationStack& stack);
  const BinaryExecutor& binaryOperatorExecutor(const parser::BinaryOpNode& op);
  // A selector step (binary or unary) over the translated receiver; `parent` is the node around
  // the step.
  const SelectionNode& transformSelectorStep(const parser::AstNode& step, const ValueNode& receiver,
                                             const parser::AstNode* parent, TransformationStack& stack);
  // A selector step and the steps it selects from, in one loop.
  const ValueNode& transformSelectorChain(const parser::AstNode& outermost, TransformationStack& stack);
  // A two-argument call whose first argument is again one, down the chain: one chained node.
  const ValueNode& transformChainedCall(const parser::FunctionCallNode& call, TransformationStack& stack);
  // The interceptor an annotation names (a bound built-in or a reference), or null when it is no
  // interceptor; an interceptor that does not resolve is a located compile error.
  const ValueNode* interceptorOf(const parser::AnnotationNode& annotation);
  // Runs the root's translation with rootElement set and cleared (also on failure).
  Translated translateRoot(const parser::AstNode& root, core::Arena& nodes);
  // The names of a function that no other function encloses, numbered for it while its body is
  // translated: its table and the layout of its frames, which lists each name's slot of the unit.
  struct LocalSlots {
    VariableTable table;
    FrameLayout* layout = nullptr;
  };
  NameSlot createLocalSlot(std::string_view name);
  // Sets the slots names get (null: the unit's) for its lifetime.
  class SlotScope {
   public:
    SlotScope(DefaultEngineGrammarTransformation& self, LocalSlots* slots) : self_(self), kept_(self.local_) {
      self.local_ = slots;
    }
    ~SlotScope() { self_.local_ = kept_; }
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;

   private:
    DefaultEngineGrammarTransformation& self_;
    LocalSlots* kept_;
  };

  parser::ParsingContext& context_;
  RuntimeModuleNodeCompiler& moduleNodeCompiler_;
  const parser::AstNode* rootElement_ = nullptr;
  core::Arena* nodes_ = nullptr;
  VariableTable variableTable_;
  VariableTable moduleTable_;
  ExternalBindings externalBindings_;
  // The function whose names are numbered for it, null outside one.
  LocalSlots* local_ = nullptr;
  // The self tail calls of the functions whose bodies are being translated, innermost last; each
  // with its argument expressions, one per parameter.
  struct TailCall {
    const parser::FunctionCallNode* call;
    std::vector<const parser::AstNode*> arguments;
  };
  struct TailCallSite {
    std::vector<TailCall> calls;
    std::vector<const FunctionParameterNode*> parameters;
  };
  std::vector<TailCallSite> tailCalls_;
  // The links of the selector chain being gathered, outermost first; let go once past kKeptLinks.
  static constexpr std::size_t kKeptLinks = 4096;
  std::vector<const parser::AstNode*> links_;
  // Entry i: the variable table of the module at module slot i.
  std::vector<const VariableTable*> moduleVariableTables_;
  // Names writtenName made lately (none has a namespace), by a hash of their text: a name met again
  // while its slot holds it is shared; a fixed table, so texts met once cost no entry of their own.
  std::array<std::optional<model::QualifiedName>, 64> writtenNames_;
  // The names of plain (unquoted) keys met lately, by a hash of their source text.
  struct PlainName {
    std::string text;
    std::optional<model::QualifiedName> name;
  };
  std::array<PlainName, 64> plainNames_;
  // The parameter records of the declared functions lately made whose parameters are all untyped
  // and without defaults (records of their names alone), newest first: functions over the same
  // names share them.
  std::array<std::shared_ptr<const std::vector<model::FunctionParameter>>, 4> sharedRecords_;
};

}  // namespace corvane::interpreted
