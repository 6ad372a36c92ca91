#pragma once

#include "model/values/ValueFwd.h"

namespace corvane::model {

// Values that can carry XML-style attributes: keys, attribute-delegating values and wrappers.
class AttributesCapable {
 public:
  virtual ~AttributesCapable() = default;
  // The attributes value (evaluating to a NameSeq), or null when there is none; an attributes
  // value that holds no attribute is a different answer from none.
  virtual ValueRef attributes(EvaluationContext& ctx) const = 0;
};

}  // namespace corvane::model
