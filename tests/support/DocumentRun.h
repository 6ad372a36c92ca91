#pragma once

// Parses a whole text with one of the entry rules, for the document grammar's tests: the root,
// the failure, the error nodes of the tree and the spans of its parts.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "grammar/Documents.h"
#include "parser/ErrorAstNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "support/AstSexpr.h"
#include "support/GrammarRun.h"

namespace corvane::testgrammar {

// The simple name of a node's class ("MissingVersionMinor").
inline std::string classOf(const parser::AstNode& node) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(node).name(), nullptr, nullptr, &status),
                                              std::free);
  std::string text = status == 0 && name ? name.get() : typeid(node).name();
  const std::size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// A text with line ends shown as "\n".
inline std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Every error node of the tree, in pre-order: "Class [begin, end) text".
inline std::vector<std::string> errorsOf(const parser::AstNode* root) {
  std::vector<std::string> errors;
  std::vector<const parser::AstNode*> stack{root};
  while (!stack.empty()) {
    const parser::AstNode* node = stack.back();
    stack.pop_back();
    if (!node) continue;
    if (const auto* error = dynamic_cast<const parser::ErrorAstNode*>(node)) {
      errors.push_back(classOf(*node) + " " + spanOf(*node) + " " + escaped(error->literalValue()));
    }
    const parser::AstNodes children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return errors;
}

class DocumentRun {
 public:
  explicit DocumentRun(std::string_view text, grammar::DocumentKind kind = grammar::DocumentKind::Script,
                       bool attachDocumentation = false, grammar::ParseOptions options = {})
      : run_(text, attachDocumentation, options), result_(grammar::parseDocument(run_.grammar(), kind)) {}

  bool ok() const { return result_.root != nullptr; }
  parser::AstNode* root() const { return result_.root; }
  const std::optional<grammar::ParseFailure>& failure() const { return result_.failure; }
  grammar::Grammar& grammar() { return run_.grammar(); }
  std::string tree() const { return ok() ? sexpr(root()) : "failed"; }
  std::vector<std::string> errors() const { return ok() ? errorsOf(root()) : std::vector<std::string>{}; }

  parser::HeaderNode* header() const {
    auto* document = dynamic_cast<parser::DocumentNode*>(root());
    return document ? document->header() : nullptr;
  }
  parser::AstNode* body() const {
    auto* document = dynamic_cast<parser::DocumentNode*>(root());
    return document ? document->root() : nullptr;
  }
  // The directives of the header or of the module.
  std::vector<parser::DirectiveNode*> directives() const {
    if (auto* header = this->header()) return header->directives();
    if (auto* module = dynamic_cast<parser::ModuleNode*>(root())) return module->elements();
    return {};
  }

 private:
  GrammarRun run_;
  grammar::DocumentParse result_;
};

}  // namespace corvane::testgrammar
