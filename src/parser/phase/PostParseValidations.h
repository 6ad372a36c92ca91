#pragma once

// The rules checked right after parsing, one AstNodeVerifier each, in the order the chains list
// them: error-recovery nodes, regular-expression literals, namespaces declared twice, directives a
// do block may not hold, the unique-name and system-type rules, default values in the middle of
// a parameter list, several `else` cases, misplaced or repeated version directives and the
// directives a module may not hold. Stateless and shared by every compilation.

#include <string>
#include <vector>

#include "parser/phase/TreeWalkingPhases.h"

namespace corvane::parser {

// Every error-recovery node reports its own message at its place.
class ErrorsNodeValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
  bool reportsParseErrors() const override { return true; }
};

// A regular-expression literal must compile with the engine's regex layer; the failure's text
// follows "Invalid Regex: ".
class LiteralValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
  static void validateRegex(const std::string& regex, const CorvLocationRef& location, MessageCollector& collector);
};

// A header (of a script or a do block) may declare a namespace prefix once: every declaration of
// a repeated prefix is reported.
class NamespaceValidator final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// A do block holds only var, fun, ns, type and import directives.
class DoBlockDirectivesValidation final : public AstNodeVerifier {
 public:
  static const std::vector<std::string>& allowedDirectives();
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// Defaults only as one run at the head or one at the tail of a parameter list.
class FunctionDefaultValueLocationValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// At most one `else` case in a match.
class PatternMatcherWithMoreThanOneDefaultValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// One version directive, first in its list; findings are errors from version 2.5 on (decided by
// the first directive), warnings before.
class SyntaxDirectiveValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// Modules hold no input or output directive.
class ValidModuleDirectivesValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// Within one header, module or using block, variables, inputs, types and namespace prefixes
// share one name space, and no function takes one of their names.
class UniqueNameVariablesDeclarationValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// No function declares two parameters of one name.
class UniqueNameFunctionParametersValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

// The names of the system types are not names of variables, functions, types or namespaces;
// a native type body (`???`) must declare exactly such a name.
class TypeDeclValidation final : public AstNodeVerifier {
 public:
  void verify(AstNode& node, ParsingContext& context) const override;
  bool mayVerify(const AstNode& node) const override;
};

}  // namespace corvane::parser
