#pragma once

// The record stream of a pre-compiled module: an 8-byte header (magic number, version 1.1), then
// big-endian tagged records in post-order, children written in reverse, rebuilt on an explicit
// stack into one tree of immutable records. Every read is bounds-checked and nothing is allocated
// from a count that the stacked records have not proven.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/PageRoom.h"

namespace corvane::interpreted {

struct SerializableAstNodeLocation {
  std::int32_t start = -1;
  std::int32_t end = -1;
  bool isUnknown() const noexcept { return start == -1 && end == -1; }
  bool operator==(const SerializableAstNodeLocation&) const = default;
};

inline constexpr SerializableAstNodeLocation UnknownSerializableAstNodeLocation{-1, -1};

// The record tags of values and arrays; every other tag is a node kind.
enum class RecordTag : std::int32_t { String = 1001, Boolean = 1002, Integer = 1003, None = 1004, Array = 2001 };

// One decoded record: a node (kind, children, location), an array (its elements as children) or
// a value (string, boolean, integer, absent). Records belong to their SerializableAstTree. A
// record is 24 bytes: a value keeps its number where a node keeps its location, and a text its
// length where a node keeps its count of children.
class SerializableAstNode {
 public:
  SerializableAstNode() = default;

  enum class Class : std::uint8_t { Node, Array, String, Boolean, Int, None };

  Class recordClass() const noexcept { return class_; }
  bool isValue() const noexcept { return class_ >= Class::String; }
  bool isAbsent() const noexcept { return class_ == Class::None; }
  // The tag of a value or array record, or the node's kind widened with its sign.
  std::int32_t kind() const noexcept { return kind_; }
  std::span<const SerializableAstNode* const> children() const noexcept {
    if (class_ >= Class::String) return {};
    return {children_, count_};
  }
  SerializableAstNodeLocation location() const noexcept {
    if (class_ != Class::Node) return UnknownSerializableAstNodeLocation;
    return {first_, second_};
  }
  // Into the input's bytes or the tree's own decoded texts.
  std::string_view stringValue() const noexcept {
    if (class_ != Class::String) return {};
    return {text_, count_};
  }
  bool booleanValue() const noexcept { return intValue() != 0; }
  std::int32_t intValue() const noexcept { return class_ == Class::Boolean || class_ == Class::Int ? first_ : 0; }

  // Same class and equal fields, children element by element.
  bool equals(const SerializableAstNode& other) const;

 private:
  friend class SerializableAstNodeSerializer;
  // Every field at once, as the reader makes a record: a node or an array over its children, or a
  // value (a text over its bytes).
  SerializableAstNode(Class recordClass, std::int16_t kind, const SerializableAstNode* const* children,
                      std::uint32_t count, std::int32_t first, std::int32_t second) noexcept
      : children_(children), count_(count), first_(first), second_(second), kind_(kind), class_(recordClass) {}
  SerializableAstNode(std::int16_t kind, const char* text, std::uint32_t length) noexcept
      : text_(text), count_(length), first_(0), second_(0), kind_(kind), class_(Class::String) {}
  union {
    const SerializableAstNode* const* children_ = nullptr;  // nodes and arrays: into the tree's pool
    const char* text_;                                      // strings
  };
  std::uint32_t count_ = 0;  // children, or the text's bytes
  std::int32_t first_ = 0;   // a node's start, or a value's number
  std::int32_t second_ = 0;  // a node's end
  std::int16_t kind_ = static_cast<std::int16_t>(RecordTag::None);
  Class class_ = Class::None;
};

static_assert(std::is_trivially_destructible_v<SerializableAstNode>);

// The records of one decoding, owned flat in one room (so a deep tree costs no recursion to
// destroy, and a record no allocation of its own) that is sized for the most records the bytes
// can hold, so records never move and refer to each other by address while they are read. Each
// record is followed by its children's addresses, so what is written is one dense run. Texts are
// views: into the tree's own copy of the bytes, or, where the caller keeps the bytes for the
// tree's life, into them; a text that is not ASCII is decoded into the tree (UTF-8 is never
// longer than the modified UTF-8 it comes from).
class SerializableAstTree {
 public:
  const SerializableAstNode& root() const noexcept { return *root_; }
  std::size_t recordCount() const noexcept { return recordCount_; }
  // The room the records fill, and how much of it they do: the rest may serve a structure that
  // outlives the tree (the room moved to it) while the records are read.
  const core::PageRoom& room() const noexcept { return room_; }
  std::size_t roomUsed() const noexcept { return roomUsed_; }
  core::PageRoom takeRoom() noexcept { return std::move(room_); }

 private:
  friend class SerializableAstNodeSerializer;
  // Raw room for the most records (and children) the bytes can hold, the first recordCount_ of
  // them made (records need no destruction): no page is written past those read.
  core::PageRoom room_;
  std::size_t roomUsed_ = 0;
  std::size_t recordCount_ = 0;
  std::unique_ptr<char[]> bytes_;
  std::vector<std::unique_ptr<char[]>> decodedTexts_;
  const SerializableAstNode* root_ = nullptr;
};

// A sequential big-endian reader over the bytes of one resource.
class BinaryInput {
 public:
  explicit BinaryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int16_t readShort() {
    need(2);
    std::uint16_t value;
    std::memcpy(&value, bytes_.data() + position_, 2);
    position_ += 2;
    return static_cast<std::int16_t>(__builtin_bswap16(value));
  }
  std::int32_t readInt() {
    need(4);
    std::uint32_t value;
    std::memcpy(&value, bytes_.data() + position_, 4);
    position_ += 4;
    return static_cast<std::int32_t>(__builtin_bswap32(value));
  }
  std::uint8_t readByte() {
    need(1);
    return bytes_[position_++];
  }
  // A u16 byte count and that many bytes of modified UTF-8, as UTF-8.
  std::string readUTF();
  // The same, as the place of its bytes: its offset, and its length.
  std::pair<std::size_t, std::uint16_t> skipUTF() {
    auto length = static_cast<std::uint16_t>(readShort());
    need(length);
    const std::size_t at = position_;
    position_ += length;
    return {at, length};
  }
  std::size_t remaining() const noexcept { return bytes_.size() - position_; }
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

 private:
  void need(std::size_t n) const {
    if (bytes_.size() - position_ < n) [[unlikely]] endOfInput();
  }
  [[noreturn]] static void endOfInput();
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Modified UTF-8 (each UTF-16 unit alone, 0 also as C0 80) to UTF-8; lone surrogates become U+FFFD.
std::string decodeModifiedUtf8(std::span<const std::uint8_t> bytes);

class SerializableAstNodeSerializer final {
 public:
  static constexpr std::int16_t kMajorVersion = 1;
  static constexpr std::int16_t kMinorVersion = 1;
  static constexpr std::int32_t kMagicNumber = static_cast<std::int32_t>(0xC0B1C0B1u);

  // Whether the tree's texts may view the input's bytes: only where they outlive the tree.
  enum class Texts { Copied, InPlace };
  // Checks the header, then rebuilds the one tree the records describe.
  static SerializableAstTree deserialize(BinaryInput& input, Texts texts = Texts::Copied);
  static void validateBinaryHeader(BinaryInput& input);
};

}  // namespace corvane::interpreted
