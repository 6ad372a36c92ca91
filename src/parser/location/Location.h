#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/Casting.h"
#include "core/Ref.h"

namespace corvane::interpreted {
class LazyCorvLocation;
}
namespace corvane::module {
class ReaderLocation;
class StreamingReaderLocation;
class JsonLocation;
class XmlLocation;
}  // namespace corvane::module

namespace corvane::parser {

class CorvLocation;
class ExtendedCorvLocation;
class UnknownLocation;
class NoSourceLocation;
class AnonymousNoSourceLocation;
class IndexedLocation;
class SimpleLocation;

// The kinds of the location classes, kept in the TaggedRefCounted byte of every location and tested
// by core::isa, cast and dynCast. The source locations come one after another (CorvLocation is
// their range, NoSourceLocation the range of its two); a subclass not listed keeps the kind of the
// listed class it derives from, a class of no listed line is Other.
enum class LocationKind : std::uint8_t {
  Other,
  Corv,
  ExtendedCorv,
  Unknown,
  LazyCorv,
  NoSource,
  AnonymousNoSource,
  Indexed,
  Simple,
  Reader,
  StreamingReader,
  Json,
  Xml,
};

// Any place a failure or a value can name: a source place (CorvLocation) or a place inside an
// input document (the data readers' locations). Immutable and shared; hold it as LocationRef.
class Location : public core::TaggedRefCounted {
 public:
  virtual std::string locationString() const = 0;

 protected:
  Location() = default;
};

using LocationRef = Ref<const Location>;

// Implemented by the indexed readers' locations.
class IndexedLocation : public Location {
 private:
  [[no_unique_address]] core::TaggedRefCounted::Stamp<LocationKind::Indexed> kindStamp_{this};
};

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
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::Simple> kindStamp_{this};
};

}  // namespace corvane::parser

namespace corvane::core {

#define CORVANE_LOCATION(NS, C, FIRST, LAST, GROUP)                                                            \
  template <>                                                                                                  \
  struct KindOf<NS::C> : KindRange<parser::Location, parser::LocationKind, parser::LocationKind::FIRST,        \
                                   parser::LocationKind::LAST, GROUP> {};
CORVANE_LOCATION(parser, ExtendedCorvLocation, ExtendedCorv, ExtendedCorv, false)
CORVANE_LOCATION(parser, UnknownLocation, Unknown, Unknown, false)
CORVANE_LOCATION(interpreted, LazyCorvLocation, LazyCorv, LazyCorv, false)
CORVANE_LOCATION(parser, AnonymousNoSourceLocation, AnonymousNoSource, AnonymousNoSource, false)
CORVANE_LOCATION(parser, IndexedLocation, Indexed, Indexed, false)
CORVANE_LOCATION(parser, SimpleLocation, Simple, Simple, false)
CORVANE_LOCATION(module, ReaderLocation, Reader, Reader, false)
CORVANE_LOCATION(module, StreamingReaderLocation, StreamingReader, StreamingReader, false)
CORVANE_LOCATION(module, JsonLocation, Json, Json, false)
CORVANE_LOCATION(module, XmlLocation, Xml, Xml, false)
#undef CORVANE_LOCATION

template <>
struct GroupOf<parser::CorvLocation>
    : KindRange<parser::Location, parser::LocationKind, parser::LocationKind::Corv,
                parser::LocationKind::AnonymousNoSource, true> {};
template <>
struct GroupOf<parser::NoSourceLocation>
    : KindRange<parser::Location, parser::LocationKind, parser::LocationKind::NoSource,
                parser::LocationKind::AnonymousNoSource, true> {};

}  // namespace corvane::core
