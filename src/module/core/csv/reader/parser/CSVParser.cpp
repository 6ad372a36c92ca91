/*
 * Cuts a character stream into CSV records, entry by entry. A record starts in parseRecord, which
 * first asks plainLineLength for a line that can be taken whole; other lines go through scanEntry,
 * which hands over to scanQuoted once a quote opens the entry. Both alternate takeRun, a bulk copy
 * of ordinary bytes from the reader's window, with single characters from next and peek. They
 * share units_, the text of the record, and the pending character: it has already left the reader,
 * so the window begins after it and the bulk paths take nothing while it is held.
 * processHeaderSteps has to run before the first body record is scanned.
 */
#include "module/core/csv/reader/parser/CSVParser.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"

namespace corvane::module {

CSVParser::CSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx)
    : reader_(std::move(reader)),
      settingsHold_(std::move(settings)),
      settings_(*settingsHold_),
      ctx_(ctx),
      timeLimit_(ctx),
      helper_(settings_, ctx),
      header_(makeRef<CsvHeader>()),
      separator_(settings_.separator()),
      quote_(settings_.quote()),
      escape_(settings_.escape()),
      asciiOptions_(separator_ < 0x80 && quote_ < 0x80 && escape_ < 0x80) {
  // An option from 0x80 cannot be matched as one byte, and every such byte ends a run anyway, so a
  // line feed fills its slot. At worst a run inside quotes ends early at a line feed, which the
  // scan then stores like any character.
  const auto ascii = [](std::int32_t c) { return static_cast<std::uint8_t>(c < 0x80 ? c : u'\n'); };
  stopUnquoted_ = Stops({ascii(separator_), ascii(quote_), ascii(escape_), u'\n', u'\r'});
  // The slot order matters: plainLineLength reads slots 0 and 1 here as quote and escape, and
  // takePlainLineEnds reads the five unquoted slots by position.
  stopQuoted_ = Stops({ascii(quote_), ascii(escape_), ascii(quote_), ascii(quote_), ascii(quote_)});
  // A plain line is split at every separator byte, so the separator may not double as quote,
  // escape or line break. Quote and escape may be the same character.
  plainLines_ = asciiOptions_ && separator_ != quote_ && separator_ != escape_ && separator_ != u'\n' &&
                separator_ != u'\r';
}

std::int64_t CSVParser::plainLineLength() const {
#if defined(__SSE2__)
  if (!plainLines_ || hasPending_) return -1;
  const SourceReader::Window window = reader_->window();
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i separator = _mm_set1_epi8(static_cast<char>(separator_));
  const __m128i blank = _mm_set1_epi8(0x20);
  bool entries = false;  // a separator or a character above U+0020 seen: no blank line
  // With 32 bytes left and the line feed among the first 16, at least 16 bytes follow it, so the
  // caller's sixteen-byte loads stay inside the window.
  for (const std::uint8_t* q = window.begin; window.end - q >= 32; q += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // The quote, the escape and every byte from 0x80 (its sign bit).
    const auto stop = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, stopQuoted_.v[0]), _mm_cmpeq_epi8(b, stopQuoted_.v[1])), b)));
    const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, carriageReturn)));
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lineFeed)));
    const auto seen = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, separator), _mm_cmpgt_epi8(b, blank))));
    if (lf == 0) {
      // A carriage return that is the last byte of a chunk also lands here, even if the line feed
      // opens the next chunk; scanEntry then reads that line.
      if (stop != 0 || cr != 0) return -1;
      entries = entries || seen != 0;
      continue;
    }
    const auto k = static_cast<unsigned>(__builtin_ctz(lf));
    const unsigned before = (1U << k) - 1;
    if ((stop & before) != 0) return -1;
    // A carriage return only just before the line feed.
    if ((cr & before) != 0 && (k == 0 || (cr & before) != 1U << (k - 1))) return -1;
    // Empty and blank lines are left to the entry scan, since parseRecord applies ignoreEmptyLine
    // there.
    if (!entries && (seen & before) == 0) return -1;
    return (q - window.begin) + k;
  }
#endif
  return -1;
}


void CSVParser::widen(const std::uint8_t* from, std::size_t n, char16_t* to) noexcept {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    // Interleaving with zero bytes makes each byte the low half of a little-endian unit: 0x41
    // becomes 0x0041.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(b, zero));
  }
#else
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
#endif
}

// Called by grow before it raises size_, so only units already written are copied. Capacity
// doubles until it fits: from 256, a need of 600 goes through 512 to 1024. Pointers from earlier
// grow calls become invalid.
void CSVParser::UnitBuffer::reserve(std::size_t size) {
  std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 256);
  while (capacity < size) capacity *= 2;
  auto data = std::make_unique_for_overwrite<char16_t[]>(capacity);
  std::copy(data_.get(), data_.get() + size_, data.get());
  data_ = std::move(data);
  capacity_ = capacity;
}

