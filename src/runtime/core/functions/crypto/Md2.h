#pragma once

// The MD2 message digest (RFC 1319), which libcrypto no longer builds: 16 bytes over any input,
// fed in pieces of any size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane::runtime {

// One running MD2 digest: the checksum and the state of the blocks fed so far, and the bytes of
// the block not yet full. `digest` pads, adds the checksum and ends it; feed it no more after.
class Md2Digest final {
 public:
  static constexpr std::size_t kSize = 16;

  void update(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, kSize> digest();

 private:
  void block(const std::uint8_t* bytes);
  void mix(const std::uint8_t* bytes);

  std::array<std::uint8_t, 48> state_{};
  std::array<std::uint8_t, 16> checksum_{};
  std::array<std::uint8_t, 16> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint8_t lastChecksumByte_ = 0;
};

}  // namespace corvane::runtime
