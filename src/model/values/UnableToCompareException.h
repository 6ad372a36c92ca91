#pragma once

#include <string>

#include "core/exception/ExecutionException.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::model {

// compareTo on a value of a kind that has no order.
class UnableToCompareException final : public core::LocatedExecutionException {
 public:
  UnableToCompareException(parser::LocationRef location, TypeRef valueType);
  UnableToCompareException(const UnableToCompareException& other);
  ~UnableToCompareException() override;
  std::string message() const override;
  const TypeRef& valueType() const noexcept { return valueType_; }

 private:
  TypeRef valueType_;
};

}  // namespace corvane::model
