#pragma once

// The XML token of the token index, two 64-bit words. Word 0: the input offset of the token's
// text (bits 63-12) and its depth (11-0). Word 1: the type (bits 63-60) and, for TEXT, CDATA and
// ATTRIBUTE_VALUE, the byte length (59-0); for element and attribute names the 16-bit name hash
// (59-44), the namespace index (43-30) and the local name's byte length (29-0); for an xsi:type
// reference the namespace index and the length of the whole value.

#include <cstdint>
#include <string>
#include <string_view>

#include "module/core/common/LocationCache.h"
#include "module/core/common/TokenArray.h"
#include "module/core/json/reader/indexed/JsonTokenHelper.h"

namespace corvane::module {

enum class XmlTokenType : std::int32_t {
  StartElement = 1,
  Text = 2,
  Cdata = 3,
  AttributeName = 4,
  AttributeValue = 5,
  Namespace = 6,  // reserved, never recorded
  StartElementWithNull = 7,
  AttributeNameTypeRef = 8,
};

// "START_ELEMENT", "TEXT", ...
const char* nameOf(XmlTokenType type) noexcept;

class XmlTokenHelper final : public TokenHelper {
 public:
  static constexpr int DEPTH_LEN = 12;
  static constexpr int TOKEN_TYPE_LEN = 4;
  static constexpr int HASH_LEN = 16;
  static constexpr int NS_INDEX_LEN = 14;
  static constexpr int QNAME_LEN = 30;
  static constexpr int LENGTH_LEN = 60;
  static constexpr int OFFSET_RIGHT_BITS = 12;
  static constexpr int TOKEN_TYPE_RIGHT_BITS = 60;
  static constexpr int HASH_RIGHT_BITS = 44;
  static constexpr int NS_INDEX_RIGHT_BITS = 30;
  static constexpr std::int64_t MAX_OFFSET = std::int64_t(1) << 52;
  static constexpr std::int64_t MAX_DEPTH = 4096;
  static constexpr std::int64_t MAX_NS = 16384;
  static constexpr std::int64_t MAX_QNAME = std::int64_t(1) << 30;
  static constexpr std::int64_t MAX_LENGTH = std::int64_t(1) << 60;
  static constexpr std::uint64_t MASK_DEPTH = (std::uint64_t(1) << DEPTH_LEN) - 1;
  static constexpr std::uint64_t MASK_HASH = ((std::uint64_t(1) << HASH_LEN) - 1) << HASH_RIGHT_BITS;
  static constexpr std::uint64_t MASK_NS_INDEX = ((std::uint64_t(1) << NS_INDEX_LEN) - 1) << NS_INDEX_RIGHT_BITS;
  static constexpr std::uint64_t MASK_QNAME_LEN = (std::uint64_t(1) << QNAME_LEN) - 1;
  static constexpr std::uint64_t MASK_FULL_LEN = (std::uint64_t(1) << LENGTH_LEN) - 1;
  // The namespace index of a name without namespace; table positions stop below it.
  static constexpr std::int32_t NO_NAMESPACE = (1 << NS_INDEX_LEN) - 1;

  static const XmlTokenHelper& instance();

  // A TEXT, CDATA or ATTRIBUTE_VALUE token. The three makers fail with AssertionError when a field
  // does not fit (negative values first, then offset, length, depth, namespace index).
  [[gnu::always_inline]] static Token plain(std::int64_t offset, std::int64_t length, XmlTokenType type, std::int32_t depth) {
    if (offset < 0 || length < 0 || depth < 0 || offset >= MAX_OFFSET || length >= MAX_LENGTH || depth >= MAX_DEPTH) {
      refuse(offset, length, depth, 0, MAX_LENGTH);
    }
    return {word0(offset, depth), word1(type, static_cast<std::uint64_t>(length))};
  }
  // An element or attribute name token; hash is hash() of the local name.
  [[gnu::always_inline]] static Token named(std::int32_t hash, std::int64_t offset, std::int64_t length, XmlTokenType type,
                                            std::int32_t depth, std::int32_t nsIndex = NO_NAMESPACE) {
    checkNamed(offset, length, depth, nsIndex);
    return {word0(offset, depth),
            word1(type, (static_cast<std::uint64_t>(hash & 0xFFFF) << HASH_RIGHT_BITS) |
                            (static_cast<std::uint64_t>(nsIndex) << NS_INDEX_RIGHT_BITS) | static_cast<std::uint64_t>(length))};
  }
  // An xsi:type value naming a bound prefix.
  static Token nameRef(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int32_t nsIndex) {
    checkNamed(offset, length, depth, nsIndex);
    return {word0(offset, depth), word1(XmlTokenType::AttributeNameTypeRef,
                                        (static_cast<std::uint64_t>(nsIndex) << NS_INDEX_RIGHT_BITS) | static_cast<std::uint64_t>(length))};
  }

