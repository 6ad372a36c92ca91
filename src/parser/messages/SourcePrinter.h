#pragma once

#include <string>

namespace corvane::parser {

class AstNode;

// How diagnostics print a node back as script text: the source generator under its standard
// settings. The generator installs its printer once, before compilations start; until one is
// installed a node prints as the source text its location spans.
using SourcePrinter = std::string (*)(const AstNode& node);

void installSourcePrinter(SourcePrinter printer) noexcept;
// The installed printer, or null.
SourcePrinter installedSourcePrinter() noexcept;

}  // namespace corvane::parser
