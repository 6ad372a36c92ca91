#pragma once

// Trees as the source chain leaves them for the pre-compiled form: a module or script parsed and
// scope-checked, then reduced, folded, given its logging context and marked by the pre-compiler
// (the phases a pre-compiled tree skips). Modules resolve from the embedded resources, then from
// the texts given with `module`.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/ParsingResults.h"
#include "support/HostResolverStub.h"

namespace corvane::testing {

class MarkedTrees {
 public:
  // With `givenModulesFirst`, a module given with `module` is found before an embedded one.
  explicit MarkedTrees(bool givenModulesFirst = false);
  ~MarkedTrees();

  MarkedTrees& module(const std::string& name, std::string text);
  // Without the rewrites whose nodes no script may write: common-subexpression reduction (its
  // variables have names the grammar refuses) and the logging context (calls of an internal
  // function, with arguments a phase adds).
  MarkedTrees& onlyWritableRewrites() {
    onlyWritable_ = true;
    return *this;
  }
  // The marked tree, or the compilation's error text.
  std::variant<parser::ScopeGraphResult, std::string> markedModule(const std::string& name);
  std::variant<parser::ScopeGraphResult, std::string> markedScript(const std::string& url, const std::string& text);

 private:
  std::variant<parser::ScopeGraphResult, std::string> mark(const parser::ScopeGraphResult& scoped,
                                                           parser::ParsingContext& context);
  parser::ParsingContext& context(const std::string& name);

  std::shared_ptr<HostResolverStub> host_;
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> manager_;
  std::vector<std::unique_ptr<parser::ParsingContext>> contexts_;
  bool onlyWritable_ = false;
};

}  // namespace corvane::testing
