#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "parser/exception/LocatableException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::parser {

// A located failure of parsing or of translating a syntax tree. Captures no stack trace.
class ParseException : public LocatableException {
 public:
  ParseException(std::string message, LocationRef location)
      : message_(std::move(message)), location_(std::move(location)) {}

  LocationRef location() const override { return location_; }
  std::string message() const override { return message_; }

 private:
  std::string message_;
  LocationRef location_;
};

// The compilation ran longer than its time limit.
class ParseTimeOutException final : public ParseException {
 public:
  ParseTimeOutException(std::int64_t timeTaken, std::int64_t maxTime, LocationRef location)
      : ParseException("Parsing took: " + std::to_string(timeTaken) + "ms, which exceeds the max time: " +
                           std::to_string(maxTime) + "ms",
                       std::move(location)),
        timeTaken_(timeTaken),
        maxTime_(maxTime) {}

  std::int64_t timeTaken() const noexcept { return timeTaken_; }
  std::int64_t maxTime() const noexcept { return maxTime_; }

 private:
  std::int64_t timeTaken_;
  std::int64_t maxTime_;
};

// Memory ran out as a compilation worked on the node at the location: a std::bad_alloc, so the
// handlers that let running out of memory through let it through, to the compilation's end, which
// reports it there as a compile error (CompilationOutOfMemory).
class LocatedCompilationOutOfMemory final : public std::bad_alloc {
 public:
  explicit LocatedCompilationOutOfMemory(CorvLocationRef location) noexcept : location_(std::move(location)) {}
  const CorvLocationRef& location() const noexcept { return location_; }

 private:
  CorvLocationRef location_;
};

// A date, time or period literal whose text is not a valid value of its kind.
class InvalidDateLiteralException final : public ParseException {
 public:
  InvalidDateLiteralException(LocationRef location, const std::string& literal)
      : ParseException("'" + literal + "' is not valid", std::move(location)) {}
};

// A malformed escape in a text.
class InvalidEscapeException final : public ParseException {
 public:
  InvalidEscapeException(const std::string& escapeKind, const std::string& escape, const std::string& text,
                         LocationRef location)
      : ParseException("Invalid '" + escapeKind + "' escape expression `" + escape + "` at text `" + text + "`.",
                       std::move(location)) {}
};

// A namespace prefix that no ns directive declared.
class InvalidNamespacePrefixException final : public ParseException {
 public:
  InvalidNamespacePrefixException(LocationRef location, const std::string& prefix)
      : ParseException("The prefix " + prefix + " has not been previously declared using ns", std::move(location)) {}
};

// A second schema on a parenthesised type expression that already has one.
class RedefiningSchemaException final : public ParseException {
 public:
  explicit RedefiningSchemaException(LocationRef location)
      : ParseException("Redefining schema for enclosed type expressions is not allowed.", std::move(location)) {}
};

}  // namespace corvane::parser
