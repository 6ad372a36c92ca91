#pragma once

#include <mutex>
#include <utility>

#include "core/Ref.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Location.h"

namespace corvane::model {

// The object a value asks for its location, anew on every call. It either keeps a run-time
// object alive (a value that another value was made from, a located fixed place) or refers to
// an object that outlives every value naming it (an executable node of a compiled script, a
// built-in function, a process-wide singleton). Without a target it reports UnknownLocation.
class LocationProvider {
 public:
  LocationProvider() noexcept = default;

  // A long-lived provider, not owned.
  static LocationProvider of(const parser::LocationCapable& longLived) noexcept {
    LocationProvider p;
    p.target_ = &longLived;
    return p;
  }
  // A run-time provider kept alive by this handle (values are both).
  template <class T>
  static LocationProvider owning(Ref<T> provider) noexcept {
    LocationProvider p;
    p.target_ = provider.get();
    p.keep_ = Ref<const RefCounted>(std::move(provider));
    return p;
  }
  // Kept alive when the provider is a run-time object (a value), referred to otherwise.
  static LocationProvider from(const parser::LocationCapable& provider) noexcept {
    if (const RefCounted* counted = provider.countedSelf()) {
      LocationProvider p;
      p.target_ = &provider;
      p.keep_ = Ref<const RefCounted>(counted);
      return p;
    }
    return of(provider);
  }
  // A fixed place, for readers that know where in their input a value stands.
  static LocationProvider fixed(parser::LocationRef location);
  // A provider that asks `place` and keeps `owner`, which keeps `place` alive (one of many places
  // held in one block, so that a value's place costs no allocation of its own).
  static LocationProvider within(Ref<const RefCounted> owner, const parser::LocationCapable& place) noexcept {
    LocationProvider p;
    p.target_ = &place;
    p.keep_ = std::move(owner);
    return p;
  }

  parser::LocationRef location() const {
    return target_ ? target_->location() : parser::LocationRef(UnknownLocationRef());
  }
  const parser::LocationCapable* target() const noexcept { return target_; }
  bool isUnknown() const noexcept { return target_ == nullptr; }

 private:
  static parser::LocationRef UnknownLocationRef() { return parser::UnknownLocation::ref(); }
  Ref<const RefCounted> keep_;
  const parser::LocationCapable* target_ = nullptr;
};

// Reports UnknownLocation.
class EmptyLocationCapable : public parser::LocationCapable {
 public:
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
};

// The shared provider of things without a source place.
class UnknownLocationCapable final : public EmptyLocationCapable {
 public:
  static const UnknownLocationCapable& instance();
  static LocationProvider provider() { return LocationProvider(); }
};

// A location that can be replaced: built-in function values start at UnknownLocation and the
// script compiler sets the location of the node it binds them to. Reads and writes are guarded,
// since a shared built-in may be bound while another thread reads it.
class UpdateLocationCapable : public parser::LocationCapable {
 public:
  parser::LocationRef location() const override;
  void updateLocation(parser::LocationRef location) const;

 private:
  mutable std::mutex lock_;
  mutable parser::LocationRef theLocation_ = parser::UnknownLocation::ref();
};

}  // namespace corvane::model
