#pragma once

// Replacing the five predefined entity references and decimal and hexadecimal character
// references of raw XML text, in one pass (the replacement is never examined again, so "&amp;lt;"
// gives "&lt;"). An unrecognised or malformed reference is copied as it stands; a character
// reference beyond U+10FFFF fails with XmlParsingException.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::module {

class TimeLimitPoll;

class XmlEscapeUtils {
 public:
  // How line ends and blanks are taken: as written; as in character data (CR LF and a lone CR
  // become LF); as in an attribute value (line ends as in text, then tab and LF become a space).
  enum class Lines : std::uint8_t { AsWritten, Text, Attribute };

  // The UTF-8 text with its references replaced, appended to out; the time limit, when given, is
  // counted a stride of the text at a time.
  static void unescapeXml(std::string_view utf8, std::string& out, Lines lines = Lines::AsWritten,
                          TimeLimitPoll* timeLimit = nullptr);
  static std::string unescapeXml(std::string_view utf8, Lines lines = Lines::AsWritten,
                                 TimeLimitPoll* timeLimit = nullptr) {
    std::string out;
    unescapeXml(utf8, out, lines, timeLimit);
    return out;
  }
  // ISO-8859-1 bytes appended to out as UTF-8.
  static void latin1ToUtf8(std::string_view latin1, std::string& out);
  // The reference at text[0] (an ampersand): the characters it occupies and its code point, or
  // 0 when none is recognised there.
  static std::size_t reference(std::string_view text, std::uint32_t& codePoint);
};

}  // namespace corvane::module
