#include "model/capabilities/LocationCapabilities.h"

namespace corvane::model {

namespace {
class FixedLocationCapable final : public RefCounted, public parser::LocationCapable {
 public:
  explicit FixedLocationCapable(parser::LocationRef location) : location_(std::move(location)) {}
  parser::LocationRef location() const override { return location_; }

 private:
  parser::LocationRef location_;
};
}  // namespace

LocationProvider LocationProvider::fixed(parser::LocationRef location) {
  return owning(makeRef<const FixedLocationCapable>(std::move(location)));
}

void LocationProvider::copyPlaceOf(const LocationProvider& other) {
  LocationProvider place = fixed(other.location());
  target_ = std::exchange(place.target_, 0);
  held_ = std::exchange(place.held_, 0);
}

const UnknownLocationCapable& UnknownLocationCapable::instance() {
  static const UnknownLocationCapable instance;
  return instance;
}

parser::LocationRef UpdateLocationCapable::location() const {
  std::lock_guard guard(lock_);
  return theLocation_;
}

void UpdateLocationCapable::updateLocation(parser::LocationRef location) const {
  std::lock_guard guard(lock_);
  theLocation_ = std::move(location);
}

}  // namespace corvane::model
