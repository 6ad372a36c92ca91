#pragma once

#include <string>

#include "grammar/SourceText.h"

namespace corvane::grammar {

// A gap that error recovery filled with a placeholder: its message and where it is.
struct Recovery {
  std::string message;
  Span span;
  bool operator==(const Recovery&) const = default;
};

}  // namespace corvane::grammar
