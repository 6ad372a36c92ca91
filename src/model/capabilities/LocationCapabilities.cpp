/*
 * Implements the parts of LocationProvider that need a counted object behind the handle, and the
 * lock-guarded location that can be replaced. A schema travels in a PlaceWithSchema that the
 * handle both asks and keeps, marked by a tag bit in target_.
 */
#include "model/capabilities/LocationCapabilities.h"

#include <stdexcept>

#include "model/structure/Schema.h"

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

// A value's place with its schema: what a provider made by withSchema holds and asks.
class PlaceWithSchema final : public RefCounted, public parser::LocationCapable {
 public:
  PlaceWithSchema(LocationProvider place, SchemaRef schema) : place(std::move(place)), schema(std::move(schema)) {}
  parser::LocationRef location() const override { return place.location(); }
  const RefCounted* countedSelf() const noexcept override { return this; }

  const LocationProvider place;
  const SchemaRef schema;
};

LocationProvider LocationProvider::withSchema(LocationProvider place, SchemaRef schema) {
  if (!schema) return place;
  // An in-block place is found from the provider's own address, which would be lost once it moved
  // into a separate object.
  if (place.isInBlock()) throw std::logic_error("a place in an object block cannot keep a schema");
  LocationProvider p = owning(makeRef<const PlaceWithSchema>(std::move(place), std::move(schema)));
  // The object's alignment leaves this bit free: an address ending in hex 40 becomes 42, and
  // location() masks the tag off before the call.
  p.target_ |= kSchemaTag;
  return p;
}

// Valid only when hasSchema() is true, as the cast relies on held_ being a PlaceWithSchema.
const LocationProvider& LocationProvider::placeBesideSchema() const noexcept {
  return static_cast<const PlaceWithSchema*>(keep())->place;
}

const SchemaRef& LocationProvider::schemaBesidePlace() const noexcept {
  return static_cast<const PlaceWithSchema*>(keep())->schema;
}

LocationProvider LocationProvider::fixed(parser::LocationRef location) {
  return owning(makeRef<const FixedLocationCapable>(std::move(location)));
}

void LocationProvider::releaseHeld() const noexcept { keep()->release(); }

// Expects held_ to own nothing yet, as in the copy constructor, because it is overwritten without
// a release.
void LocationProvider::copyPlaceOf(const LocationProvider& other) {
  LocationProvider place = other.hasSchema() ? LocationProvider(other.placeBesideSchema()) : fixed(other.location());
  // Zeroing the temporary hands its count over, so its destructor releases nothing.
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
