#pragma once

// Counts over runs of bytes, eight at a time (sixteen with SSE2): line feeds, and the characters of
// UTF-8 text, apart or as a place carried past them. Used where text places (line, column) follow
// written or scanned bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace corvane::core {

namespace byte_counts_detail {
inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// How many of the eight bytes have their high bit set in a word whose other bits are clear (a sum
// by multiplication: no population-count instruction is assumed).
inline std::int64_t highBitsIn(std::uint64_t marks) noexcept {
  return static_cast<std::int64_t>(((marks >> 7) * kOnes) >> 56);
}
}  // namespace byte_counts_detail

// The line feeds among n bytes.
inline std::int64_t lineFeedsIn(const char* p, std::size_t n) noexcept {
  using namespace byte_counts_detail;
  std::int64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (i + 16 <= n) {
    // Per-byte counts (a match subtracts -1), summed before any can pass 255.
    const std::size_t end = i + std::min<std::size_t>((n - i) / 16, 255) * 16;
    __m128i counts = _mm_setzero_si128();
    for (; i < end; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineFeed));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    const std::uint64_t x = w ^ (kOnes * '\n');  // a line feed becomes a zero byte
    count += highBitsIn(~(((x & kLowBits) + kLowBits) | x | kLowBits));
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// The characters among n bytes of UTF-8: the bytes that are no continuation byte (10xxxxxx).
inline std::int64_t charactersIn(const char* p, std::size_t n) noexcept {
  using namespace byte_counts_detail;
  std::int64_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (!(w & kHighBits)) continue;
    continuations += highBitsIn(w & ~(w << 1) & kHighBits);
  }
  for (; i < n; ++i) continuations += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
  return static_cast<std::int64_t>(n) - continuations;
}

// A place (lines, and characters since the line's start) carried past n bytes of UTF-8: every line
// feed steps line and starts chars again, every other character steps chars. A short run sixteen
// bytes a step with SSE2 (the last bytes of a run of 16 or more in one step over its last sixteen):
// plain ASCII in one pass of vector sums, a run with bytes above 127 in a second pass that tells
// continuation bytes apart; a long one (kLongPlaceRun bytes and more) from its last line feed, the
// line feeds before it counted apart.
inline constexpr std::size_t kLongPlaceRun = 512;
inline void advancePlace(const char* p, std::size_t n, std::int64_t& line, std::int64_t& chars) noexcept {
  if (n >= kLongPlaceRun) {
    if (const void* last = memrchr(p, '\n', n)) {
      const std::size_t after = static_cast<std::size_t>(static_cast<const char*>(last) - p) + 1;
      line += lineFeedsIn(p, after);
      chars = charactersIn(p + after, n - after);
    } else {
      chars += charactersIn(p, n);
    }
    return;
  }
  // (In locals: the bytes may alias the counts.)
  std::int64_t lines = line;
  std::int64_t count = chars;
  std::size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  if (n >= 16) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    // Plain ASCII first (a record's bytes): line feeds summed per lane, the last one found by its
    // block's mask, the high bits gathered; a run with any byte above 127 is walked below.
    {
      __m128i feedLanes = _mm_setzero_si128();
      __m128i highLanes = _mm_setzero_si128();
      unsigned lastFeeds = 0;
      std::size_t lastBlock = 0;
      std::size_t at = 0;
      for (; at + 16 <= n; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i feeds = _mm_cmpeq_epi8(bytes, lineFeed);
        feedLanes = _mm_sub_epi8(feedLanes, feeds);
        highLanes = _mm_or_si128(highLanes, bytes);
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(feeds))) {
          lastFeeds = mask;
          lastBlock = at;
        }
      }
      unsigned high = static_cast<unsigned>(_mm_movemask_epi8(highLanes));
      const __m128i sums = _mm_sad_epu8(feedLanes, _mm_setzero_si128());
      std::int64_t feedCount = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
      if (at < n) {
        // The last bytes: the last sixteen, of which the lanes not counted yet.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        const unsigned keep = (0xFFFFu << (16 - (n - at))) & 0xFFFFu;
        high |= static_cast<unsigned>(_mm_movemask_epi8(bytes)) & keep;
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))) & keep) {
          for (unsigned m = mask; m; m &= m - 1) ++feedCount;
          lastFeeds = mask;
          lastBlock = n - 16;
        }
      }
      if (!high) {
        if (lastFeeds) {
          line += feedCount;
          chars = static_cast<std::int64_t>(n - (lastBlock + static_cast<std::size_t>(31 - __builtin_clz(lastFeeds)) + 1));
        } else {
          chars += static_cast<std::int64_t>(n);
        }
        return;
      }
    }
    const __m128i topTwo = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
    // The set bits of a 16-bit mask (no population-count instruction is assumed).
    const auto bits = [](unsigned x) noexcept {
      x = x - ((x >> 1) & 0x5555u);
      x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
      x = (x + (x >> 4)) & 0x0F0Fu;
      return static_cast<std::int64_t>((x + (x >> 8)) & 0x1Fu);
    };
    // Sixteen bytes, of which the lanes in keep are counted.
    const auto step = [&](__m128i bytes, unsigned keep) noexcept {
      const unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))) & keep;
      const unsigned wide = static_cast<unsigned>(_mm_movemask_epi8(bytes)) & keep;
      if (!(feeds | wide)) {
        count += bits(keep);
        return;
      }
      unsigned starts = keep;  // the lanes of a character: no continuation byte
      if (wide) starts &= ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, topTwo), continuation)));
      if (feeds) {
        const int last = 31 - __builtin_clz(feeds);
        lines += bits(feeds);
        starts &= ~((2u << last) - 1);  // the lanes after the last line feed
        count = 0;
      }
      count += bits(starts);
    };
    for (; i + 16 <= n; i += 16) step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), 0xFFFFu);
    if (i < n) step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), (0xFFFFu << (16 - (n - i))) & 0xFFFFu);
    i = n;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\n') {
      ++lines;
      count = 0;
    } else if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) {
      ++count;
    }
  }
  line = lines;
  chars = count;
}

}  // namespace corvane::core
