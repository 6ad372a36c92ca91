/*
 * Converts text between UTF-8 and UTF-16 through single code points. The append functions do the
 * work and the to functions wrap them with a fresh string. Decoding rests on decodeUtf8Step, which
 * replaces malformed bytes with U+FFFD, so the loops always move forward.
 */
#include "core/Utf.h"

#include <cstdint>
#include <cstring>

namespace corvane::core {

// The caller must ensure pos < text.size(), since the step reads the first byte unchecked.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const Utf8Step step = decodeUtf8Step(data + pos, data + text.size());
  pos += step.length;
  return step.codePoint;
}

void appendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    // U+1F600 leaves 0xF600 here: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
    // 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else if (cp > 0x10FFFF) {
    out.push_back(u'\uFFFD');
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void appendCodePoint(std::string& out, char32_t cp) {
  // Surrogates have no valid UTF-8 form, so they are replaced before the length is chosen.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: four bits, then six, then six.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void appendUtf16(std::u16string& out, std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // ASCII runs are copied without decoding, a run at a time.
    std::size_t end = pos;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < 0x80) ++end;
    if (end > pos) {
      const std::size_t at = out.size();
      out.resize(at + (end - pos));
      for (std::size_t i = pos; i < end; ++i) out[at + (i - pos)] = static_cast<char16_t>(utf8[i]);
      pos = end;
    }
    // The byte at pos is not ASCII here; decoding takes at least one byte, so the loop ends.
    if (pos < utf8.size()) appendCodePoint(out, decodeUtf8(utf8, pos));
  }
}

void appendUtf8(std::string& out, std::u16string_view utf16) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char16_t c = utf16[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (isHighSurrogate(c) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
      appendCodePoint(out, cp);
      ++i;
    } else {
      appendCodePoint(out, c);  // a lone surrogate becomes U+FFFD
    }
  }
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  appendUtf16(out, utf8);
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  // Only a lower bound, as one unit can need three bytes.
  out.reserve(utf16.size());
  appendUtf8(out, utf16);
  return out;
}

// Equals toUtf16(utf8).size() without building the string; code points from 0x10000 up count as
// two.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t n = 0, pos = 0;
  while (pos < utf8.size()) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      ++n;
      continue;
    }
    char32_t cp = decodeUtf8(utf8, pos);
    n += cp >= 0x10000 ? 2 : 1;
  }
  return n;
}

bool isValidUtf8(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // ASCII eight bytes a step.
    while (utf8.size() - pos >= 8) {
      std::uint64_t word;
      std::memcpy(&word, utf8.data() + pos, 8);
      // Tests the top bit of all eight bytes at once, so byte order does not matter.
      if (word & 0x8080808080808080ull) break;
      pos += 8;
    }
    // The word loop can stop exactly at the end, where utf8[pos] would be out of range.
    if (pos == utf8.size()) break;
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t start = pos;
    char32_t cp = decodeUtf8(utf8, pos);
    // A real U+FFFD is three bytes long; anything else decoding to it was malformed.
    if (cp == 0xFFFD && !(pos - start == 3 && utf8.substr(start, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

}  // namespace corvane::core
