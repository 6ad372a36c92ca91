#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grammar/SourceText.h"

namespace corvane::grammar {

enum class FailureKind {
  Syntax,   // no rule could go on (or a cut fired); `expected` lists what would have fitted
  Fatal,    // a rule stopped the parse with a fixed text; `expected` holds that text
  TooDeep,  // the text nests deeper than the parser allows; `message` says so
};

// Why and where a parse failed.
struct ParseFailure {
  FailureKind kind = FailureKind::Syntax;
  // Where the error is reported: the start of the furthest failed unit.
  TextPosition position;
  // Where the furthest failure happened: `position` itself, or a place inside the unit that is
  // reported at its start (`position`).
  TextPosition principal;
  // UTF-16 code units of offending input from `position` to the end of the character at
  // `principal`; 0 when `position` is the end of the text.
  std::uint32_t mismatchLength = 0;
  // What was expected at `position`, distinct, in the order the traced run met them.
  std::vector<std::string> expected;
  std::string message;

  bool operator==(const ParseFailure&) const = default;
};

}  // namespace corvane::grammar
