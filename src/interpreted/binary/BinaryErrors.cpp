/*
 * Turns a failure caught while loading a binary file into an optional text, and holds that text
 * with the file's identifier in a message comparable by value.
 */
#include "interpreted/binary/BinaryErrors.h"

#include <functional>

#include "core/ClassIdentity.h"

namespace corvane::interpreted {

IncompatibleBinarySerializationVersion::IncompatibleBinarySerializationVersion(std::int32_t major, std::int32_t minor)
    : CorvBinaryException("Unable to deserialize binary cvl file with declared version " + std::to_string(major) + "." +
                          std::to_string(minor) + " which is incompatible with current version 1.1."),
      major_(major),
      minor_(minor) {}

// Rethrows the failure to sort it by type, so the pointer must not be null.
std::optional<std::string> binaryFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const BinaryEndOfInput&) {
    // Handlers are tried in order, so this one stays ahead of std::exception to give an end of
    // input no text.
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::nullopt;
  }
}

Ref<CorvBinaryDeserializationError> CorvBinaryDeserializationError::make(parser::ResourceIdentifier identifier,
                                                                         std::optional<std::string> errorText) {
  return Ref<CorvBinaryDeserializationError>(new CorvBinaryDeserializationError(std::move(identifier), std::move(errorText)));
}

std::string CorvBinaryDeserializationError::message() const {
  // An absent text prints as "null", as in "error was: null".
  return "Unable to load binary file for identifier " + identifier_.name() + ", error was: " +
         (errorText_ ? *errorText_ : std::string("null"));
}

bool CorvBinaryDeserializationError::equals(const parser::Message& other) const {
  const auto* o = core::sameClass<CorvBinaryDeserializationError>(other);
  return o && o->identifier_ == identifier_ && o->errorText_ == errorText_;
}

std::size_t CorvBinaryDeserializationError::hashCode() const {
  // Absent and empty texts hash alike though equals tells them apart; equal messages still get
  // equal hashes.
  return identifier_.hashCode() * 31 + std::hash<std::string>()(errorText_.value_or(""));
}

}  // namespace corvane::interpreted
