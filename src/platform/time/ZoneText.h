#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/time/ZoneId.h"

// Reading and writing of offsets and zone ids inside longer texts, shared by the ISO forms and
// the pattern engine. Parse functions return the position after what they read, or the
// complement (~pos) of the failing position.
namespace corvane::platform::zonetext {

// The shape of an offset: "+HH", "+HHmm", "+HH:mm", "+HHMM", "+HH:MM", "+HHMMss", "+HH:MM:ss",
// "+HHMMSS", "+HH:MM:SS", "+HHmmss", "+HH:mm:ss" (lower case: printed and read only when not
// zero; upper case: always).
enum class OffsetShape : std::uint8_t {
  HH,
  HHmm,
  HH_mm,
  HHMM,
  HH_MM,
  HHMMss,
  HH_MM_ss,
  HHMMSS,
  HH_MM_SS,
  HHmmss,
  HH_mm_ss,
};

struct OffsetFormat {
  OffsetShape shape = OffsetShape::HH_MM_ss;
  std::u16string_view noOffsetText = u"Z";
};

void appendOffset(std::u16string& out, std::int32_t totalSeconds, const OffsetFormat& format);
// "GMT", "GMT+1", "GMT+01:30" (short) or "GMT+01:00" (full).
void appendLocalizedOffset(std::u16string& out, std::int32_t totalSeconds, bool full);

// Reads an offset at pos. Lenient reading needs only the hours. Hours above 23 (or minutes and
// seconds above 59 where read) throw DateTimeError "Value out of range: ...". The offset is not
// checked against +-18:00 here.
template <class Char>
int parseOffset(std::basic_string_view<Char> text, int pos, const OffsetFormat& format, bool lenient,
                std::int32_t& seconds);
template <class Char>
int parseLocalizedOffset(std::basic_string_view<Char> text, int pos, bool full, std::int32_t& seconds);

// Reads a zone id at pos: an offset, "UTC", "GMT", "UT" alone or with an offset, or the longest
// region id of the database that matches (in any case unless caseSensitive), or "Z".
template <class Char>
int parseZoneId(std::basic_string_view<Char> text, int pos, bool caseSensitive, ZoneId& zone);

}  // namespace corvane::platform::zonetext
