/*
 * Turns the text of a unit into a syntax tree, or a grammar failure into one error in the
 * context's collector. doCall runs the root rule over a fresh arena; a root becomes a result that
 * carries the arena, and a failure goes through syntaxErrorMessage and positionOf into a message
 * with a location. runGrammar sets the options for one grammar run and ties its polling to the
 * context's listeners.
 */
#include "parser/phase/ParsingPhase.h"

#include <cstdio>

#include "core/Utf.h"
#include "grammar/Grammar.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/listener/ParsingNotificationManager.h"

namespace corvane::parser {
namespace {

// Joins the names as prose: a, b and c give "a, b or c", and a single name stands alone.
std::string expectedText(const std::vector<std::string>& expected) {
  if (expected.empty()) return "???";
  std::string text = expected.front();
  for (std::size_t i = 1; i < expected.size(); ++i) {
    text += i + 1 == expected.size() ? " or " : ", ";
    text += expected[i];
  }
  return text;
}

PositionRef positionOf(const grammar::TextPosition& at, const Ref<const SafeStringBasedParserInput>& input) {
  const std::int32_t line = static_cast<std::int32_t>(at.line);
  // The line text is fetched only when this function is called, so the closure keeps its own Ref
  // to the input.
  auto source = std::make_shared<const std::function<std::string()>>([input, line] { return input->getLine(line); });
  return SimpleParserPosition::make(static_cast<std::int32_t>(at.index), line, static_cast<std::int32_t>(at.column),
                                    std::move(source));
}

}  // namespace

void ParsingPhase::appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case 0xFFFF:
      out += "EOI";
      return;
    default:
      break;
  }
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
    out += code;
    return;
  }
  core::appendCodePoint(out, c);
}

std::string ParsingPhase::syntaxErrorMessage(const grammar::ParseFailure& failure,
                                             const SafeStringBasedParserInput& input) {
  std::string text;
  const auto index = static_cast<std::int32_t>(failure.position.index);
  // A nesting failure brings its own wording and gets no list of expected input; the position is
  // still added below.
  if (failure.kind == grammar::FailureKind::TooDeep) {
    text = failure.message;
  } else {
    if (index < input.length()) {
      // A mismatch length of 0 still shows one character. At index 4, length 3 slices 4 to 7 and
      // takes double quotes, while length 1 takes single quotes.
      const std::int32_t length = failure.mismatchLength == 0 ? 1 : static_cast<std::int32_t>(failure.mismatchLength);
      const std::string offending = input.sliceString(index, index + length);
      const char quote = length == 1 ? '\'' : '"';
      text = "Invalid input ";
      text += quote;
      // The loop has no step of its own because decodeUtf8 advances the offset past each code
      // point.
      for (std::size_t at = 0; at < offending.size();) appendEscaped(text, core::decodeUtf8(offending, at));
      text += quote;
    } else {
      text = "Unexpected end of input";
    }
    text += ", expected ";
    text += expectedText(failure.expected);
  }
  text += " (line " + std::to_string(failure.position.line) + ", column " + std::to_string(failure.position.column) +
          "):\n";
  return text;
}

PhaseResult<ParsingResult> ParsingPhase::doCall(const ParsingContentInput& input, ParsingContext& context) const {
  auto arena = std::make_shared<core::Arena>();
  // Diagnostics of later phases hold nodes of this tree: the tree lives as long as they may be
  // rendered, also when the compilation fails and drops its results.
  context.messageCollector().retain(arena);
  grammar::DocumentParse parsed = rootRule_(input, context, *arena);
  if (parsed.root) {
    ParsingResult result(input, parsed.root, std::move(arena));
    result.mayHoldInfixCalls(parsed.mayHoldInfixCalls);
    return successResult(std::move(result), context);
  }
  // The root rule must set a failure whenever it returns no root, since it is dereferenced here
  // unchecked.
  const grammar::ParseFailure& failure = *parsed.failure;
  CorvLocationRef location = CorvLocation::make(positionOf(failure.position, input.input),
                                                positionOf(failure.principal, input.input), input.nameIdentifier);
  context.messageCollector().error(InvalidSyntaxMessage::make(syntaxErrorMessage(failure, *input.input)),
                                   std::move(location));
  return failureResult<ParsingResult>(context);
}

grammar::DocumentParse runGrammar(const ParsingContentInput& input, ParsingContext& context, core::Arena& arena,
                                  grammar::DocumentKind kind, std::int32_t errorTrace, bool attachDocumentation) {
  grammar::ParseOptions options;
  // An errorTrace of 5 gives a limit of 5; zero and negative values give 1, as a cast of -1 would
  // wrap to a huge unsigned limit.
  options.expectedLimit = errorTrace > 0 ? static_cast<std::uint32_t>(errorTrace) : 1u;
  // The callback captures nothing and gets the context back through pollContext, so both fields
  // must be set together.
  options.poll = [](void* polled) { static_cast<ParsingContext*>(polled)->notificationManager().progress(); };
  options.pollContext = &context;
  grammar::Grammar grammar(input.input, input.nameIdentifier, arena, attachDocumentation, options);
  return grammar::parseDocument(grammar, kind);
}

}  // namespace corvane::parser