  // h = 31 * h + c over the name's UTF-16 units (wrapping at 32 bits), its low 16 bits.
  static std::int32_t hash(std::u16string_view name) noexcept;
  // The same over UTF-8 bytes (decoded as it goes).
  static std::int32_t hashUtf8(std::string_view name) noexcept;

  std::int32_t getDepth(const Token& t) const override { return depthOf(t); }
  std::int64_t getOffset(const Token& t) const override { return offsetOf(t); }
  static std::int32_t depthOf(const Token& t) noexcept { return static_cast<std::int32_t>(static_cast<std::uint64_t>(t.offset) & MASK_DEPTH); }
  static std::int64_t offsetOf(const Token& t) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.offset) >> OFFSET_RIGHT_BITS);
  }
  static XmlTokenType typeOf(const Token& t) noexcept {
    return static_cast<XmlTokenType>(static_cast<std::uint64_t>(t.header) >> TOKEN_TYPE_RIGHT_BITS);
  }
  static std::int64_t lengthOf(const Token& t) noexcept { return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.header) & MASK_FULL_LEN); }
  static std::int64_t qnameLengthOf(const Token& t) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.header) & MASK_QNAME_LEN);
  }
  static std::int32_t hashOf(const Token& t) noexcept {
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(t.header) & MASK_HASH) >> HASH_RIGHT_BITS);
  }
  static std::int32_t nsIndexOf(const Token& t) noexcept {
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(t.header) & MASK_NS_INDEX) >> NS_INDEX_RIGHT_BITS);
  }

  static bool isStartElement(const Token& t) noexcept { return typeOf(t) == XmlTokenType::StartElement; }
  static bool isStartElementWithNull(const Token& t) noexcept { return typeOf(t) == XmlTokenType::StartElementWithNull; }
  static bool isAnyStart(const Token& t) noexcept { return isStartElement(t) || isStartElementWithNull(t); }
  static bool isCdata(const Token& t) noexcept { return typeOf(t) == XmlTokenType::Cdata; }
  static bool isTextOrCdata(const Token& t) noexcept {
    const XmlTokenType type = typeOf(t);
    return type == XmlTokenType::Text || type == XmlTokenType::Cdata;
  }
  static bool isAttributeName(const Token& t) noexcept { return typeOf(t) == XmlTokenType::AttributeName; }
  static bool isAttrNameRefType(const Token& t) noexcept { return typeOf(t) == XmlTokenType::AttributeNameTypeRef; }

  // The namespace index failure of a table that has reached NO_NAMESPACE.
  [[noreturn]] static void refuseNamespace(std::int32_t nsIndex) { refuse(0, 0, 0, nsIndex, MAX_QNAME); }

 private:
  static std::int64_t word0(std::int64_t offset, std::int32_t depth) noexcept {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(offset) << OFFSET_RIGHT_BITS) | static_cast<std::uint64_t>(depth));
  }
  static std::int64_t word1(XmlTokenType type, std::uint64_t rest) noexcept {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(type) << TOKEN_TYPE_RIGHT_BITS) | rest);
  }
  [[gnu::always_inline]] static void checkNamed(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int32_t nsIndex) {
    // NO_NAMESPACE is the one index at 16383 that may be written: a table never hands it out.
    if (offset < 0 || length < 0 || depth < 0 || nsIndex < 0 || offset >= MAX_OFFSET || length >= MAX_QNAME ||
        depth >= MAX_DEPTH || nsIndex >= MAX_NS) {
      refuse(offset, length, depth, nsIndex, MAX_QNAME);
    }
  }
  [[noreturn]] static void refuse(std::int64_t offset, std::int64_t length, std::int32_t depth, std::int32_t nsIndex,
                                  std::int64_t lengthLimit);
};

}  // namespace corvane::module