void CSVParser::takeRun(const Stops& stops, bool& atStart) {
  if (hasPending_) return;
  const SourceReader::Window window = reader_->window();
  const std::uint8_t* const p = window.begin;
  // A piece at a time, what it took counted for the time limit (a field one unit more).
  const std::uint8_t* const end = window.end - p > TimeLimitPoll::kStride ? p + TimeLimitPoll::kStride : window.end;
  const std::uint8_t* q = p;
  bool above = false;
  const std::size_t base = units_.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time: the first stop (or byte from 0x80, its sign bit set) ends the run;
  // each chunk is widened whole into the units, cut back to the run after.
  const __m128i blank = _mm_set1_epi8(0x20);
  const __m128i zero = _mm_setzero_si128();
  for (; end - q >= 16; q += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, stops.v[0]), _mm_cmpeq_epi8(b, stops.v[1])),
                     _mm_or_si128(_mm_cmpeq_epi8(b, stops.v[2]), _mm_cmpeq_epi8(b, stops.v[3]))),
        _mm_or_si128(_mm_cmpeq_epi8(b, stops.v[4]), b));
    const auto stopMask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    const auto aboveMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(b, blank)));
    if (collect_) {
      // All sixteen units are claimed before the stop is looked at; the truncate after the loops
      // drops those from the stop onwards.
      char16_t* to = units_.grow(16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(b, zero));
    }
    if (stopMask != 0) {
      const auto k = static_cast<unsigned>(__builtin_ctz(stopMask));
      // Only bytes before the stop count: the stop itself is judged by the caller, which still
      // needs atStart as it was for a quote.
      above |= (aboveMask & ((1U << k) - 1)) != 0;
      q += k;
      break;
    }
    above |= aboveMask != 0;
  }
#endif
  // The rest, short of sixteen bytes, one at a time.
  for (; q < end && !stops.isStop(*q); ++q) {
    above |= *q > 0x20;
    if (collect_) *units_.grow(1) = *q;
  }
  const auto n = static_cast<std::size_t>(q - p);
  timeLimit_.count(static_cast<std::int64_t>(n) + 1);
  if (collect_) units_.truncate(base + n);
  if (n == 0) return;
  if (above) atStart = false;
  reader_->skipWindow(n);
}

CSVParser::Entry CSVParser::scanEntry() {
  Entry entry;
  entry.textStart = units_.size();
  entry.start = here();
  bool atStart = true;
  for (;;) {
    takeRun(stopUnquoted_, atStart);
    if (!hasPending_) {
      // A separator or line feed in the window ends the entry without a call to the reader.
      const SourceReader::Window window = reader_->window();
      if (window.begin != window.end) {
        const std::uint8_t b = *window.begin;
        // The test against 0x80 keeps a byte of a multi-byte character from matching a separator
        // with the same number, such as U+00A7 and the byte 0xA7.
        if (b < 0x80 && (b == separator_ || b == u'\n')) {
          entry.length = window.position - entry.start;
          entry.endOfRecord = b != separator_;
          reader_->skipWindow(1);
          return entry;
        }
      }
    }
    const std::int32_t c = next();
    if (c == quote_) {
      // Blanks leave atStart set, so a quote after two spaces opens a quoted entry, while the
      // quotes in x"a" are stored as text.
      if (atStart) return scanQuoted(entry.textStart);
      store(c);
      atStart = false;
      continue;
    }
    if (c == escape_) {
      const std::int32_t following = peek();
      if (helper_.requiresEscape(following)) {
        next();
        store(following);
        continue;
      }
    }
    if (c == separator_) {
      entry.length = previousPosition() - entry.start;
      return entry;
    }
    if (c == kEnd) {
      // Nothing was consumed at the end of input, so the entry ends at position(), not at
      // previousPosition() as after a separator or line break.
      entry.length = position() - entry.start;
      entry.endOfRecord = true;
      return entry;
    }
    if (c == u'\n' || c == u'\r') {
      entry.length = previousPosition() - entry.start;
      entry.endOfRecord = true;
      // CR LF is one break; a line feed left behind would be read as an empty line of its own.
      if (c == u'\r' && peek() == u'\n') next();
      return entry;
    }
    store(c);
    if (c > 0x20) atStart = false;
  }
}

