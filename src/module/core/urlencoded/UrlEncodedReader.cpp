/*
 * Decodes the input strictly, splits it into a form object and keeps that object for later reads;
 * bad bytes or escapes fail here, before any member is visited.
 */
#include "module/core/urlencoded/UrlEncodedReader.h"

#include "model/values/ObjectValue.h"
#include "module/DataFormats.h"
#include "module/core/text/TextInput.h"
#include "module/core/urlencoded/FormObjectSeq.h"

namespace corvane::module {

const DataFormat& UrlEncodedReader::dataFormat() const { return builtInFormat<kUrlEncodedDataFormat>(); }

model::ValueRef UrlEncodedReader::doRead(const std::string&, model::EvaluationContext& ctx) {
  if (value_) return value_;
  // Local to this call, which suffices because FormObjectSeq does not keep the pointer.
  TimeLimitPoll timeLimit(ctx);
  value_ = model::ObjectValues::of(makeRef<FormObjectSeq>(readWholeText(*source_, true, ctx), source_->charset(), &timeLimit));
  return value_;
}

}  // namespace corvane::module
