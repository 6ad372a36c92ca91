#pragma once

// The tables under the engine's XML scanner core (XmlScanCore.h, which the indexed token pass and
// the streaming scanner run on): the namespaces XML binds, the scanners' nesting, a class for
// every byte, the name characters beyond ASCII (XML 1.0, fifth edition), the values of the XML
// declaration and the check that the names of one tag are distinct.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace corvane::module::xmlscan {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// The elements the scanners keep open: a start tag past them leaves the document to the parser,
// which bounds the nesting (module/reader/NestingLimit.h).
inline constexpr std::size_t kParserDepth = 255;

// Whether the names of one tag (its attributes' or its declarations') are distinct: pairwise for a
// handful, through a hash set beyond (a tag of 200,000 attributes took 17.7 s pairwise). A name
// is a pair of words (texts or interned pointers) with `==` and a hash of its own; the set is
// the caller's, kept for its room.
inline constexpr std::size_t kPairwiseNames = 8;

template <class Name>
struct NameHash {
  std::size_t operator()(const Name& n) const noexcept {
    using First = std::remove_cvref_t<decltype(n.first)>;
    using Second = std::remove_cvref_t<decltype(n.second)>;
    return std::hash<First>()(n.first) * 31 + std::hash<Second>()(n.second);
  }
};

template <class Name>
using NameSet = std::unordered_set<Name, NameHash<Name>>;

// `nameOf(i)` is the i-th name of `count`; `skip(i)` leaves a name out of the check.
template <class Name, class NameOf, class Skip>
bool distinctNames(std::size_t count, NameOf nameOf, Skip skip, NameSet<Name>& seen) {
  if (count <= kPairwiseNames) {
    for (std::size_t i = 1; i < count; ++i) {
      if (skip(i)) continue;
      const Name a = nameOf(i);
      for (std::size_t j = 0; j < i; ++j) {
        if (!skip(j) && nameOf(j) == a) return false;
      }
    }
    return true;
  }
  seen.clear();
  seen.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!skip(i) && !seen.insert(nameOf(i)).second) return false;
  }
  return true;
}

enum ByteClass : std::uint8_t {
  NameStart = 1,
  NameChar = 2,
  Space = 4,
  // Ends a run of character data: a control other than tab, LF and CR, a byte above 127, < & ].
  TextStop = 8,
  // Ends a run of an attribute value: those controls, a byte above 127, < & " '.
  AttrStop = 16,
  Return = 32,  // CR: a line end to normalise
  Blank = 64,   // tab, LF and CR: a space in an attribute value
};

struct ByteClasses {
  std::uint8_t c[256]{};
  constexpr ByteClasses() {
    for (int i = 0; i < 256; ++i) {
      const bool letter = (i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_';
      if (letter) c[i] |= NameStart | NameChar;
      if ((i >= '0' && i <= '9') || i == '.' || i == '-') c[i] |= NameChar;
      if (i == ' ' || i == '\t' || i == '\n' || i == '\r') c[i] |= Space;
      const bool control = i < 0x20 && i != '\t' && i != '\n' && i != '\r';
      if (control || i >= 0x80 || i == '<' || i == '&' || i == ']') c[i] |= TextStop;
      if (control || i >= 0x80 || i == '<' || i == '&' || i == '"' || i == '\'') c[i] |= AttrStop;
      if (i == '\r') c[i] |= Return;
      if (i == '\t' || i == '\n' || i == '\r') c[i] |= Blank;
    }
  }
};
inline constexpr ByteClasses kByteClasses;

inline std::uint8_t classOf(char c) { return kByteClasses.c[static_cast<unsigned char>(c)]; }

inline bool nameStartPoint(std::uint32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
inline bool namePoint(std::uint32_t c) {
  return nameStartPoint(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The length of the UTF-8 sequence a byte above 0x7F starts; 0 for a byte that starts none.
inline std::size_t utf8SequenceLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The character of a UTF-8 sequence of that length (2 to 4); 0 when the sequence is malformed or
// overlong, or its character is a surrogate or one XML does not allow.
inline std::uint32_t xmlCharacterOf(const char* bytes, std::size_t length) {
  constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  std::uint32_t c = static_cast<unsigned char>(bytes[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) return 0;
  return c;
}

// The values an XML declaration may give its pseudo-attributes.
inline bool validVersion(std::string_view v) {
  if (v.size() < 3 || !v.starts_with("1.")) return false;
  for (char c : v.substr(2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
inline bool validEncodingName(std::string_view v) {
  if (v.empty() || !((v[0] | 0x20) >= 'a' && (v[0] | 0x20) <= 'z')) return false;
  for (char c : v) {
    if (!(classOf(c) & NameChar) || c == ':') return false;
  }
  return true;
}
inline bool validStandalone(std::string_view v) { return v == "yes" || v == "no"; }

}  // namespace corvane::module::xmlscan
