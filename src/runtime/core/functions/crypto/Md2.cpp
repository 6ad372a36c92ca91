/*
 * Computes MD2 incrementally over 16-byte blocks. update cuts the input into blocks and keeps the
 * remainder pending; each block changes the checksum and then the 48-byte state. digest pads the
 * remainder, mixes in the checksum and returns the first 16 state bytes. It changes the state as
 * it goes, so it can be called only once per object.
 */
#include "runtime/core/functions/crypto/Md2.h"

#include <algorithm>

namespace corvane::runtime {

namespace {

// The permutation of the byte values built from the digits of pi.
constexpr std::uint8_t kPiSubstitution[256] = {
    41, 46, 67, 201, 162, 216, 124, 1, 61, 54, 84, 161, 236, 240, 6, 19,
    98, 167, 5, 243, 192, 199, 115, 140, 152, 147, 43, 217, 188, 76, 130, 202,
    30, 155, 87, 60, 253, 212, 224, 22, 103, 66, 111, 24, 138, 23, 229, 18,
    190, 78, 196, 214, 218, 158, 222, 73, 160, 251, 245, 142, 187, 47, 238, 122,
    169, 104, 121, 145, 21, 178, 7, 63, 148, 194, 16, 137, 11, 34, 95, 33,
    128, 127, 93, 154, 90, 144, 50, 39, 53, 62, 204, 231, 191, 247, 151, 3,
    255, 25, 48, 179, 72, 165, 181, 209, 215, 94, 146, 42, 172, 86, 170, 198,
    79, 184, 56, 210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4, 241,
    69, 157, 112, 89, 100, 113, 135, 32, 134, 91, 207, 101, 230, 45, 168, 2,
    27, 96, 37, 173, 174, 176, 185, 246, 28, 70, 97, 105, 52, 64, 126, 15,
    85, 71, 163, 35, 221, 81, 175, 58, 195, 92, 249, 206, 186, 197, 234, 38,
    44, 83, 13, 110, 133, 40, 132, 9, 211, 223, 205, 244, 65, 129, 77, 82,
    106, 220, 55, 200, 108, 193, 171, 250, 36, 225, 123, 8, 12, 189, 177, 74,
    120, 136, 149, 139, 227, 99, 232, 109, 233, 203, 213, 254, 59, 0, 29, 57,
    242, 239, 183, 14, 102, 88, 208, 228, 166, 119, 114, 248, 235, 117, 75, 10,
    49, 68, 80, 180, 143, 237, 31, 26, 219, 153, 141, 51, 159, 17, 131, 20,
};

}  // namespace

// Between calls fewer than 16 bytes are pending. With 10 pending and 20 arriving, 6 complete a
// block and the other 14 become the new pending bytes.
void Md2Digest::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* in = bytes.data();
  std::size_t left = bytes.size();
  if (pendingSize_ > 0) {
    const std::size_t taken = std::min(left, pending_.size() - pendingSize_);
    std::copy_n(in, taken, pending_.data() + pendingSize_);
    pendingSize_ += taken;
    in += taken;
    left -= taken;
    // Still not a full block. Going on would reach the last lines and reset the pending count to
    // 0, losing these bytes.
    if (pendingSize_ < pending_.size()) return;
    block(pending_.data());
    pendingSize_ = 0;
  }
  for (; left >= pending_.size(); in += pending_.size(), left -= pending_.size()) block(in);
  std::copy_n(in, left, pending_.data());
  pendingSize_ = left;
}

std::array<std::uint8_t, Md2Digest::kSize> Md2Digest::digest() {
  // Padding of i bytes of value i up to a whole block, at least one byte.
  const auto padding = static_cast<std::uint8_t>(pending_.size() - pendingSize_);
  // With 13 bytes pending, three bytes of value 3 follow; with none pending, a whole block of
  // sixteen 16s is added.
  std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_), pending_.end(), padding);
  block(pending_.data());
  const std::array<std::uint8_t, 16> checksum = checksum_;
  // Goes to mix and not to block, since the checksum must not be fed into itself.
  mix(checksum.data());
  std::array<std::uint8_t, kSize> out;
  std::copy_n(state_.begin(), kSize, out.begin());
  return out;
}

// A block of the message: into the checksum, then into the state.
void Md2Digest::block(const std::uint8_t* bytes) {
  for (std::size_t j = 0; j < checksum_.size(); ++j) {
    // Each byte depends on the checksum byte before it, and the last one carries over into the
    // next block, so the order of blocks matters.
    checksum_[j] ^= kPiSubstitution[bytes[j] ^ lastChecksumByte_];
    lastChecksumByte_ = checksum_[j];
  }
  mix(bytes);
}

// Loads the block and its XOR with the first 16 state bytes into the other two thirds, then stirs
// all 48 bytes.
void Md2Digest::mix(const std::uint8_t* bytes) {
  for (std::size_t j = 0; j < 16; ++j) {
    state_[16 + j] = bytes[j];
    state_[32 + j] = static_cast<std::uint8_t>(bytes[j] ^ state_[j]);
  }
  std::uint8_t t = 0;
  for (std::uint8_t round = 0; round < 18; ++round) {
    // t takes each newly written byte and selects the substitution for the next, so the bytes must
    // be visited in order. It also carries over between rounds, with the round number added modulo
    // 256.
    for (std::uint8_t& x : state_) t = x ^= kPiSubstitution[t];
    t = static_cast<std::uint8_t>(t + round);
  }
}

}  // namespace corvane::runtime
