#pragma once

// The standard-library modules under resources/cv, as the engine embeds them: their names, their
// texts through the engine's resolver, their declarations printed in source form (types,
// parameters, defaults and annotations as the language writes them) and the data files under
// tests/stdlib/data.

#include <filesystem>
#include <string>
#include <vector>

#include "parser/ast/AstNode.h"

namespace corvane::stdlibtest {

// The 23 modules, by name ("cv::core::Strings").
const std::vector<std::string>& standardModules();

// The module's source text, found through the engine's embedded resources.
std::string moduleText(const std::string& module);

// A file of tests/stdlib/data.
std::filesystem::path dataFile(const char* name);

// The lines of a data file that are neither blank nor '#' comments.
std::vector<std::string> dataLines(const char* name);

// One declaration of a module, each part printed in source form.
struct Declaration {
  std::string kind;  // fun, type, annotation, var, or module (the version directive's annotations)
  std::string name;
  std::string typeParameters;  // "<T, R <: Object>"
  std::vector<std::string> parameters;  // "@A name: Type = default"
  std::string result;  // a function's result type, a type's definition, a variable's type
  std::string native;  // the native name of a function bound to a built-in
  std::string value;   // a variable's value
  std::vector<std::string> annotations;  // "@Since(version = \"2.4.0\")"
  bool isPrivate = false;
};

// The declarations of a parsed module, in source order (the members of an overload group in
// their order); the version directive's annotations are a declaration named after the module.
std::vector<Declaration> declarationsOf(const parser::AstNode& root, const std::string& module);

// A type expression or a simple value expression in source form.
std::string typeText(const parser::AstNode* type);
std::string valueText(const parser::AstNode* value);

// A text for comparison: blanks outside quotes removed, every quote written as '"'.
std::string comparable(const std::string& text);

}  // namespace corvane::stdlibtest
