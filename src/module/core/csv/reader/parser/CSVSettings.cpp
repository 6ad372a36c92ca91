/*
 * Declares the CSV options, stores the values written to them, and escapes and unescapes field
 * text under those options. Each settings class pairs loadSettingsOptions, which names the
 * options, with writeSettingsValue, which routes a value by the same name to its field or up to
 * the base. CSVSettingsHelper copies separator, quote and escape once and works from that copy.
 * needsEscape and escapeCandidates only scan, appendEscaped does the writing for both escape
 * methods, and unescape resolves raw text. The alwaysEscapeQuotes flag comes from the settings
 * service and is kept after its first look-up.
 */
#include "module/core/csv/reader/parser/CSVSettings.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/SettingsService.h"

namespace corvane::module {

namespace {

std::string docResource(const char* option) { return std::string("data-format/csv/") + option + ".asciidoc"; }

ModuleOptionRef character(const char* name, char16_t defaultValue, bool allowEmpty) {
  return makeRef<CharModuleOption>(name, defaultValue, "", std::set<SettingValue>{}, false, 2, docResource(name),
                                   allowEmpty);
}
ModuleOptionRef boolean(const char* name, bool defaultValue) {
  return makeRef<BooleanModuleOption>(name, defaultValue, "", false, 2, docResource(name));
}
ModuleOptionRef integer(const char* name) {
  return makeRef<IntModuleOption>(name, 0, "", std::set<SettingValue>{}, false, 2, docResource(name));
}

}  // namespace

// The defaults repeat the field initialisers of CSVSettings. Change both together, or an object
// whose options were never written differs from one filled from these options.
OptionMap CSVSettings::loadSettingsOptions() const {
  return Settings::loadSettingsOptions()
      .add(character("separator", u',', false))
      .add(character("quote", u'"', true))
      .add(character("escape", u'\\', true))
      .add(boolean("header", true))
      .add(boolean("ignoreEmptyLine", true))
      .add(integer("headerLineNumber"))
      .add(integer("bodyStartLineNumber"));
}

// std::get throws when the value holds another type, so the type read here has to fit the option's
// kind: char16_t for character, bool for boolean, int32 for integer. A name added to the options
// but not here falls through to the base.
void CSVSettings::writeSettingsValue(const std::string& name, const SettingValue& value) {
  if (name == "separator") {
    separator_ = std::get<char16_t>(value);
  } else if (name == "quote") {
    quote_ = std::get<char16_t>(value);
  } else if (name == "escape") {
    escape_ = std::get<char16_t>(value);
  } else if (name == "header") {
    header_ = std::get<bool>(value);
  } else if (name == "ignoreEmptyLine") {
    ignoreEmptyLine_ = std::get<bool>(value);
  } else if (name == "headerLineNumber") {
    headerLineNumber_ = std::get<std::int32_t>(value);
  } else if (name == "bodyStartLineNumber") {
    bodyStartLineNumber_ = std::get<std::int32_t>(value);
  } else {
    Settings::writeSettingsValue(name, value);
  }
}

OptionMap CSVWriterSettings::loadSettingsOptions() const {
  return WithDeferred::loadSettingsOptions()
      .add(boolean("quoteValues", false))
      .add(makeRef<StringModuleOption>("lineSeparator", "\n", "", std::set<SettingValue>{}, false, 2,
                                       docResource("lineSeparator")))
      .add(boolean("quoteHeader", false));
}

void CSVWriterSettings::writeSettingsValue(const std::string& name, const SettingValue& value) {
  if (name == "quoteValues") {
    quoteValues_ = std::get<bool>(value);
  } else if (name == "lineSeparator") {
    lineSeparator_ = std::get<std::string>(value);
  } else if (name == "quoteHeader") {
    quoteHeader_ = std::get<bool>(value);
  } else {
    WithDeferred::writeSettingsValue(name, value);
  }
}

// The three characters are copied, so a later change to settings is not seen, while ctx is kept by
// reference and has to outlive the helper.
CSVSettingsHelper::CSVSettingsHelper(const CSVSettings& settings, model::EvaluationContext& ctx)
    : separator_(settings.separator()), quote_(settings.quote()), escape_(settings.escape()), ctx_(ctx) {
  // Sets bit c of a 128-bit set held in two words: a comma (44) is bit 44 of word 0, a backslash
  // (92) bit 28 of word 1. Characters from 0x80 up get no bit; wideOptions_ stands in for them.
  const auto mark = [](std::array<std::uint64_t, 2>& bits, std::int32_t c) {
    if (c < 0x80) bits[static_cast<std::size_t>(c >> 6)] |= std::uint64_t{1} << (c & 63);
  };
  for (const std::int32_t c : {quote_, escape_}) {
    mark(quotedBits_, c);
    mark(unquotedBits_, c);
  }
  for (const std::int32_t c : {separator_, std::int32_t{u'\n'}, std::int32_t{u'\r'}}) mark(unquotedBits_, c);
  wideOptions_ = separator_ >= 0x80 || quote_ >= 0x80 || escape_ >= 0x80;
}

bool CSVSettingsHelper::alwaysEscapeQuotes() const {
  // -1 means not asked yet; 0 and 1 are the kept answer.
  if (alwaysEscapeQuotes_ < 0) {
    alwaysEscapeQuotes_ = ctx_.serviceManager().settingsService()->csvWriterSettings().alwaysEscapeQuotesInCSV() ? 1 : 0;
  }
  return alwaysEscapeQuotes_ == 1;
}

bool CSVSettingsHelper::needsEscape(std::u16string_view text, bool quoted) const {
  if (escape_ == 0) return false;
  // Most texts hold none of the characters that may need an escape: a look-up a character.
  const auto& bits = quoted ? quotedBits_ : unquotedBits_;
  bool candidate = false;
#if defined(__SSE2__)
  // The last load starts at size - 8, so a shorter text would be read before its beginning.
  if (text.size() >= 8 && !wideOptions_) {
    // Eight units at a time against the characters themselves, the last eight overlapping.
    const auto unit = [](std::int32_t c) { return _mm_set1_epi16(static_cast<short>(c)); };
    const __m128i escape = unit(escape_);
    const __m128i quote = unit(quote_);
    // Inside quotes only escape and quote matter, so the three spare compares repeat the quote and
    // hit needs no branch.
    const __m128i separator = unit(quoted ? quote_ : separator_);
    const __m128i lineFeed = unit(quoted ? quote_ : u'\n');
    const __m128i carriageReturn = unit(quoted ? quote_ : u'\r');
    const auto hit = [&](const char16_t* at) {
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i any = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(u, escape), _mm_cmpeq_epi16(u, quote)),
          _mm_or_si128(_mm_cmpeq_epi16(u, separator),
                       _mm_or_si128(_mm_cmpeq_epi16(u, lineFeed), _mm_cmpeq_epi16(u, carriageReturn))));
      return _mm_movemask_epi8(any) != 0;
    };
    for (std::size_t i = 0; i + 8 <= text.size() && !candidate; i += 8) candidate = hit(text.data() + i);
    // With 13 units the loop covers 0 to 7 and this load covers 5 to 12. Testing a unit twice does
    // no harm here, since only a yes or no is wanted.
    if (!candidate) candidate = hit(text.data() + text.size() - 8);
  } else
