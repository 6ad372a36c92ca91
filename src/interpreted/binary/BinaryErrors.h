#pragma once

// The failures of reading a pre-compiled module: the error family of the format, the reader's own
// end-of-input and malformed-text failures, and the compilation message that reports a load that
// failed.

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "parser/Message.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::interpreted {

class CorvBinaryException : public std::runtime_error {
 public:
  explicit CorvBinaryException(const std::string& message, std::exception_ptr cause = nullptr)
      : std::runtime_error(message), cause_(std::move(cause)) {}
  const std::exception_ptr& cause() const noexcept { return cause_; }

 private:
  std::exception_ptr cause_;
};

class DeserializationException final : public CorvBinaryException {
 public:
  explicit DeserializationException(const std::string& message) : CorvBinaryException(message) {}
};

class MissingBinarySerializationDeclaration final : public CorvBinaryException {
 public:
  explicit MissingBinarySerializationDeclaration(std::exception_ptr cause)
      : CorvBinaryException("Unable to deserialize binary declaration from file", std::move(cause)) {}
};

class IncompatibleBinarySerializationVersion final : public CorvBinaryException {
 public:
  IncompatibleBinarySerializationVersion(std::int32_t major, std::int32_t minor);
  std::int32_t major() const noexcept { return major_; }
  std::int32_t minor() const noexcept { return minor_; }

 private:
  std::int32_t major_, minor_;
};

class UnknownOperatorKindException final : public CorvBinaryException {
 public:
  explicit UnknownOperatorKindException(std::int32_t kind)
      : CorvBinaryException("Encountered unknown operator kind: " + std::to_string(kind)), kind_(kind) {}
  std::int32_t kind() const noexcept { return kind_; }

 private:
  std::int32_t kind_;
};

class UnknownScopeKindException final : public CorvBinaryException {
 public:
  explicit UnknownScopeKindException(std::int32_t kind)
      : CorvBinaryException("Encountered unknown scope kind: " + std::to_string(kind)), kind_(kind) {}
  std::int32_t kind() const noexcept { return kind_; }

 private:
  std::int32_t kind_;
};

class AstNodeAnnotationDeSerializationException final : public CorvBinaryException {
 public:
  explicit AstNodeAnnotationDeSerializationException(const std::string& message) : CorvBinaryException(message) {}
};

// The data ended where a record still needed bytes: a failure without a message text.
class BinaryEndOfInput final : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

// A string's bytes are not modified UTF-8.
class MalformedBinaryText final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record stream does not describe exactly one tree (too few records for a count, records
// left over).
class BinaryRecordStackError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message text of a failure as the load error reports it; none for the end of input (and
// anything that carries no text).
std::optional<std::string> binaryFailureText(const std::exception_ptr& failure);

// A pre-compiled script or module that failed to load: "Unable to load binary file for identifier
// a::b, error was: ..." ("null" for a failure without text).
class CorvBinaryDeserializationError final : public parser::Message {
 public:
  static Ref<CorvBinaryDeserializationError> make(parser::ResourceIdentifier identifier,
                                                  std::optional<std::string> errorText);

  const parser::ResourceIdentifier& identifier() const noexcept { return identifier_; }
  const std::optional<std::string>& errorText() const noexcept { return errorText_; }

  std::string message() const override;
  std::string kind() const override { return "CorvBinaryDeserializationError"; }
  const parser::MessageCategory& category() const override { return parser::ParsingPhaseCategory::instance(); }
  bool equals(const parser::Message& other) const override;
  std::size_t hashCode() const override;

 private:
  CorvBinaryDeserializationError(parser::ResourceIdentifier identifier, std::optional<std::string> errorText)
      : identifier_(std::move(identifier)), errorText_(std::move(errorText)) {}
  parser::ResourceIdentifier identifier_;
  std::optional<std::string> errorText_;
};

}  // namespace corvane::interpreted
