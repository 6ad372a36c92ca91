/*
 * Builds the text of error reports: readable names for terminals, and a ParseFailure from the
 * outcome of a finished run. Terminals without a label get their names from the describe
 * functions, and the traced run records those names in the tracer. failureOf reads them back
 * through the context, so for a failed or cut run it has to come after the traced run.
 */
#include "grammar/Harness.h"

#include <algorithm>

namespace corvane::grammar {

namespace detail {

std::string quoteChar(char32_t c, char quote) {
  std::string out(1, quote);
  switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\f': out += "\\f"; break;
    default:
      if (c < 0x20 || c == 0x7F) {
        static const char digits[] = "0123456789abcdef";
        out += "\\u00";
        out += digits[c >> 4];
        out += digits[c & 0xF];
      } else {
        core::appendCodePoint(out, c);
      }
  }
  out += quote;
  return out;
}

namespace {

std::string classChar(char32_t c) {
  std::string quoted = quoteChar(c, '\'');
  // Strips the quotes but keeps any escape, so a newline inside a class still shows as \n.
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string describeChars(std::span<const char32_t> chars, bool negated) {
  if (chars.size() == 1 && !negated) return quoteChar(chars[0], '\'');
  std::string out = negated ? "[^" : "[";
  for (char32_t c : chars) out += classChar(c);
  return out + "]";
}

std::string describeRanges(std::span<const char32_t> bounds, bool negated) {
  std::string out = negated ? "[^" : "[";
  for (std::size_t i = 0; i < bounds.size(); i += 2) {
    out += classChar(bounds[i]);
    // Bounds are low/high pairs; equal bounds or an unpaired last one print one character, so a,
    // z, _ gives [a-z_].
    if (i + 1 < bounds.size() && bounds[i + 1] != bounds[i]) out.append(1, '-').append(classChar(bounds[i + 1]));
  }
  return out + "]";
}

}  // namespace detail

ParseFailure failureOf(const ParseContextBase& context, const RunOutcome& outcome) {
  ParseFailure failure;
  std::size_t position = outcome.endOffset, principal = outcome.endOffset;
  switch (outcome.status) {
    case RunStatus::Matched:
      throw GrammarDefect("a matched run has no failure");
    case RunStatus::Fatal:
      failure.kind = FailureKind::Fatal;
      failure.expected.emplace_back(outcome.fatalText);
      break;
    case RunStatus::TooDeep:
      failure.kind = FailureKind::TooDeep;
      failure.message = "The text is nested too deeply to be parsed";
      break;
    case RunStatus::Failed:
    case RunStatus::Cut: {
      failure.kind = FailureKind::Syntax;
      const Tracer::Expectations& e = context.tracer().expectations();
      // With nothing recorded, the report points at the start of the text, even when a cut fired
      // further on.
      if (e.empty()) {
        position = principal = 0;
        break;
      }
      const bool loud = !e.loud.empty();
      // Quiet expectations are listed only when there is no loud one.
      const auto& items = loud ? e.loud : e.quiet;
      position = e.position;
      principal = e.principal;
      const std::size_t count = std::min<std::size_t>(items.size(), context.options().expectedLimit);
      for (std::size_t i = 0; i < count; ++i) failure.expected.emplace_back(items[i]);
      break;
    }
  }
  failure.position = context.positionAt(position);
  failure.principal = context.positionAt(principal);
  const std::string_view text = context.text();
  if (failure.position.byteOffset < text.size()) {
    // The mismatch runs from the position through the whole character at the principal offset: in
    // ASCII text, position 4 and principal 6 give length 3.
    std::size_t after = failure.principal.byteOffset;
    if (after < text.size()) core::decodeUtf8(text, after);
    failure.mismatchLength = context.utf16Index(after) - failure.position.index;
  }
  return failure;
}

}  // namespace corvane::grammar
