#pragma once

#include "parser/location/CorvLocation.h"

namespace corvane::parser {

// Something that can report where it stands in a source: it holds an optional stored location
// and answers it, or UnknownLocation when none is stored.
class CorvLocationCapable {
 public:
  virtual ~CorvLocationCapable() = default;

  virtual CorvLocationRef location() const { return location_ ? location_ : UnknownLocation::ref(); }

  // The stored location (null when absent), read and replaced.
  const CorvLocationRef& _location() const noexcept { return location_; }
  void _location(CorvLocationRef location) { location_ = std::move(location); }

 protected:
  CorvLocationCapable() = default;
  // A copy starts without a stored location.
  CorvLocationCapable(const CorvLocationCapable&) noexcept {}
  CorvLocationCapable& operator=(const CorvLocationCapable&) = delete;

 private:
  CorvLocationRef location_;
};

}  // namespace corvane::parser
