#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "parser/location/Location.h"
#include "parser/location/Position.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::core {
class ObjectBlocks;
}

namespace corvane::parser {

class CorvLocation;
using CorvLocationRef = Ref<const CorvLocation>;

// A span of a script or module source: start position (first covered character), end position
// (just after the last one) and the resource the text belongs to. Immutable and shared between
// trees, threads and cached modules. Renderings are built on each call and never fail on
// undetermined places.
//
// A location made over an input (`over`, what the grammar makes for every node) holds only the two
// indices; its positions are IndexedParserPositions made when asked, so a node costs one object.
// A subclass may keep the two indices alone and make its own kind of position and span when asked
// (`positionAt`, `spanOf`).
class CorvLocation : public Location {
 public:
  // Both positions are required (std::invalid_argument otherwise).
  static CorvLocationRef make(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName);
  // The same, placed in the producer's blocks (for one that makes locations in great numbers).
  static CorvLocationRef make(core::ObjectBlocks& blocks, PositionRef startPosition, PositionRef endPosition,
                              ResourceIdentifier resourceName);
  // The span from UTF-16 index `begin` to `end` of the input; equal to the location made of the
  // two IndexedParserPositions.
  static CorvLocationRef over(Ref<const SafeStringBasedParserInput> input, std::int32_t begin, std::int32_t end,
                              ResourceIdentifier resourceName);
  // The same, placed in the producer's blocks.
  static CorvLocationRef over(core::ObjectBlocks& blocks, Ref<const SafeStringBasedParserInput> input,
                              std::int32_t begin, std::int32_t end, ResourceIdentifier resourceName);

  // From index `begin` to `end` of the same source, a location of the same kind (over the input for
  // one over an input).
  CorvLocationRef span(std::int32_t begin, std::int32_t end) const {
    return input() ? over(input(), begin, end, resource_) : spanOf(begin, end);
  }
  // The same, one over an input placed in the producer's blocks.
  CorvLocationRef span(std::int32_t begin, std::int32_t end, core::ObjectBlocks& blocks) const {
    return input() ? over(blocks, input(), begin, end, resource_) : spanOf(begin, end);
  }

  // From the start of `first` to the end of `last`; over the input when both are over the same one.
  static CorvLocationRef between(const CorvLocation& first, const CorvLocation& last, ResourceIdentifier resourceName);

  // Made on each call for a location over an input (hold the result, not a reference into it).
  PositionRef startPosition() const;
  PositionRef endPosition() const;
  // The positions' indices, without making positions.
  std::int32_t startIndex() const noexcept { return positioned_ ? start_->index() : span_.begin; }
  std::int32_t endIndex() const noexcept { return positioned_ ? end_->index() : span_.end; }
  // The input of a location over one, else null.
  const Ref<const SafeStringBasedParserInput>& input() const noexcept { return positioned_ ? kNoInput : input_; }
  const ResourceIdentifier& resourceName() const noexcept { return resource_; }

  // The numbered excerpt with a caret line under a one-line span; "Unknown location" when the
  // start has no line. A long line is quoted around the span (ExcerptWindow).
  std::string locationString() const override;
  // The numbered excerpt alone; it begins and ends with "\n".
  virtual std::string noErrorMarkerLocationString() const;
  // The start line's text, or the start and end lines' texts joined by "...\n".
  virtual std::string source() const;
  std::vector<std::string> sourceLines() const;
  // name + " (line: " + start line + ", column:" + start column + ")".
  std::string resourceWithLocation() const;
  // The covered text of source(), cut by the start and end columns; columns outside the text are
  // clamped to it.
  std::string locationExactString() const;

  // Both ends inclusive; resource names are not compared.
  bool contains(std::int32_t index) const;
  bool contains(const CorvLocation& other) const;

  // The decimal text of the number right-aligned to the width with spaces.
  static std::string leftPad(std::int64_t number, std::size_t width);

  // Equal positions (kind-aware) and resource names, whatever the location kinds.
  bool equals(const CorvLocation& other) const;
  bool operator==(const CorvLocation& other) const { return equals(other); }
  std::size_t hashCode() const;
  std::string toString() const;

