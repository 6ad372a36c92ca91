#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Location.h"

namespace corvane::model {

// The places of values held in shared object blocks, for readers that know where in their
// input a value stands: the place is found from the address of the provider within its value
// (which lives in a block that keeps the input) and the offset the provider holds.
class BlockPlaces {
 public:
  virtual parser::LocationRef locationAt(const void* inBlock, std::int64_t offset) const = 0;

 protected:
  ~BlockPlaces() = default;
};

// The object a value asks for its location, anew on every call. It either keeps a run-time
// object alive (a value that another value was made from, a located fixed place) or refers to
// an object that outlives every value naming it (an executable node of a compiled script, a
// built-in function, a process-wide singleton), or it names a place in its value's block
// (inBlock). Without a target it reports UnknownLocation. A value's own provider may also keep
// the value's schema beside its place (withSchema), so that values without one spend no room on it.
class LocationProvider {
 public:
  LocationProvider() noexcept = default;
  LocationProvider(const LocationProvider& other) : target_(other.target_) {
    if (other.target_ & (kInBlockTag | kSchemaTag)) [[unlikely]] {
      copyPlaceOf(other);
    } else {
      held_ = other.held_;
      if (held_) keep()->retain();
    }
  }
  // A move keeps an in-block place and a schema as they are: only a provider made for a value is
  // moved into it (a value's own provider is const, so what leaves a value is copied).
  LocationProvider(LocationProvider&& other) noexcept
      : held_(std::exchange(other.held_, 0)), target_(std::exchange(other.target_, 0)) {}
  LocationProvider& operator=(const LocationProvider& other) {
    if (this != &other) {
      LocationProvider copy(other);
      swapHeld(copy);
    }
    return *this;
  }
  LocationProvider& operator=(LocationProvider&& other) noexcept {
    if (this != &other) {
      LocationProvider moved(std::move(other));
      swapHeld(moved);
    }
    return *this;
  }
  // (Inlined: most providers hold no count, and a moved-from one then costs nothing.)
  [[gnu::always_inline]] ~LocationProvider() {
    if (!isInBlock() && held_) releaseHeld();
  }

  // A long-lived provider, not owned.
  static LocationProvider of(const parser::LocationCapable& longLived) noexcept {
    LocationProvider p;
    p.target_ = reinterpret_cast<std::uintptr_t>(&longLived);
    return p;
  }
  // A run-time provider kept alive by this handle (values are both).
  template <class T>
  static LocationProvider owning(Ref<T> provider) noexcept {
    LocationProvider p;
    p.target_ = reinterpret_cast<std::uintptr_t>(static_cast<const parser::LocationCapable*>(provider.get()));
    p.held_ = reinterpret_cast<std::uintptr_t>(Ref<const RefCounted>(std::move(provider)).detach());
    return p;
  }
  // Kept alive when the provider is a run-time object (a value), referred to otherwise.
  static LocationProvider from(const parser::LocationCapable& provider) noexcept {
    if (const RefCounted* counted = provider.countedSelf()) {
      counted->retain();
      LocationProvider p;
      p.target_ = reinterpret_cast<std::uintptr_t>(&provider);
      p.held_ = reinterpret_cast<std::uintptr_t>(counted);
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
    p.target_ = reinterpret_cast<std::uintptr_t>(&place);
    p.held_ = reinterpret_cast<std::uintptr_t>(owner.detach());
    return p;
  }
  // The place at offset of a value held in an object block whose kept owner places knows: only
  // for a provider moved into its value. A copy of it becomes a fixed place (the location made
  // then).
  static LocationProvider inBlock(const BlockPlaces& places, std::int64_t offset) noexcept {
    LocationProvider p;
    p.target_ = reinterpret_cast<std::uintptr_t>(&places) | kInBlockTag;
    p.held_ = static_cast<std::uintptr_t>(offset);
    return p;
  }

  // place, keeping schema beside it when there is one: for a value's own provider. A copy of it
  // is a copy of place alone. A place in a block cannot keep a schema (std::logic_error).
  static LocationProvider withSchema(LocationProvider place, SchemaRef schema);

  parser::LocationRef location() const {
    if (isInBlock()) [[unlikely]] return reinterpret_cast<const BlockPlaces*>(target_ & ~kInBlockTag)->locationAt(this, static_cast<std::int64_t>(held_));
    return target_ ? reinterpret_cast<const parser::LocationCapable*>(target_ & ~kSchemaTag)->location()
                   : parser::LocationRef(UnknownLocationRef());
  }
  // Whether the provider asks `place` itself (made by of, owning, from or within it, without schema).
  bool asks(const parser::LocationCapable& place) const noexcept {
    return target_ == reinterpret_cast<std::uintptr_t>(&place);
  }
  // For a provider made by inBlock: the places it asks, else null; and the offset it names.
  const BlockPlaces* inBlockPlaces() const noexcept {
    return isInBlock() ? reinterpret_cast<const BlockPlaces*>(target_ & ~kInBlockTag) : nullptr;
  }
  std::int64_t inBlockOffset() const noexcept { return static_cast<std::int64_t>(held_); }
  // Made empty: no place, no schema.
  bool isNone() const noexcept { return target_ == 0 && held_ == 0; }
  bool isUnknown() const noexcept { return target_ == 0 || (hasSchema() && placeBesideSchema().isUnknown()); }
  // The schema kept by withSchema, else null.
  [[gnu::always_inline]] const SchemaRef* schema() const noexcept { return hasSchema() ? &schemaBesidePlace() : nullptr; }

 private:
  static constexpr std::uintptr_t kInBlockTag = 1;
  static constexpr std::uintptr_t kSchemaTag = 2;
  bool isInBlock() const noexcept { return (target_ & kInBlockTag) != 0; }
  bool hasSchema() const noexcept { return (target_ & kSchemaTag) != 0; }
  const LocationProvider& placeBesideSchema() const noexcept;
  const SchemaRef& schemaBesidePlace() const noexcept;
  // Becomes a fixed place at the location the in-block provider other names, or a copy of the
  // place other keeps beside its schema.
  void copyPlaceOf(const LocationProvider& other);
  [[gnu::noinline]] void releaseHeld() const noexcept;
  void swapHeld(LocationProvider& other) noexcept {
    std::swap(target_, other.target_);
    std::swap(held_, other.held_);
  }
  static parser::LocationRef UnknownLocationRef() { return parser::UnknownLocation::ref(); }
  const RefCounted* keep() const noexcept { return reinterpret_cast<const RefCounted*>(held_); }
  std::uintptr_t held_ = 0;    // the RefCounted kept (counted), or the offset of a place in a block
  // The LocationCapable asked (tagged with kSchemaTag: the counted place that keeps a schema too,
  // also held_), or the BlockPlaces tagged with kInBlockTag.
  std::uintptr_t target_ = 0;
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
