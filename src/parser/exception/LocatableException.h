#pragma once

#include <string>

#include "parser/exception/CorvException.h"
#include "parser/location/Location.h"

namespace corvane::parser {

// A failure with a place. Its full message (getMessage, also what()) is composed by one rule:
// the message, then "\n" and the location's excerpt when the location is a known source location
// (a CorvLocation not equal to UnknownLocation), then messageSuffix(). Places that are not source
// locations (a data reader's location, no location at all) are not rendered.
class LocatableException : public CorvException {
 public:
  // Any place; null when there is none.
  virtual LocationRef location() const = 0;
  // The failure's own text, without place.
  virtual std::string message() const = 0;
  // Text appended after the place ("" here; the runtime errors put the script call stack there).
  virtual std::string messageSuffix() const { return {}; }

  // Composed on every call.
  virtual std::string getMessage() const;

  // getMessage(), composed on the first call and kept.
  const char* what() const noexcept override;

 private:
  mutable std::string what_;
  mutable bool whatComposed_ = false;
};

}  // namespace corvane::parser
