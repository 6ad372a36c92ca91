#pragma once

// The JSON token of the token index: word 0 the input offset of the token's first character,
// word 1 the header: type (bits 63-60), depth (59-48) and either the length (47-0) or, for a
// member name, its 16-bit name hash (47-32) and its length (31-0).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "module/core/common/LocationCache.h"
#include "module/core/common/TokenArray.h"

namespace corvane::module {

enum JsonTokenType : std::int32_t {
  ObjectStart = 1,
  ObjectEnd = 2,  // reserved, never recorded
  ArrayStart = 3,
  ArrayEnd = 4,   // reserved, never recorded
  True = 5,
  False = 6,
  Null = 7,
  String = 8,
  Number = 9,
  Key = 10,
};

// The layout: builds tokens (checking offset, length and depth) and reads their fields. Stateless.
class JsonTokenHelper final : public TokenHelper {
 public:
  static constexpr int kTypeShift = 60;
  static constexpr int kDepthShift = 48;
  static constexpr int kHashShift = 32;
  static constexpr std::int64_t kTypeMask = 15;
  static constexpr std::int64_t kDepthMask = 4095;
  static constexpr std::int64_t kHashMask = 65535;
  static constexpr std::int64_t kKeyLengthMask = 4294967295LL;
  static constexpr std::int64_t kValueLengthMask = 281474976710655LL;
  // Offsets are below this (the indexed readers' shared limit, 2^52).
  static constexpr std::int64_t kMaxOffset = 4503599627370496LL;

  static const JsonTokenHelper& instance();

  // A value token; fails with AssertionError when a field does not fit (offset, then length, then
  // depth; negative values first).
  [[gnu::always_inline]] static Token create(std::int64_t offset, std::int32_t type, std::int32_t depth, std::int64_t length) {
    check(offset, length, depth, kValueLengthMask);
    return {offset, static_cast<std::int64_t>((static_cast<std::uint64_t>(type) & kTypeMask) << kTypeShift |
                                              (static_cast<std::uint64_t>(depth) & kDepthMask) << kDepthShift |
                                              (static_cast<std::uint64_t>(length) & kValueLengthMask))};
  }
  [[gnu::always_inline]] static Token createKey(std::int64_t offset, std::int32_t type, std::int32_t depth, std::int64_t length, std::int32_t hash) {
    check(offset, length, depth, kKeyLengthMask);
    return {offset, static_cast<std::int64_t>((static_cast<std::uint64_t>(type) & kTypeMask) << kTypeShift |
                                              (static_cast<std::uint64_t>(depth) & kDepthMask) << kDepthShift |
                                              (static_cast<std::uint64_t>(hash) & kHashMask) << kHashShift |
                                              (static_cast<std::uint64_t>(length) & kKeyLengthMask))};
  }
  static Token createTrue(std::int32_t depth, std::int64_t offset) { return create(offset, True, depth, 4); }
  static Token createFalse(std::int32_t depth, std::int64_t offset) { return create(offset, False, depth, 5); }
  static Token createNull(std::int32_t depth, std::int64_t offset) { return create(offset, Null, depth, 4); }

  // The name hash: h = 31 * h + c over the UTF-16 units (wrapping at 32 bits), its low 16 bits.
  static std::int32_t hash(std::u16string_view name) noexcept {
    std::uint32_t h = 0;
    for (char16_t c : name) h = 31 * h + c;
    return static_cast<std::int32_t>(h & kHashMask);
  }

  static std::int32_t getTokenType(const Token& t) noexcept { return static_cast<std::int32_t>(field(t, kTypeShift, kTypeMask)); }
  std::int32_t getDepth(const Token& t) const override { return depthOf(t); }
  static std::int32_t depthOf(const Token& t) noexcept { return static_cast<std::int32_t>(field(t, kDepthShift, kDepthMask)); }
  std::int64_t getOffset(const Token& t) const override { return t.offset; }
  static std::int64_t getValueLength(const Token& t) noexcept { return t.header & kValueLengthMask; }
  static std::int64_t getKeyLength(const Token& t) noexcept { return t.header & kKeyLengthMask; }
  static std::int32_t getNameHash(const Token& t) noexcept { return static_cast<std::int32_t>(field(t, kHashShift, kHashMask)); }

 private:
  static std::uint64_t field(const Token& t, int shift, std::int64_t mask) noexcept {
    return (static_cast<std::uint64_t>(t.header) >> shift) & static_cast<std::uint64_t>(mask);
  }
  [[gnu::always_inline]] static void check(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int64_t lengthMask) {
    if (offset < 0 || length < 0 || depth < 0 || offset >= kMaxOffset || length >= lengthMask || depth >= kDepthMask) {
      refuse(offset, length, depth, lengthMask);
    }
  }
  [[noreturn]] static void refuse(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int64_t lengthMask);
};

}  // namespace corvane::module
