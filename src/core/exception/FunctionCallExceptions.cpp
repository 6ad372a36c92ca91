/*
 * Explains calls whose arguments do not fit a function: too few, too many or of the wrong types.
 * For the type error, the argument types are computed at construction and the argument texts on
 * first need, both under errorContext(). argStrings() caches the texts under the lock, so
 * renderMessage() can release the values while message() goes on working from texts, types and
 * signatures.
 */
#include "core/exception/FunctionCallExceptions.h"

#include <algorithm>

#include "core/exception/ErrorContext.h"
#include "core/functions/WriteFunctionValue.h"
#include "model/types/LiteralType.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Value.h"

namespace corvane::core {

namespace {

std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

bool containsNull(const std::vector<model::TypeRef>& signature) {
  // Types are compared by identity. While no Null type is installed, a signature of non-null types
  // never matches, and neither does an empty one.
  const model::Type* nullType =
      model::RuntimeTypes::isInstalled(model::TypeKind::Null) ? &model::RuntimeTypes::get(model::TypeKind::Null) : nullptr;
  return std::any_of(signature.begin(), signature.end(),
                     [nullType](const model::TypeRef& type) { return type.get() == nullType; });
}

}  // namespace

UnexpectedFunctionCallTypesException::UnexpectedFunctionCallTypesException(
    parser::LocationRef location, std::string functionName, std::vector<model::ValueRef> arguments,
    std::vector<std::vector<model::TypeRef>> signatures)
    : LocatedExecutionException(std::move(location)),
      functionName_(std::move(functionName)),
      arguments_(std::move(arguments)),
      signatures_(std::move(signatures)) {
  // Computed now because the values may be released before the message is composed. Every argument
  // must be non-null.
  actualTypes_.reserve(arguments_.size());
  for (const model::ValueRef& argument : arguments_) actualTypes_.push_back(argument->valueType(errorContext()));
}

UnexpectedFunctionCallTypesException::UnexpectedFunctionCallTypesException(const UnexpectedFunctionCallTypesException& other)
    : LocatedExecutionException(other),
      functionName_(other.functionName_),
      arguments_(other.arguments_),
      signatures_(other.signatures_),
      actualTypes_(other.actualTypes_) {
  // Taking over the cached texts matters for a copy of a rendered error, whose argument list is
  // already empty and could not be written again.
  std::lock_guard guard(other.lock_);
  argStrings_ = other.argStrings_;
}

UnexpectedFunctionCallTypesException::~UnexpectedFunctionCallTypesException() = default;

const std::vector<std::string>& UnexpectedFunctionCallTypesException::argStrings() const {
  std::lock_guard guard(lock_);
  if (!argStrings_) {
    std::vector<std::string> texts;
    texts.reserve(arguments_.size());
    for (const model::ValueRef& argument : arguments_) {
      try {
        texts.push_back(WriteFunctionValue::toCvString(*argument, WriteFunctionValue::maxValueMessageLength(),
                                                       errorContext()));
      } catch (...) {
        // The blank entry keeps texts and argument numbers aligned; message() then shows the type
        // alone.
        texts.emplace_back();
      }
    }
    argStrings_ = std::move(texts);
  }
  return *argStrings_;
}

void UnexpectedFunctionCallTypesException::renderMessage() {
  // The texts must be cached before the values are cleared. argStrings() takes the same lock, so
  // it has to return before the guard below is created. A second call finds the cache filled and
  // nothing left to clear.
  argStrings();
  std::lock_guard guard(lock_);
  arguments_.clear();
}

// Orders by the text of the first parameter alone, with empty signatures first. Signatures that
// share a first parameter compare equal.
int UnexpectedFunctionCallTypesException::compareSignatures(const std::vector<model::TypeRef>& x,
                                                            const std::vector<model::TypeRef>& y) {
  if (x.empty() && y.empty()) return 0;
  if (x.empty()) return -1;
  if (y.empty()) return 1;
  const int c = x.front()->toString().compare(y.front()->toString());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string UnexpectedFunctionCallTypesException::parameterText(const model::Type& type) {
  if (auto* literal = core::dynCast<model::LiteralType>(&type)) {
    if (auto text = literal->literalParameterText()) return *text;
  }
  return type.toString();
}

std::string UnexpectedFunctionCallTypesException::message() const {
  std::vector<std::vector<model::TypeRef>> candidates;
  // Signatures that accept Null are left out of the text. With two signatures, one of them
  // accepting Null, the other is shown in the single form below.
  for (const auto& signature : signatures_) {
    if (!containsNull(signature)) candidates.push_back(signature);
  }
  const std::vector<std::string>& texts = argStrings();
  std::string text = "You called the function '" + functionName_ + "' with these arguments: \n";
  // A first argument of type Number written as 5 gives "  1: Number (5)".
  for (std::size_t i = 0; i < actualTypes_.size(); ++i) {
    text += "  " + std::to_string(i + 1) + ": " + actualTypes_[i]->toString();
    if (i < texts.size() && !texts[i].empty()) text += " (" + texts[i] + ")";
    text += "\n";
  }
  text += "\n";
  if (candidates.size() == 1) {
    text += "But it expects arguments of these types:\n";
    const auto& only = candidates.front();
    for (std::size_t j = 0; j < only.size(); ++j) {
      text += "  " + std::to_string(j + 1) + ": " + parameterText(*only[j]) + "\n";
    }
    return text;
  }
  // The stable sort keeps the given order among equals: (Number, String), (Number, Array), (Array)
  // becomes (Array), (Number, String), (Number, Array).
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return compareSignatures(a, b) < 0; });
  text += "But it expects one of these combinations:\n  ";
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (c > 0) text += "\n  ";
    text += "(";
    for (std::size_t j = 0; j < candidates[c].size(); ++j) {
      if (j > 0) text += ", ";
      text += parameterText(*candidates[c][j]);
    }
    text += ")";
  }
  return text;
}

// One argument for parameters a and b gives "Not enough arguments (1) for function with parameters
// (a, b)."
std::string NotEnoughArgumentsException::message() const {
  return "Not enough arguments (" + std::to_string(argumentCount_) + ") for function with parameters (" +
         joinNames(parameterNames_) + ").";
}

std::string TooManyArgumentsException::message() const {
  return "Too many arguments (" + std::to_string(argumentCount_) + ") for function with parameters (" +
         joinNames(parameterNames_) + ").";
}

}  // namespace corvane::core
