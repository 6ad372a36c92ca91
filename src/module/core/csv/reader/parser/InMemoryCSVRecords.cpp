/*
 * Turns a record's start offset back into a record, or into one field's bytes, from the input kept
 * in memory. The cheapest way is tried first: a line with no quotes is used as it stands, a line
 * with simply quoted fields has its texts copied out, and the rest goes to the streaming parser
 * for a full scan. Field lookups walk the line without building a record and answer nothing when
 * it isn't simple, which leaves the remaking to the caller. Remaking shares the two scratch
 * buffers and one parser, so it runs under the lock; field lookups read only the fixed bytes and
 * settings and take no lock.
 */
#include "module/core/csv/reader/parser/InMemoryCSVRecords.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

#include "core/exception/SelectionExceptions.h"
#include "core/io/ByteArraySeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/core/csv/reader/parser/StreamingCSVParser.h"
#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

namespace {
// The remaking reader's window: a record's line and the scan's look-ahead, read at each seek.
constexpr std::size_t kRemakeWindow = 256;
}  // namespace

InMemoryCSVRecords::InMemoryCSVRecords(const CsvHeader& header, Bytes bytes, Ref<const CSVSettings> settings,
                                       model::EvaluationContext& ctx)
    : header_(header), bytes_(std::move(bytes)) {
  const std::int32_t separator = settings->separator();
  const std::int32_t quote = settings->quote();
  const std::int32_t escape = settings->escape();
  // Where this is false, both line walkers refuse at once, so the narrowing to single bytes below
  // can't cause a wrong match. A line feed or carriage return as separator is ruled out because
  // the walkers take those as the line's end.
  plainLines_ = separator < 0x80 && quote < 0x80 && escape < 0x80 && separator != quote && separator != escape &&
                separator != u'\n' && separator != u'\r';
  separator_ = static_cast<std::uint8_t>(separator);
  quote_ = static_cast<std::uint8_t>(quote);
  escape_ = static_cast<std::uint8_t>(escape);
  Ref<SourceReader> reader = makeRef<UTF8StreamSourceReader>(makeRef<core::ByteArraySeekableStream>(bytes_),
                                                             *ctx.serviceManager().memoryService(), kRemakeWindow);
  // The settings are moved away here, so the options have to be read before this.
  remaker_ = makeRef<StreamingCSVParser>(StreamingCSVParser::Remaking{}, std::move(reader), std::move(settings), ctx);
}

InMemoryCSVRecords::~InMemoryCSVRecords() = default;

model::ValueRef InMemoryCSVRecords::heldValueAt(std::uint32_t position) const {
  std::lock_guard guard(lock_);
  // A line whose fields' texts stand in it as they are: the record made from them, no scan.
  ends_.clear();
  units_.clear();
  if (const std::span<const std::uint8_t> line = plainLine(position); !line.empty()) {
    return remaker_->madeRecord(ends_, line, header_, position);
  }
  // A refused line may already have left some field ends behind, as when a quote follows the first
  // separator.
  ends_.clear();
  units_.clear();
  // Each text is followed by one filler unit, and its end is the index of that unit: a,"b c" gives
  // the units a, line feed, b, space, c, line feed and the ends 1 and 5.
  const bool whole = walkLine(position, [&](std::span<const std::uint8_t> text) {
    const std::size_t at = units_.size();
    units_.resize(at + text.size() + 1);
    char16_t* to = units_.data() + at;
    // Widening byte by byte is right only because walkLine refuses bytes from 0x80.
    for (const std::uint8_t b : text) *to++ = b;
    *to = u'\n';
    ends_.push_back(static_cast<std::uint32_t>(at + text.size()));
  });
  // The ends were narrowed to 32 bits while being collected; this size check discards any that
  // could have wrapped.
  if (whole && units_.size() <= UINT32_MAX) return remaker_->madeRecord(ends_, units_, header_, position);
  model::ValueRef record = remaker_->remakeAt(position, header_);
  if (!record) throw core::IndexOutOfBoundsException(nullptr, position, static_cast<std::int64_t>(bytes_->size()));
  return record;
}

void InMemoryCSVRecords::prefetchHeld(std::uint32_t position) const noexcept {
  if (position < bytes_->size()) __builtin_prefetch(bytes_->data() + position);
}

// Callers hold the lock, since this appends to ends_. For a,b with a carriage return and line feed
// it writes 1 and 3 and returns all five bytes.
std::span<const std::uint8_t> InMemoryCSVRecords::plainLine(std::uint32_t position) const {
  const std::vector<std::uint8_t>& bytes = *bytes_;
  if (!plainLines_ || position >= bytes.size()) return {};
  const std::uint8_t* line = bytes.data() + position;
  // A last record without a line feed is left to the full scan.
  const auto* lineFeed = static_cast<const std::uint8_t*>(std::memchr(line, '\n', bytes.size() - position));
  if (!lineFeed) return {};
  const auto n = static_cast<std::size_t>(lineFeed - line);
  const std::size_t textEnd = n > 0 && line[n - 1] == '\r' ? n - 1 : n;
  if (n >= UINT32_MAX) return {};
  bool entries = false;  // a separator or a character above U+0020: no blank line
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(static_cast<char>(quote_));
  const __m128i escape = _mm_set1_epi8(static_cast<char>(escape_));
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i separator = _mm_set1_epi8(static_cast<char>(separator_));
  const __m128i blank = _mm_set1_epi8(0x20);
  for (; i + 16 <= textEnd; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    // Every byte from 0x80 (its sign bit), the quote, the escape and the carriage return.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(b, _mm_cmpeq_epi8(b, quote)),
                                       _mm_or_si128(_mm_cmpeq_epi8(b, escape), _mm_cmpeq_epi8(b, carriageReturn)))) != 0) {
      return {};
    }
    const __m128i isSeparator = _mm_cmpeq_epi8(b, separator);
    // The signed comparison works because bytes from 0x80 were refused just above. The separator
    // is tested apart since it may be below the blank, as a tab is.
    entries = entries || _mm_movemask_epi8(_mm_or_si128(isSeparator, _mm_cmpgt_epi8(b, blank))) != 0;
    // Lowest bit first, so the ends stay in ascending order: separators at 2 and 5 of the block
    // give the mask 100100, then i + 2 and i + 5.
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(isSeparator)); mask != 0; mask &= mask - 1) {
      ends_.push_back(static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(mask))));
    }
  }
