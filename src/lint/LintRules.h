#pragma once

// Lint rules: a code inspector looks at one node at a time and may add warnings (never errors).
// Scope inspectors run at the end of the scope chain and may resolve names; type inspectors at
// the end of the type chain. Providers are found once per process through the service lists
// (CodeInspectorProvider; the engine lists BuiltInCodeInspectorProvider); their inspectors,
// merged in provider order, are shared read-only by every compilation.

#include <memory>
#include <vector>

#include "parser/phase/ParsingResults.h"

namespace corvane::core {
class ServiceSource;
}
namespace corvane::parser {
class NameIdentifier;
class ParsingContext;
}  // namespace corvane::parser
namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::lint {

template <class Data>
class CodeInspector {
 public:
  virtual ~CodeInspector() = default;
  virtual void inspect(parser::AstNode& node, const Data& data, parser::ParsingContext& context) const = 0;
  // Whether inspect may report or do anything for the node: false only where it would return at
  // once. The answer depends on the node's class alone (the phases ask once per kind).
  virtual bool mayInspect(const parser::AstNode& node) const {
    (void)node;
    return true;
  }
};

using ScopeCodeInspector = CodeInspector<parser::ScopeGraphResult>;
using TypeCodeInspector = CodeInspector<parser::TypeCheckingResult>;
using ScopeInspectors = std::vector<std::shared_ptr<const ScopeCodeInspector>>;
using TypeInspectors = std::vector<std::shared_ptr<const TypeCodeInspector>>;

class CodeInspectorProvider {
 public:
  virtual ~CodeInspectorProvider() = default;
  virtual ScopeInspectors scopeInspectors() const = 0;
  virtual TypeInspectors typeInspectors() const = 0;
};

// The inspectors of all providers, in provider order.
class Inspector final {
 public:
  static Inspector of(const std::vector<std::unique_ptr<CodeInspectorProvider>>& providers);
  const ScopeInspectors& scopeInspectors() const noexcept { return scope_; }
  const TypeInspectors& typeInspectors() const noexcept { return type_; }
  bool isEmpty() const noexcept { return scope_.empty() && type_.empty(); }

 private:
  ScopeInspectors scope_;
  TypeInspectors type_;
};

class CodeInspectorService {
 public:
  virtual ~CodeInspectorService() = default;
  virtual const Inspector& instance() const = 0;
};

// The inspectors of the engine's service lists, gathered once, on first use.
class DefaultCodeInspectorService final : public CodeInspectorService {
 public:
  static const std::shared_ptr<CodeInspectorService>& shared();
  const Inspector& instance() const override;
};

// The service a compilation uses: its parsing service manager's, else the default.
const Inspector& inspectorFor(const parser::ParsingContext& context);

struct ReferenceUtils {
  // Whether the used name resolves to the declaration with that full name (name and loader).
  static bool isReferencingTo(const parser::NameIdentifier& name, const parser::ResourceIdentifier& fqn,
                              const scope::ScopesNavigator& navigator);
};

// Lists BuiltInCodeInspectorProvider for CodeInspectorProvider.
void registerCodeInspectors(core::ServiceSource& source);

}  // namespace corvane::lint