 protected:
  friend class core::ObjectBlocks;
  template <class T, class... Args>
  friend Ref<T> core::makeRef(Args&&... args);
  CorvLocation(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName);
  // Neither positions nor an input: positionAt makes the positions.
  CorvLocation(std::int32_t begin, std::int32_t end, ResourceIdentifier resourceName) noexcept
      : input_(), span_{begin, end}, resource_(std::move(resourceName)) {}
  CorvLocation(const CorvLocation&) = delete;
  CorvLocation& operator=(const CorvLocation&) = delete;
  ~CorvLocation() override;
  // The position at the index, for a location that holds no positions of its own.
  virtual PositionRef positionAt(std::int32_t index) const;
  // The span of a location that holds no input (none but a subclass's has one).
  virtual CorvLocationRef spanOf(std::int32_t begin, std::int32_t end) const;

 private:
  CorvLocation(Ref<const SafeStringBasedParserInput> input, std::int32_t begin, std::int32_t end,
               ResourceIdentifier resourceName);

  struct Span {
    std::int32_t begin;
    std::int32_t end;
  };
  static const Ref<const SafeStringBasedParserInput> kNoInput;

  // A location holds its two positions, or their indices (with the input of a location over one,
  // else null: a subclass makes its positions): 40 bytes either way. The flag takes the room
  // TaggedRefCounted leaves after its tag.
  bool positioned_ = false;
  union {
    Ref<const SafeStringBasedParserInput> input_;  // !positioned_
    PositionRef start_;                            // positioned_
  };
  union {
    Span span_;         // !positioned_
    PositionRef end_;   // positioned_
  };
  ResourceIdentifier resource_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::Corv> kindStamp_{this};
};

// The locations that location injection gives to generated trees.
class ExtendedCorvLocation final : public CorvLocation {
 public:
  static CorvLocationRef make(PositionRef startPosition, PositionRef endPosition, ResourceIdentifier resourceName);

 private:
  using CorvLocation::CorvLocation;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::ExtendedCorv> kindStamp_{this};
};

// The location of everything that has none: unknown positions, resource "anonymous".
class UnknownLocation final : public CorvLocation {
 public:
  static const UnknownLocation& instance();
  static CorvLocationRef ref() { return CorvLocationRef(&instance()); }

 private:
  UnknownLocation();
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::Unknown> kindStamp_{this};
};

// A location without source text, kept by long-lived structures instead of one that would keep
// the whole source alive. Every excerpt renders as "".
class NoSourceLocation : public CorvLocation {
 public:
  static CorvLocationRef make(Ref<const NoSourcePosition> startPosition, Ref<const NoSourcePosition> endPosition,
                              ResourceIdentifier resourceName);
  // The same, placed in the producer's blocks.
  static CorvLocationRef make(core::ObjectBlocks& blocks, Ref<const NoSourcePosition> startPosition,
                              Ref<const NoSourcePosition> endPosition, ResourceIdentifier resourceName);

  // UnknownLocation (by equality) gives AnonymousNoSourceLocation, a NoSourceLocation is returned
  // as it is, any other location is copied into NoSourcePositions.
  static CorvLocationRef fromLocation(const CorvLocationRef& location);

  std::string locationString() const override { return {}; }
  std::string noErrorMarkerLocationString() const override { return {}; }
  std::string source() const override { return {}; }

 protected:
  friend class core::ObjectBlocks;
  template <class T, class... Args>
  friend Ref<T> core::makeRef(Args&&... args);
  using CorvLocation::CorvLocation;

 private:
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::NoSource> kindStamp_{this};
};

// The NoSourceLocation at index, line and column 0 of the anonymous resource.
class AnonymousNoSourceLocation final : public NoSourceLocation {
 public:
  static const AnonymousNoSourceLocation& instance();
  static CorvLocationRef ref() { return CorvLocationRef(&instance()); }

 private:
  AnonymousNoSourceLocation();
  [[no_unique_address]] core::TaggedRefCounted::Stamp<parser::LocationKind::AnonymousNoSource> kindStamp_{this};
};

}  // namespace corvane::parser
