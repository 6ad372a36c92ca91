#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/exception/ExecutionException.h"
#include "model/structure/QualifiedName.h"

namespace corvane::core {

class EmptyFilterSelectorException final : public LocatedExecutionException {
 public:
  explicit EmptyFilterSelectorException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "Filter condition didn't match any result."; }
};

// maxIndex is the upper boundary the raiser reports (the last valid index or the length).
class IndexOutOfBoundsException final : public LocatedExecutionException {
 public:
  IndexOutOfBoundsException(parser::LocationRef location, std::int64_t index, std::int64_t maxIndex)
      : LocatedExecutionException(std::move(location)), index_(index), maxIndex_(maxIndex) {}
  std::string message() const override {
    return "Index " + std::to_string(index_) + " is out of bounds. Boundary is defined as [0 to " +
           std::to_string(maxIndex_) + "].";
  }
  std::int64_t index() const noexcept { return index_; }
  std::int64_t maxIndex() const noexcept { return maxIndex_; }

 private:
  std::int64_t index_;
  std::int64_t maxIndex_;
};

// At the selector's place, taken when the failure was recorded.
class KeyNotFoundException final : public LocatedExecutionException {
 public:
  KeyNotFoundException(parser::LocationRef selectorPlace, model::QualifiedName name)
      : LocatedExecutionException(orUnknown(std::move(selectorPlace))), name_(std::move(name)) {}
  std::string message() const override { return "There is no key named '" + name_.toString() + "'"; }
  const model::QualifiedName& name() const noexcept { return name_; }

 private:
  model::QualifiedName name_;
};

class NoAttributesDefinedException final : public LocatedExecutionException {
 public:
  explicit NoAttributesDefinedException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "No attributes defined."; }
};

class NoNamespaceDefinedException final : public LocatedExecutionException {
 public:
  explicit NoNamespaceDefinedException(parser::LocationRef location) : LocatedExecutionException(std::move(location)) {}
  std::string message() const override { return "No namespace defined."; }
};

// A selection whose result does not fit in one buffer (a binary run of more than 2^31 - 1 bytes).
class SelectionTooLargeException final : public LocatedExecutionException {
 public:
  SelectionTooLargeException(parser::LocationRef location, std::int64_t size, std::int64_t limit)
      : LocatedExecutionException(std::move(location)), size_(size), limit_(limit) {}
  std::string message() const override {
    return "The selection of " + std::to_string(size_) + " bytes exceeds the limit of " + std::to_string(limit_) +
           " bytes.";
  }

 private:
  std::int64_t size_;
  std::int64_t limit_;
};

// At the selector's place, taken when the failure was recorded.
class StrictSelectionOverNullSelection final : public LocatedExecutionException {
 public:
  explicit StrictSelectionOverNullSelection(parser::LocationRef selectorPlace)
      : LocatedExecutionException(orUnknown(std::move(selectorPlace))) {}
  std::string message() const override { return "Strict selection over null value."; }
};

// Why a selection found nothing, as a small record: building one copies handles only (no text,
// no allocation), so selections answer it on their hot path. The explaining error is made only
// when a null-unsafe selection asks for it (reason, raise).
//
// The record holds the selector's place counted, never the selector: the record, the internal
// signal that carries it and the errors made from it may outlive the compiled script.
class SelectionFailure {
 public:
  enum class Kind : std::uint8_t {
    EmptyFilter,
    IndexOutOfBounds,
    KeyNotFound,
    NoAttributes,
    NoNamespace,
    StrictSelectionOverNull,
    Other
  };

  static SelectionFailure emptyFilter(parser::LocationRef location) noexcept;
  static SelectionFailure indexOutOfBounds(parser::LocationRef location, std::int64_t index, std::int64_t maxIndex) noexcept;
  static SelectionFailure keyNotFound(parser::LocationRef selectorPlace, model::QualifiedName name) noexcept;
  static SelectionFailure noAttributes(parser::LocationRef location) noexcept;
  static SelectionFailure noNamespace(parser::LocationRef location) noexcept;
  static SelectionFailure strictSelectionOverNull(parser::LocationRef selectorPlace) noexcept;
  // Any other error, produced on demand.
  static SelectionFailure other(std::function<std::exception_ptr()> provider);

  Kind kind() const noexcept { return kind_; }
  // A new explaining error on every call.
  std::exception_ptr reason() const;
  [[noreturn]] void raise() const;

 private:
  SelectionFailure(Kind kind) noexcept : kind_(kind) {}
  Kind kind_;
  parser::LocationRef location_;
  std::int64_t index_ = 0;
  std::int64_t maxIndex_ = 0;
  std::optional<model::QualifiedName> name_;
  std::function<std::exception_ptr()> provider_;
};

// The outcome of a selection on a hot path: the selected thing, or why there is none.
template <class T>
class SelectionResult {
 public:
  SelectionResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  SelectionResult(SelectionFailure failure) : failure_(std::move(failure)) {}  // NOLINT

  bool found() const noexcept { return value_.has_value(); }
  explicit operator bool() const noexcept { return found(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const SelectionFailure& failure() const { return *failure_; }
  // The value, or the explaining error raised (the null-unsafe selection).
  T valueOrRaise() && {
    if (!value_) failure_->raise();
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
  std::optional<SelectionFailure> failure_;
};

// The internal signal of a selection that found nothing, for callers that insist on an
// exception: it gathers no stack of any kind and carries only the failure record.
class InvalidSelectionException final : public InternalExecutionException {
 public:
  explicit InvalidSelectionException(SelectionFailure failure)
      : InternalExecutionException(false), failure_(std::move(failure)) {}
  // It has neither message nor location of its own.
  parser::LocationRef location() const override { return nullptr; }
  std::string message() const override { return {}; }
  const SelectionFailure& failure() const noexcept { return failure_; }
  std::exception_ptr reason() const { return failure_.reason(); }

 private:
  SelectionFailure failure_;
};

}  // namespace corvane::core
