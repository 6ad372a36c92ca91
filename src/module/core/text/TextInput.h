#pragma once

#include <string>

#include "module/reader/SourceProvider.h"

namespace corvane::module {

// The whole input of a source decoded in its charset, the stream closed at once (also on
// failure). Strict decoding fails with TextParsingException at bytes not valid in the charset;
// otherwise they become U+FFFD.
std::u16string readWholeText(SourceProvider& source, bool strict, model::EvaluationContext& ctx);

}  // namespace corvane::module
