#pragma once

#include "model/structure/CharSequence.h"
#include "module/reader/SourceReader.h"

namespace corvane::model {

// The text of a byte range that a source reader answered: a plain text, or, for the chunk reader
// of a large UTF-8 text, a reader-based sequence that decodes the range chunk by chunk as it is
// read (nothing is decoded here).
TextRef charSequenceOf(module::EncodedCharSequence encoded);

}  // namespace corvane::model