#endif
  {
    for (const char16_t c : text) {
      if (c < 0x80 ? (bits[c >> 6] >> (c & 63)) & 1 : wideOptions_) {
        candidate = true;
        break;
      }
    }
  }
  // A candidate is not yet an answer: under the default characters, unquoted text with a quote in
  // it gets this far, but yields true only if alwaysEscapeQuotes is set.
  if (!candidate) return false;
  if (quoted) {
    for (const char16_t c : text) {
      if (c == escape_ || c == quote_) return true;
    }
    return false;
  }
  for (const char16_t c : text) {
    if (c == escape_ || c == separator_ || c == u'\n' || c == u'\r' || c == quote_) {
      if (c != quote_ || alwaysEscapeQuotes()) return true;
    }
  }
  return false;
}

const std::int16_t* CSVSettingsHelper::candidateUnits(bool quoted) const {
  if (escape_ == 0 || wideOptions_) return nullptr;
  if (!candidateUnitsMade_) {
    // The units to count, repeated to fill five slots.
    const auto unquotedQuote = alwaysEscapeQuotes() ? quote_ : escape_;
    const std::array<std::int32_t, 10> units{escape_, separator_, u'\n', u'\r', unquotedQuote,
                                             escape_, quote_,     quote_, quote_, quote_};
    for (std::size_t i = 0; i < candidateUnits_.size(); ++i) {
      candidateUnits_[i] = static_cast<std::int16_t>(units[i / 8]);
    }
    candidateUnitsMade_ = true;
  }
  // Five slots of eight units make 40, so the quoted set starts there, 80 bytes in and still
  // 16-byte aligned for the aligned loads.
  return candidateUnits_.data() + (quoted ? 40 : 0);
}

