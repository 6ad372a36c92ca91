#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane::core {

// An input-output failure: of a file, a stream or a buffer.
class IOException : public std::runtime_error {
 public:
  explicit IOException(const std::string& message) : std::runtime_error(message) {}
};

// The record of where a tracked resource was closed: a message and the call stack of the close.
class CloserResponsible {
 public:
  CloserResponsible(std::string message, std::string stackTrace)
      : message_(std::move(message)), stackTrace_(std::move(stackTrace)) {}
  const std::string& message() const noexcept { return message_; }
  const std::string& stackTrace() const noexcept { return stackTrace_; }

 private:
  std::string message_;
  std::string stackTrace_;
};

// Use of a resource after its close; carries the closing site when close tracking was on.
class ResourceClosedException : public IOException {
 public:
  ResourceClosedException(const std::string& message, std::shared_ptr<const CloserResponsible> cause)
      : IOException(message), cause_(std::move(cause)) {}
  const CloserResponsible* cause() const noexcept { return cause_.get(); }

 private:
  std::shared_ptr<const CloserResponsible> cause_;
};

// Use of something an execution made after the execution's context has closed: a lazy value, an
// iterator or a function content kept past its run.
class ContextClosedException final : public ResourceClosedException {
 public:
  static constexpr const char* kMessage =
      "The execution this value belongs to has ended: its evaluation context is closed.";
  ContextClosedException() : ResourceClosedException(kMessage, nullptr) {}
};

}  // namespace corvane::core
