#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/Ref.h"

namespace corvane::parser {

// Any place a failure or a value can name: a source place (CorvLocation) or a place inside an
// input document (the data readers' locations). Immutable and shared; hold it as LocationRef.
class Location : public core::RefCounted {
 public:
  virtual std::string locationString() const = 0;

 protected:
  Location() = default;
};

using LocationRef = Ref<const Location>;

// Implemented by the indexed readers' locations.
class IndexedLocation : public Location {};

// Something that can tell where it stands.
class LocationCapable {
 public:
  virtual ~LocationCapable() = default;
  virtual LocationRef location() const = 0;
  // This object as a counted one when it is one (whoever names it may then keep it alive), else
  // null. Kinds known to be counted answer without the cross cast.
  virtual const core::RefCounted* countedSelf() const noexcept { return dynamic_cast<const core::RefCounted*>(this); }
};

// A LocationCapable whose location is computed by a function on every call.
class DefaultLocationCapable final : public LocationCapable {
 public:
  explicit DefaultLocationCapable(std::function<LocationRef()> location) : location_(std::move(location)) {}
  LocationRef location() const override { return location_(); }

 private:
  std::function<LocationRef()> location_;
};

// A location that is just a ready-made text.
class SimpleLocation final : public Location {
 public:
  static Ref<const SimpleLocation> make(std::string text) {
    return Ref<const SimpleLocation>(new SimpleLocation(std::move(text)));
  }
  std::string locationString() const override { return text_; }

 private:
  explicit SimpleLocation(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvane::parser
