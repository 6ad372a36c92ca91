#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/values/ValueFwd.h"

namespace corvane::model {

// The type of one function parameter as introspection sees it: the type as a type value, the
// parameter's name and whether it may be left out.
struct FunctionParamType {
  ValueRef paramType;
  std::optional<std::string> paramName;
  bool optional = false;

  // Record equality: the same type value object, flag and name.
  friend bool operator==(const FunctionParamType& a, const FunctionParamType& b) noexcept {
    return a.paramType == b.paramType && a.optional == b.optional && a.paramName == b.paramName;
  }
  std::size_t recordHash() const noexcept;
  // "FunctionParamType(type,optional,Some(name))".
  std::string toString() const;
};

// The maker of the runtime function type of a function value, installed by the runtime types
// when the engine starts; until then function values answer the generic Function type.
class FunctionTypes {
 public:
  using Factory = TypeRef (*)(std::vector<FunctionParamType> params, TypeRef returnType);
  static void install(Factory factory) noexcept;
  static TypeRef make(std::vector<FunctionParamType> params, TypeRef returnType);
};

}  // namespace corvane::model
