#pragma once

#include "core/exception/ExecutionException.h"

namespace corvane::core {

// The family of the data formats' own parse errors: a format's reader raises one of its kinds,
// located in the input, and the reader contract turns it into the one parse error that names the
// input and the format.
class ReaderException : public LocatedExecutionException {
 protected:
  explicit ReaderException(parser::LocationRef location) : LocatedExecutionException(orUnknown(std::move(location))) {}
};

// The family of writer errors other than WriterExecutionException: a writer error of this family
// is turned into a WriterExecutionException by the writer contract. An error kind derives from
// an ExecutionException class and from this one.
class WriterException {
 public:
  virtual ~WriterException() = default;
};

}  // namespace corvane::core
