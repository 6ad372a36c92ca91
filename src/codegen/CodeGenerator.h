#pragma once

// The source printer: a syntax tree (a document, a module or any node) back as script text,
// through the indenting writer under printer settings. Every child goes through `generate`
// (comments, recorded parentheses, nodes a phase inserted); `doGenerateCode` chooses the form by
// the node's class. Where the tree records no parentheses and an operand binds more loosely than
// its place allows (trees rewritten by phases), the printer adds them, so the text means the tree.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parser/ast/AstNode.h"
#include "utils/StringCodeWriter.h"

namespace corvane::parser {
class BinaryOpNode;
class CommentNode;
class CorvTypeNode;
class FunctionNode;
class FunctionParameters;
class NameIdentifier;
class NameTypeNode;
class ScopeNode;
class TypeParametersListNode;
}  // namespace corvane::parser

namespace corvane::codegen {

// Raised for a node class, operator or field shape that no printed form lists: the tree is not
// one the parser or a phase makes. The text printed so far stays in the writer.
class UnprintableNodeError final : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class CodeGenerator final {
 public:
  // The node printed with the default settings, into a new writer of unit 2.
  static std::string generate(const parser::AstNode& node);
  static std::string generate(const parser::AstNode& node, const utils::CodeGeneratorSettings& settings);

  CodeGenerator(utils::StringCodeWriter& writer, utils::CodeGeneratorSettings settings)
      : writer_(writer), settings_(settings) {}

  // Prints one node with its comments and recorded parentheses, unless a phase inserted it.
  void generate(const parser::AstNode* node);
  // Prints the node itself, chosen by its class.
  void doGenerateCode(const parser::AstNode& node);

  // Names made only of "$" (the implicit parameters).
  static bool isImplicitParameter(const parser::NameIdentifier& name);
  static bool isImplicitParameters(const parser::FunctionParameters& params);
  // A call of the built-in `native` function (a function directive's body).
  static bool isNativeFunctionCall(const parser::AstNode* node);

 private:
  // Documents, headers and directives.
  void generateHeader(const parser::AstNode& header);
  void generateModule(const parser::AstNode& module);
  void generateDirectiveNode(const parser::AstNode& directive);
  void printFunctionDirective(const parser::ScopeNode* scope, const parser::NameIdentifier& name,
                              const parser::FunctionNode& function);
  void printAnnotations(const parser::AnnotationNodes& annotations, std::string_view separator);
  void printComment(const parser::CommentNode& comment);
  static void writeComment(utils::StringCodeWriter& writer, const parser::CommentNode& comment);
  // The comments written before the node (and before its parentheses, or after them).
  void printLeadingComments(const parser::AstNode& node, bool beforeParentheses);
  void printScopeNode(const parser::ScopeNode* scope);

  // Expressions and structures.
  void generateArray(const parser::AstNode& node);
  void generateObject(const parser::AstNode& node);
  template <class Conditional>
  void generateConditional(const Conditional& conditional, bool unless);
  void generateFunctionCall(const parser::AstNode& node);
  void generateFunction(const parser::FunctionNode& function);
  void generateContainers(const parser::AstNode& node);
  void generateUpdateCase(const parser::AstNode& node);

  // Patterns and types.
  void generatePattern(const parser::AstNode& node);
  void generateType(const parser::CorvTypeNode& type);
  void generateObjectType(const parser::AstNode& node);
  void generateNameForm(const parser::NameTypeNode& name);
  void generateTypeDeclaration(const parser::CorvTypeNode* type, bool addSpace);
  void generateBracketedTypeList(const std::vector<parser::CorvTypeNode*>& types);
  void generateTypeParameters(const parser::TypeParametersListNode& list);

  // Operators, selectors and literals.
  void generateOpNode(const parser::AstNode& node);
  void generateBinaryNode(const parser::BinaryOpNode& node);
  void generateSelector(const parser::BinaryOpNode& node, std::string_view prefix);
  void generateLiterals(const parser::AstNode& node);
  void printLiteralValue(std::string_view text, const parser::AnnotationNodes& annotations);
  void stringInterpolation(const std::vector<const parser::AstNode*>& parts);

  // An operand at a place that takes expressions of at least `minimum` binding level and is
  // followed by an operator of level `followedBy` (or nothing, for -1): in parentheses when the
  // tree records none and the operand would read otherwise.
  void generateOperand(const parser::AstNode* node, int minimum, int followedBy);
  // A node at a place whose grammar wants it in parentheses (a dynamic key, an object's spread
  // member, a schema condition): the recorded ones, or a pair of the printer's where the tree
  // records none (trees built by phases or decoded from binary).
  void generateEnclosed(const parser::AstNode* node);
  // An object's or an attribute list's member: a pair as it is, any other expression enclosed.
  void generateMember(const parser::AstNode* node);

  utils::StringCodeWriter& writer_;
  utils::CodeGeneratorSettings settings_;
  bool insideParameterList_ = false;
  // A node whose leading comments its parent printed already (a selector's name: before the dot).
  const parser::AstNode* leadingPrinted_ = nullptr;
};

}  // namespace corvane::codegen
