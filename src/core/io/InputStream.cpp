#include "core/io/InputStream.h"

#include <algorithm>

namespace corvane::core {

std::int64_t InputStream::read(std::span<std::uint8_t> into) {
  if (into.empty()) return 0;
  int first = read();
  if (first < 0) return -1;
  into[0] = static_cast<std::uint8_t>(first);
  std::size_t count = 1;
  while (count < into.size()) {
    const int next = read();
    if (next < 0) break;
    into[count++] = static_cast<std::uint8_t>(next);
  }
  return static_cast<std::int64_t>(count);
}

std::int64_t InputStream::skip(std::int64_t count) {
  std::uint8_t scratch[2048];
  std::int64_t skipped = 0;
  while (skipped < count) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count - skipped, sizeof scratch));
    const std::int64_t n = read(std::span<std::uint8_t>(scratch, chunk));
    if (n <= 0) break;
    skipped += n;
  }
  return skipped;
}

void OutputStream::write(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) write(static_cast<int>(b));
}

}  // namespace corvane::core
