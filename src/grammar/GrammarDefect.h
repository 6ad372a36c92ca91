#pragma once

#include <stdexcept>
#include <string>

namespace corvane::grammar {

// A fault of the grammar itself (a rule that finds the wrong kind of value on the stack, a
// memoised rule that pops what it did not push, a traced run that disagrees with the normal
// one). Never caused by the parsed text; it ends the parse without a syntax-error report.
class GrammarDefect final : public std::logic_error {
 public:
  explicit GrammarDefect(const std::string& what) : std::logic_error("grammar defect: " + what) {}
};

}  // namespace corvane::grammar
