#pragma once

#include <string>
#include <utility>

#include "model/values/ValueFwd.h"
#include "module/core/common/LocationCache.h"
#include "module/core/common/TokenArray.h"
#include "module/reader/SourceReader.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// The indexed JSON read: one validating pass over the input records a two-word token per
// array, object, member name, string, number and literal, in document order, and files the top
// value, every array element and every member name in the location caches; the values are then
// made from the index on demand. The token array is registered with the execution when it is
// made, the caches once the top value is read (before the end-of-input check), so both are
// closed when the execution ends, also after a failure; the index made of them may take them
// out again (JsonIndex). The pass is iterative.
class IndexedJsonParser {
 public:
  IndexedJsonParser(std::string name, Ref<SourceReader> input, model::EvaluationContext& ctx)
      : name_(std::move(name)), input_(std::move(input)), ctx_(ctx) {}

  // The root value over the index.
  model::ValueRef parser();
  // The pass alone: the token array and the location caches.
  std::pair<Ref<TokenArray>, Ref<LocationCaches>> tokens();

  // For the equivalence tests: the pass takes every step character by character (the reference
  // the bulk steps must agree with).
  IndexedJsonParser& characterWise() noexcept {
    bulk_ = false;
    return *this;
  }
  // For the same tests: a large file is not read ahead on a thread of its own.
  IndexedJsonParser& withoutReadAhead() noexcept {
    readAhead_ = false;
    return *this;
  }

 private:
  std::string name_;
  Ref<SourceReader> input_;
  model::EvaluationContext& ctx_;
  bool bulk_ = true;
  bool readAhead_ = true;
};

}  // namespace corvane::module
