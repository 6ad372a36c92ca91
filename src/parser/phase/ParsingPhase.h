#pragma once

// The first phase of every chain: runs one entry rule of the grammar over the input's text. A
// syntax error becomes one InvalidSyntaxMessage located where the grammar failed, and a result
// without value; nothing is thrown for it.

#include <functional>
#include <memory>
#include <string>

#include "core/Arena.h"
#include "grammar/Documents.h"
#include "parser/phase/CompilationPhase.h"
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

class ParsingPhase final : public CompilationPhase<ParsingContentInput, ParsingResult> {
 public:
  // Creates the grammar for the input and the context in the given arena (the tree's) and runs one
  // entry rule over the whole text.
  using RootRule = std::function<grammar::DocumentParse(const ParsingContentInput&, ParsingContext&, core::Arena&)>;

  explicit ParsingPhase(RootRule rootRule) : rootRule_(std::move(rootRule)) {}

  PhaseResult<ParsingResult> doCall(const ParsingContentInput& input, ParsingContext& context) const override;

  // The message of a failed parse: "Invalid input 'c'" (or "…" over several characters) or
  // "Unexpected end of input", ", expected " and the alternatives, " (line L, column C):\n".
  static std::string syntaxErrorMessage(const grammar::ParseFailure& failure, const SafeStringBasedParserInput& input);
  // A character of the problem text as the message shows it (\t, \r, \n, EOI, \u00XX).
  static void appendEscaped(std::string& out, char32_t c);

 private:
  RootRule rootRule_;
};

// The grammar over the input in the arena, with the context's trace limit and documentation
// switch, run with the entry rule of `kind`. The parse tells the context's listeners of its
// progress every stride of rule invocations (`ParsingNotificationManager::progress`), so that a
// compilation's time limit (the watchdog) ends a slow parse as it ends the other phases.
grammar::DocumentParse runGrammar(const ParsingContentInput& input, ParsingContext& context, core::Arena& arena,
                                  grammar::DocumentKind kind, std::int32_t errorTrace, bool attachDocumentation);

}  // namespace corvane::parser
