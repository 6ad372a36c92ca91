#pragma once

#include <cstdint>

#include "parser/location/CorvLocation.h"

namespace corvane::parser {

// Something that can report where it stands in a source: it holds an optional stored location
// and answers it, or UnknownLocation when none is stored.
//
// A stored location is either a location object or a span of an input kept as its two indices
// (what the grammar stores for every node): the object is made on each call of `_location()`, so a
// node costs no location object of its own until someone asks for one.
class CorvLocationCapable {
 public:
  virtual ~CorvLocationCapable() = default;

  virtual CorvLocationRef location() const { return hasStoredLocation() ? _location() : UnknownLocation::ref(); }

  // The stored location (null when absent), read and replaced.
  CorvLocationRef _location() const {
    if (begin_ < 0) return location_;
    return CorvLocation::over(location_->input(), begin_, end_, location_->resourceName());
  }
  void _location(CorvLocationRef location) {
    location_ = std::move(location);
    begin_ = -1;
  }
  // Stores the span from UTF-16 index `begin` to `end` of the input of `over` (a location over an
  // input, whose resource the span takes) without making a location object.
  void _locationSpan(const CorvLocationRef& over, std::int32_t begin, std::int32_t end) {
    if (location_ != over) location_ = over;
    begin_ = begin;
    end_ = end;
  }
  // Stores what `other` stores, as it stores it.
  void _copyLocationFrom(const CorvLocationCapable& other) {
    location_ = other.location_;
    begin_ = other.begin_;
    end_ = other.end_;
  }

  bool hasStoredLocation() const noexcept { return location_ != nullptr; }
  // The stored location's start index and input (null for a location not over an input), read
  // without making a location; only when one is stored.
  std::int32_t _storedStartIndex() const noexcept { return begin_ < 0 ? location_->startIndex() : begin_; }
  std::int32_t _storedEndIndex() const noexcept { return begin_ < 0 ? location_->endIndex() : end_; }
  const SafeStringBasedParserInput* _storedInput() const noexcept { return location_->input().get(); }

 protected:
  CorvLocationCapable() = default;
  // A copy starts without a stored location.
  CorvLocationCapable(const CorvLocationCapable&) noexcept {}
  CorvLocationCapable& operator=(const CorvLocationCapable&) = delete;

 private:
  // With begin_ < 0 the stored location itself, else the location over the input the span is of.
  CorvLocationRef location_;
  std::int32_t begin_ = -1;
  std::int32_t end_ = -1;
};

}  // namespace corvane::parser