std::int64_t CSVSettingsHelper::escapeCandidates(std::u16string_view text, bool quoted) const {
  const std::int16_t* const units = candidateUnits(quoted);
  if (units == nullptr) return -1;
  std::int64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i v[5];
  for (std::size_t k = 0; k < 5; ++k) v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(units + 8 * k));
  // Each hit adds one to its lane (a compare's all-ones is minus one), the lanes summed before
  // they could wrap.
  const auto hits = [&](const char16_t* at) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, v[0]), _mm_cmpeq_epi16(u, v[1])),
                        _mm_or_si128(_mm_cmpeq_epi16(u, v[2]),
                                     _mm_or_si128(_mm_cmpeq_epi16(u, v[3]), _mm_cmpeq_epi16(u, v[4]))));
  };
  const auto sum = [](__m128i lanes) {
    // Lanes hold negative counts, so multiplying by -1 makes them positive while widening to 32
    // bits. The two shuffles then fold the four sums into the lowest lane.
    __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(-1));  // four sums of two lanes each
    pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4e));
    pairs = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xb1));
    return static_cast<std::int64_t>(_mm_cvtsi128_si32(pairs));
  };
  __m128i lanes = _mm_setzero_si128();
  for (std::size_t round = 0; i + 16 <= text.size(); i += 16) {
    lanes = _mm_add_epi16(lanes, _mm_add_epi16(hits(text.data() + i), hits(text.data() + i + 8)));
    // A round takes at most 2 from a lane, so 16384 rounds reach -32768, the lowest a 16-bit lane
    // holds. After at most 16383 rounds (-32766), the two later additions still fit.
    if (++round == 16384) {
      count += sum(lanes);
      lanes = _mm_setzero_si128();
      round = 0;
    }
  }
  if (i + 8 <= text.size()) {
    lanes = _mm_add_epi16(lanes, hits(text.data() + i));
    i += 8;
  }
  if (i < text.size() && text.size() >= 8) {
    // The last eight units, less those counted already.
    alignas(16) static constexpr std::int16_t kKeep[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
    // For 21 units, i is 16 and the load starts at 13, so counted is 3: the mask clears the first
    // three lanes and keeps units 16 to 20.
    const std::size_t counted = i - (text.size() - 8);
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 8 - counted));
    lanes = _mm_add_epi16(lanes, _mm_and_si128(hits(text.data() + text.size() - 8), keep));
    i = text.size();
  }
  count += sum(lanes);
#endif
  // With SSE2 only texts under eight units get here; without it the whole text does.
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    const auto u = static_cast<std::int16_t>(c);
    if (u == units[0] || u == units[8] || u == units[16] || u == units[24] || u == units[32]) ++count;
  }
  return count;
}

bool CSVSettingsHelper::retainStringValueInMemoryOnIndexedReader() const {
  return ctx_.serviceManager().settingsService()->csvReaderSettings().retainStringValueInMemoryOnIndexedReader();
}

// Appends without clearing out. The text must not be a view into out, as growth may move the
// storage.
void CSVSettingsHelper::appendEscaped(std::u16string_view text, bool quoted, std::u16string& out) const {
  if (escape_ == 0) {
    out.append(text);
    return;
  }
  const bool escapeQuotes = !quoted && alwaysEscapeQuotes();
  for (const char16_t c : text) {
    const bool escaped = quoted ? (c == escape_ || c == quote_)
                                : (c == escape_ || c == separator_ || c == u'\n' || c == u'\r' ||
                                   (c == quote_ && escapeQuotes));
    if (escaped) out.push_back(static_cast<char16_t>(escape_));
    out.push_back(c);
  }
}

std::u16string CSVSettingsHelper::escapeQuotedString(std::u16string_view text) const {
  std::u16string out;
  out.reserve(text.size());
  appendEscaped(text, true, out);
  return out;
}

std::u16string CSVSettingsHelper::escapeUnquotedString(std::u16string_view text) const {
  std::u16string out;
  out.reserve(text.size());
  appendEscaped(text, false, out);
  return out;
}

std::u16string CSVSettingsHelper::unescape(std::u16string_view text, bool quoted) const {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // An escape in last place has nothing to act on and is copied as it stands.
    if (i + 1 < text.size()) {
      const char16_t next = text[i + 1];
      // An escape before an ordinary character is kept: a backslash followed by the letter n stays
      // two characters.
      const bool escapes = c == escape_ && (quoted ? requiresEscapeInQuoted(next) : requiresEscape(next));
      if (escapes || (quoted && c == quote_ && next == quote_)) {
        out.push_back(next);
        // Skips the resolved character so that it cannot act as an escape itself: two backslashes
        // and a comma, unquoted, give one backslash and a comma.
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace corvane::module
