#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvane::interpreted {

// The parameter counts of a module function's overloads, which the module node compilers record
// so that the script compiler can bind a call by name statically.
struct FunctionInfo {
  std::vector<std::int32_t> arities;
  bool isOverloaded = false;

  // Whether every overload takes n parameters (so also for no overload at all).
  bool isFunctionOfArity(std::int32_t n) const { return allOfArity(arities, n); }
  static bool allOfArity(std::span<const std::int32_t> arities, std::int32_t n) {
    for (std::int32_t arity : arities)
      if (arity != n) return false;
    return true;
  }
  friend bool operator==(const FunctionInfo&, const FunctionInfo&) = default;
  // "FunctionInfo(List(2, 3),true)".
  std::string toString() const {
    std::string text = "FunctionInfo(List(";
    for (std::size_t i = 0; i < arities.size(); ++i) text += (i ? ", " : "") + std::to_string(arities[i]);
    return text + ")," + (isOverloaded ? "true" : "false") + ")";
  }
};

// Implemented by the function definition nodes: what a module node compiler records for a
// function directive holding the node. An overload set answers every overload's count, marked
// overloaded; a decorator answers for the node it wraps; a function node or a constant function
// value its parameter count. A node that is not capable is not recorded.
class FunctionInfoCapable {
 public:
  virtual ~FunctionInfoCapable() = default;
  virtual FunctionInfo functionInfo() const = 0;
};

}  // namespace corvane::interpreted
