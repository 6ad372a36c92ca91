#pragma once

#include "module/option/SharedOptions.h"

namespace corvane::module {

// The options of the text writers (plain text, URL-encoded forms, properties), in this order:
// encoding, bufferSize, deferred.
class TextWriterSettings final : public WithDeferred<WithBufferSize<WithEncoding<Settings>>> {
 public:
  explicit TextWriterSettings(const DataFormat& format) : format_(format) {}
  const DataFormat& dataFormat() const override { return format_; }

 private:
  const DataFormat& format_;
};

}  // namespace corvane::module