#endif
  // Takes the last bytes that don't fill a block of sixteen, or the whole line without SSE2.
  for (; i < textEnd; ++i) {
    const std::uint8_t b = line[i];
    if (b >= 0x80 || b == quote_ || b == escape_ || b == '\r') return {};
    entries = entries || b > 0x20 || b == separator_;
    if (b == separator_) ends_.push_back(static_cast<std::uint32_t>(i));
  }
  if (!entries) return {};
  ends_.push_back(static_cast<std::uint32_t>(textEnd));
  return {line, n + 1};
}

template <class OnField>
bool InMemoryCSVRecords::walkLine(std::uint32_t position, OnField&& onField) const {
  const std::vector<std::uint8_t>& bytes = *bytes_;
  if (!plainLines_ || position >= bytes.size()) return false;
  const std::uint8_t* line = bytes.data() + position;
  const auto* lineFeed = static_cast<const std::uint8_t*>(std::memchr(line, '\n', bytes.size() - position));
  if (!lineFeed) return false;
  const auto n = static_cast<std::size_t>(lineFeed - line);
  const std::size_t textEnd = n > 0 && line[n - 1] == '\r' ? n - 1 : n;
  // Field by field: an unquoted one up to the separator, a quoted one (its quote first) up to the
  // closing quote, which the separator or the line's end follows.
  bool entries = false;  // a separator or a character of a text above U+0020: no blank line
  std::size_t i = 0;
  for (;;) {
    std::size_t from = i;
    std::size_t to;
    if (i < textEnd && line[i] == quote_) {
      from = ++i;
      while (i < textEnd && line[i] != quote_) {
        const std::uint8_t b = line[i++];
        if (b >= 0x80 || b == escape_ || b == '\r') return false;
        entries = entries || b > 0x20;
      }
      // Unclosed, doubled or followed by more of the entry: the scan's own rules.
      if (i == textEnd) return false;
      // The text stops before the closing quote. In "a""b" the next byte is another quote, not a
      // separator, so the line is refused.
      to = i++;
      if (i < textEnd && line[i] != separator_) return false;
    } else {
      for (; i < textEnd && line[i] != separator_; ++i) {
        const std::uint8_t b = line[i];
        if (b >= 0x80 || b == quote_ || b == escape_ || b == '\r') return false;
        entries = entries || b > 0x20;
      }
      to = i;
    }
    onField(std::span<const std::uint8_t>(line + from, to - from));
    // The end is tested before the separator is skipped, so a trailing separator yields one more,
    // empty field: a, gives two.
    if (i == textEnd) break;
    entries = true;  // a separator
    ++i;
  }
  return entries;
}

std::optional<std::span<const std::uint8_t>> InMemoryCSVRecords::plainField(std::uint32_t position,
                                                                            const model::Value& key,
                                                                            std::int64_t* remembered,
                                                                            model::EvaluationContext& ctx) const {
  if (header_.size() == 0) return std::nullopt;
  const std::optional<std::int32_t> p = header_.firstPositionOf(key, remembered, ctx);
  if (!p) return std::nullopt;
  std::span<const std::uint8_t> found;
  std::int32_t field = 0;
  // The walk goes on past the wanted field, because a later one can still disqualify the line.
  const bool whole = walkLine(position, [&](std::span<const std::uint8_t> text) {
    if (field++ == *p) found = text;
  });
  // Shorter and longer lines are refused too: x,y under a header of three counts two. An empty
  // field is still found, as an empty span rather than no answer.
  if (!whole || field != header_.size()) return std::nullopt;
  return found;
}

model::ValueRef InMemoryCSVRecords::heldMemberAt(std::uint32_t position, const model::Value& key,
                                                 model::EvaluationContext& ctx) const {
  const std::optional<std::span<const std::uint8_t>> field = plainField(position, key, nullptr, ctx);
  if (!field) return nullptr;
  const std::u16string units(field->begin(), field->end());
  return CsvFieldValue::plain(units);
}

bool InMemoryCSVRecords::heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                         std::string_view& text, model::EvaluationContext& ctx) const {
  const std::optional<std::span<const std::uint8_t>> field = plainField(position, key, remembered, ctx);
  if (!field) return false;
  // The view points into the kept bytes, so it is valid only as long as they are. On false, text
  // is left untouched.
  text = std::string_view(reinterpret_cast<const char*>(field->data()), field->size());
  return true;
}

}  // namespace corvane::module
