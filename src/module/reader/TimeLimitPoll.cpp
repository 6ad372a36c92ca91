/*
 * Checks a run's CPU limit at intervals while text is converted, and holds back the failure while
 * a value scope is open. poll() starts a new stride and asks the service, which may throw; inside
 * a scope, a poll that follows the calling run only records the result in the thread's heldValues.
 * The next outermost ValueScope::enter() acts on that record. utf16Counted() and decodeCounted()
 * work in pieces and report the bytes of each one, so that a long text cannot run on uncounted.
 */
#include "module/reader/TimeLimitPoll.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "platform/charset/Charset.h"

namespace corvane::module {

namespace {
// The calling thread's open value scopes, and whether a poll in one found the limit spent.
struct HeldValues {
  std::int32_t depth = 0;
  bool spent = false;
};
// Shared by all polls of a thread, so scopes opened through different polls nest in one depth.
constinit thread_local HeldValues heldValues;
}  // namespace

TimeLimitPoll::TimeLimitPoll(model::EvaluationContext& ctx) : TimeLimitPoll(ctx.serviceManager().cpuLimitService()) {}

// A missing service and the no-op one both leave service_ null, the state that poll() treats as
// unlimited.
TimeLimitPoll::TimeLimitPoll(Ref<model::CpuLimitService> service) {
  if (!service || service.get() == model::NoOpCpuLimitService::instance().get()) return;
  followsCallingRun_ = service->followsCallingRun();
  service_ = std::move(service);
  left_ = kStride;
}

// Staying with the same service keeps left_ as it is, so repeated calls do not start the stride
// afresh.
void TimeLimitPoll::follow(model::EvaluationContext& ctx) {
  const Ref<model::CpuLimitService>& service = ctx.serviceManager().cpuLimitService();
  const bool none = !service || service.get() == model::NoOpCpuLimitService::instance().get();
  if (none ? !service_ : service.get() == service_.get()) return;
  *this = none ? TimeLimitPoll() : TimeLimitPoll(service);
}

void TimeLimitPoll::poll() {
  if (!service_) {
    left_ = std::numeric_limits<std::int64_t>::max();
    return;
  }
  // Set before the check, so that a full stride lies ahead even when the check throws.
  left_ = kStride;
  if (followsCallingRun_ && heldValues.depth > 0) [[unlikely]] {
    note();
    return;
  }
  service_->check(nullptr);
}

// Once the limit is found spent the service is not asked again. Exceptions of other kinds pass
// through.
void TimeLimitPoll::note() {
  if (heldValues.spent) return;
  try {
    service_->check(nullptr);
  } catch (const core::InternalExecutionException&) {
    heldValues.spent = true;
  }
}

void TimeLimitPoll::ValueScope::enter(const TimeLimitPoll& limit) {
  HeldValues& held = heldValues;
  if (held.depth == 0 && held.spent) [[unlikely]] {
    // Cleared first, because the check may throw and the flag belongs to the thread: left set, it
    // would carry over to later scopes. A throw also comes before depth is raised, so that entry
    // must not be paired with leave().
    held.spent = false;
    limit.service_->check(nullptr);
  }
  ++held.depth;
}

void TimeLimitPoll::ValueScope::leave() noexcept { --heldValues.depth; }

namespace {
// Gathers all bytes before testing the high bits once, which leaves no branch on the data in the
// loop. Empty text counts as ASCII.
bool asciiOnly(std::string_view text) noexcept {
  std::size_t i = 0;
  std::uint64_t bits = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    bits |= word;
  }
  for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
  return !(bits & 0x8080808080808080ull);
}

// ASCII bytes widened into as many units.
void widen(std::string_view ascii, char16_t* to) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= ascii.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ascii.data() + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
  }
#endif
  for (; i < ascii.size(); ++i) to[i] = static_cast<unsigned char>(ascii[i]);
}

constexpr std::size_t kPiece = 4 * static_cast<std::size_t>(TimeLimitPoll::kStride);

bool continuation(char byte) noexcept { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
}  // namespace

std::u16string utf16Counted(std::string_view utf8, TimeLimitPoll& limit) {
  std::u16string units;
  // Enough for well-formed text, as no sequence gives more units than it has bytes: four bytes
  // become two units.
  units.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t piece = std::min(utf8.size() - at, kPiece);
    // Back to the lead byte of a sequence the cut would split; past three continuation bytes no
    // sequence reaches the cut (malformed input: each of them is a U+FFFD of its own).
    for (std::size_t back = 1; back <= 3 && at + piece < utf8.size() && continuation(utf8[at + piece]); ++back) {
      // If the cut falls before the last byte of E2 82 AC, one step back finds 82 and two find E2,
      // so the piece ends two bytes earlier and the whole sequence opens the next one.
      if (!continuation(utf8[at + piece - back])) {
        piece -= back;
        break;
      }
    }
    const std::string_view part = utf8.substr(at, piece);
    if (asciiOnly(part)) {
      const std::size_t from = units.size();
      units.resize(from + piece);
      widen(part, units.data() + from);
    } else {
      core::appendUtf16(units, part);
    }
    limit.count(static_cast<std::int64_t>(piece));
    at += piece;
  }
  return units;
}

std::u16string decodeCounted(const platform::Charset& charset, std::span<const std::uint8_t> bytes,
                             TimeLimitPoll& limit) {
  if (charset.isUtf8()) {
    return utf16Counted(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limit);
  }
  const std::unique_ptr<platform::TextDecoder> decoder = charset.newDecoder();
  std::u16string out;
  std::size_t used = 0;
  // Only a first guess; an overflow below enlarges it, for 10 bytes from 12 units to 40.
  out.resize(bytes.size() + 2);
  const std::uint8_t* in = bytes.data();
  const std::uint8_t* const end = in + bytes.size();
  // A sequence the piece's end cuts off may stay in the input: it starts the next piece.
  do {
    const std::uint8_t* const pieceEnd = in + std::min<std::size_t>(static_cast<std::size_t>(end - in), kPiece);
    const std::uint8_t* const from = in;
    for (;;) {
      // Computed anew from `used` in each round, because a resize may move the storage.
      char16_t* const begin = out.data() + used;
      char16_t* cursor = begin;
      const platform::CoderResult result = decoder->decode(in, pieceEnd, cursor, out.data() + out.size(), pieceEnd == end);
      used += static_cast<std::size_t>(cursor - begin);
      if (result == platform::CoderResult::Underflow) break;
      out.resize(out.size() * 2 + 16);
    }
    // Counts the bytes the decoder consumed, so a sequence left for the next piece is not counted
    // twice.
    limit.count(in - from);
  } while (in < end);
  out.resize(used);
  return out;
}

}  // namespace corvane::module
