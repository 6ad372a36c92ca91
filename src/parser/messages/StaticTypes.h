#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "parser/MessageCollector.h"

// The static types that type diagnostics hold. The static type model (ts/) defines them; the
// diagnostics only keep pointers to them and reach them through the type model's operations.
namespace corvane::ts {
class CorvType;
class FunctionType;
class ObjectType;
class KeyValuePairType;
class TypeParameter;
class SelectionPath;
class CorvTypeResolutionContext;
}  // namespace corvane::ts

namespace corvane::parser {

// One rejected call candidate: its signature and the located messages of its failure.
// Signatures compare by the static types' equality (defined with the type diagnostics).
struct CandidateProblem {
  const ts::FunctionType* signature;
  std::vector<MessageEntry> messages;

  bool operator==(const CandidateProblem& other) const;
  std::size_t hashCode() const;
  std::string toString() const;
};

// A resolution context held by a diagnostic, compared by identity.
struct ResolutionContextHandle {
  const ts::CorvTypeResolutionContext* context = nullptr;
  ResolutionContextHandle(const ts::CorvTypeResolutionContext* c = nullptr) : context(c) {}  // NOLINT: implicit
  bool operator==(const ResolutionContextHandle&) const = default;
  std::size_t hashCode() const { return std::hash<const void*>()(context); }
  std::string toString() const { return context ? "CorvTypeResolutionContext" : "null"; }
};

namespace diag {
using Type = const ts::CorvType*;
using Types = std::vector<const ts::CorvType*>;
using Function = const ts::FunctionType*;
using Functions = std::vector<const ts::FunctionType*>;
using Object = const ts::ObjectType*;
using KeyValuePair = const ts::KeyValuePairType*;
using TypeParam = const ts::TypeParameter*;
using Path = const ts::SelectionPath*;
using ResolutionContext = ResolutionContextHandle;
using Problems = std::vector<CandidateProblem>;
}  // namespace diag

}  // namespace corvane::parser
