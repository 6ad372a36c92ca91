/*
 * Keeps the parse state that does not depend on the value type: run setup, the depth and stack
 * limits, polling, and the conversion of byte offsets to positions. beginRun must come before
 * rules are entered, since it attaches the input's cursor and computes the stack limit that
 * enterRule tests. A rule past a limit ends the run through a thrown StopRun.
 */
#include "grammar/ParseContext.h"

#include <atomic>
#include <cstdint>
#include <limits>

#include "core/NativeStack.h"

namespace corvane::grammar {

namespace detail {

std::uint32_t nextMemoSlot() {
  // Relaxed order is enough because callers need only distinct numbers; no other data is published
  // with them.
  static std::atomic<std::uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

namespace {

// Stack kept free below the deepest rule for actions, allocations and unwinding.
constexpr std::uintptr_t kStackReserve = 256 * 1024;

// The white space error placeholders step back over, as UTF-8: the controls U+0009..U+000D and
// U+001C..U+001F, and the Unicode space, line and paragraph separators except the no-break
// spaces U+00A0, U+2007 and U+202F. Returns the length of such a character ending at `end`.
std::size_t whiteSpaceBefore(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char last = byte(end - 1);
  if ((last >= 0x09 && last <= 0x0D) || (last >= 0x1C && last <= 0x20)) return 1;
  if (end < 3 || last < 0x80) return 0;
  unsigned char b0 = byte(end - 3), b1 = byte(end - 2);
  // The bytes E3 80 80 give U+3000. The value counts only once the next line has confirmed a
  // three-byte sequence.
  char32_t cp = (char32_t{b0} & 0x0F) << 12 | (char32_t{b1} & 0x3F) << 6 | (last & 0x3F);
  if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (last & 0xC0) != 0x80) return 0;
  bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A && cp != 0x2007) || cp == 0x2028 || cp == 0x2029 ||
               cp == 0x205F || cp == 0x3000;
  return space ? 3 : 0;
}

}  // namespace

ParseContextBase::ParseContextBase(const SourceText& source, const SourcePositions& positions, ParseOptions options)
    : source_(source), positions_(positions), identity_(positions.identity()), options_(options), textStart_(source.text().data()), current_(&textStart_),
      pollAt_(options_.poll ? options_.pollStride : std::numeric_limits<std::uint64_t>::max()) {}

void ParseContextBase::tooDeep(const char* at) const {
  throw detail::StopRun{detail::StopRun::Kind::TooDeep, offsetOf(at), {}};
}

void ParseContextBase::pollNow() {
  // Set before the call because poll may throw.
  pollAt_ = invocations_ + options_.pollStride;
  options_.poll(options_.pollContext);
}

TextPosition ParseContextBase::positionAt(std::size_t byteOffset) const {
  if (byteOffset > text().size()) byteOffset = text().size();
  LineColumn lc = positions_.lineColumn(byteOffset);
  return {byteOffset, positions_.utf16Index(byteOffset), lc.line, lc.column};
}

Span ParseContextBase::errorSpan() const {
  std::size_t end = cursor(), start = end;
  while (std::size_t step = whiteSpaceBefore(text(), start)) start -= step;
  // With two blanks before a cursor at 4, the span is 2 to 4; with none it is empty.
  return span(start, end);
}

void ParseContextBase::beginRun(bool tracing, const char* const* current) {
  resetRun();
  current_ = current;
  tracing_ = tracing;
  depth_ = 0;
  reach_ = 0;
  blanksRun_ = {};
  actionsOff_ = 0;
  tracer_.reset(tracing ? traceFrom_ : 0);
  recoveries_.clear();
  recoveryCount_ = 0;

  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t budget = options_.maxStackBytes;
  // A low of 0 leaves only maxStackBytes as the limit. With 1 MB left, 768 KB may be used; with
  // 256 KB or less the budget is 0.
  if (auto low = reinterpret_cast<std::uintptr_t>(core::threadStack().low); low != 0 && low < here) {
    std::uintptr_t available = here - low;
    budget = std::min(budget, available > kStackReserve ? available - kStackReserve : 0);
  }
  // The min keeps the subtraction from wrapping below address zero.
  stackLimit_ = reinterpret_cast<const char*>(here - std::min(budget, here));
}

}  // namespace corvane::grammar
