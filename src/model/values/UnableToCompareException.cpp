/*
 * Builds the error thrown for ordering values of a type that has no order. The text is put
 * together only when message() is called, and it reads the type's name through valueType_, which
 * therefore must not be null.
 */
#include "model/values/UnableToCompareException.h"

#include "model/types/Type.h"

namespace corvane::model {

UnableToCompareException::UnableToCompareException(parser::LocationRef location, TypeRef valueType)
    : LocatedExecutionException(core::orUnknown(std::move(location))), valueType_(std::move(valueType)) {}
UnableToCompareException::UnableToCompareException(const UnableToCompareException& other) = default;
UnableToCompareException::~UnableToCompareException() = default;

std::string UnableToCompareException::message() const {
  return "You cannot compare a value of type :" + valueType_->name();
}

}  // namespace corvane::model
