#pragma once

// The language's own notation as a data format: name "cv", media types */cv ("application/cv" by
// default), extension ".cvl", UTF-8. Its descriptor, kCorvDataFormat, is the first row of
// module/DataFormats.def.

namespace corvane::interpreted {

// Makes the texts of values in messages (WriteFunctionValue::toCvString) come from this format's
// printer: one line, read-once arrays and objects left unread.
void installCorvValueTexts() noexcept;

}  // namespace corvane::interpreted
