#pragma once

// Overload grouping: the `fun` directives of one name in a directive list become one directive
// whose literal is an OverloadedFunctionNode of them, placed where the last overload stood. Runs
// on the root's list and on every do block's header (looked for where the text may hold one). FunctionCallStack is the streaming marker's
// record of the function literals it walks into.

#include <vector>

#include "parser/ast/header/DirectiveNode.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"
#include "utils/AddressMap.h"

namespace corvane::parser {

class FunctionNode;

// Whether a tree may hold a do block before the scope graph: one parsed from its text has the
// keyword `do` as a word of it, and only an annotation processor (its text has an "@") adds nodes
// of the text's before then. A tree without its text (a decoded module) may.
bool mayHoldDoBlocks(const ParsingResult& input);

class FunctionAggregationPhase final : public FullCompileOnlyPhase<ParsingResult> {
 public:
  void run(const ParsingResult& input, ParsingContext& context) const override;
  // The list with each overloaded name declared once, in order of the directives' end offsets (one
  // without a place stays behind the directive before it).
  static DirectiveNodes mapDirectives(const DirectiveNodes& directives, core::Arena& arena);
};

// The function literals being walked (a stack, each on it once) and those finished, compared by
// identity; both questions are one look-up, however deep the stack.
class FunctionCallStack final {
 public:
  void push(const FunctionNode* function) {
    stack_.push_back(function);
    finished_.update(function, false);
  }
  // Takes the top function off the stack and records it as processed.
  void pop() {
    finished_.update(stack_.back(), true);
    stack_.pop_back();
  }
  bool isRecursive(const FunctionNode* function) const { return !finished_.getOrElse(function, true); }
  bool alreadyProcessed(const FunctionNode* function) const { return finished_.getOrElse(function, false); }

 private:
  std::vector<const FunctionNode*> stack_;
  utils::AddressMap<const FunctionNode, bool> finished_;  // false while on the stack; flat: no block per function
};

}  // namespace corvane::parser