CSVParser::Entry CSVParser::scanQuoted(std::size_t textStart) {
  Entry entry;
  entry.textStart = textStart;
  // Drops the blanks stored before the opening quote.
  resetText(entry);
  entry.quoted = true;
  entry.start = position();
  bool atStart = false;
  for (;;) {
    takeRun(stopQuoted_, atStart);
    const std::int32_t c = next();
    // A quote's positions are taken before any look-ahead: the streaming reader counts a
    // character looked ahead past its window, so they would depend on where the window ends.
    std::int64_t quoteAt = 0;
    std::int64_t afterQuote = 0;
    if (c == quote_) {
      quoteAt = previousPosition();
      afterQuote = position();
    }
    // Tested before the quote, so that where both options are the same character a pair is taken
    // here as an escape. An escape that applies to nothing goes on to the tests below.
    if (c == escape_) {
      const std::int32_t following = peek();
      if (helper_.requiresEscapeInQuoted(following)) {
        next();
        store(following);
        continue;
      }
    }
    if (c == quote_) {
      // Set at each quote met, so the closing one decides. The length is of raw text: "a""b" at
      // position 0 starts at 1 and closes at 5, giving 4, though its text a"b has 3 units.
      entry.length = quoteAt - entry.start;
      if (peek() == quote_) {
        next();
        store(c);
        continue;
      }
      entry.endOfRecord = consumeUntilEndOfEntry(afterQuote);
      return entry;
    }
    if (c == kEnd) {
      logInvalidEndOfString();
      entry.length = std::max<std::int64_t>(0, position() - entry.start);
      entry.endOfRecord = true;
      return entry;
    }
    store(c);
  }
}

// The dropped characters are gathered only for the warning and never reach units_. After "a" in
// the input, " x," warns about " x", while spaces alone pass silently. The separator or line break
// is consumed too.
bool CSVParser::consumeUntilEndOfEntry(std::int64_t offset) {
  std::u16string ignored;
  std::int32_t c = next();
  while (c != separator_ && c != kEnd && c != u'\n' && c != u'\r') {
    ignored.push_back(static_cast<char16_t>(c));
    c = next();
  }
  if (c == u'\r' && peek() == u'\n') next();
  logIgnoringCharsWarn(ignored, offset);
  return c != separator_;
}

void CSVParser::logIgnoringCharsWarn(const std::u16string& chars, std::int64_t offset) {
  bool blank = true;
  for (const char16_t c : chars) blank = blank && c <= 0x20;
  if (blank) return;
  warn("Malformed CSV input. Ignoring following chars after quoted value at offset " + std::to_string(offset) + ": " +
       core::toUtf8(chars));
}

void CSVParser::logInvalidEndOfString() { warn("Quoted Entry was not closed and end of input was reached."); }

void CSVParser::warn(std::string message) {
  if (deferWarnings_) {
    if (!deferredWarnings_) deferredWarnings_ = std::make_unique<std::vector<std::string>>();
    deferredWarnings_->push_back(std::move(message));
    return;
  }
  ctx_.serviceManager().loggingService()->logWarn(message);
}

void CSVParser::processHeaderSteps() {
  if (settings_.headerLineNumber() >= 1) skipLines(settings_.headerLineNumber() - 1);
  if (settings_.header()) {
    const bool collecting = collect_;
    // The names are read from units_, so text must be kept even if the body scan does not collect.
    // For the same reason deferPlainUnits_ must still be off here. At the end of input no keys are
    // added.
    collect_ = true;
    std::vector<std::u16string> names;
    if (parseRecord([&](const Entry& entry) { names.push_back(entryText(entry)); })) header_->processHeaders(names, timeLimit_);
    collect_ = collecting;
  }
  skipLines(linesToSkipBeforeBody());
}

// Counts physical lines: quotes mean nothing here, so a line break inside a quoted entry ends the
// line.
void CSVParser::skipLine() {
  if (peek() == kEnd) return;
  for (;;) {
    const std::int32_t c = next();
    if (c == u'\n') return;
    if (c == u'\r') {
      if (peek() == u'\n') next();
      return;
    }
    // The only way out for a last line without a line break; without it the loop would keep
    // reading the end of input.
    if (peek() == kEnd) return;
  }
}

void CSVParser::skipLines(std::int32_t count) {
  for (std::int32_t i = 1; i <= count; ++i) skipLine();
}

std::int32_t CSVParser::linesToSkipBeforeBody() const {
  const std::int32_t headerLine = settings_.headerLineNumber();
  const std::int32_t bodyLine = settings_.bodyStartLineNumber();
  if (bodyLine < 1) return 0;
  if (headerLine >= 1) return bodyLine - headerLine - 1;
  return settings_.header() ? bodyLine - 2 : bodyLine - 1;
}

}  // namespace corvane::module
