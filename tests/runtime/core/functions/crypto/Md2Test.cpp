/*
 * Checks the MD2 digest against known message and digest pairs, feeding each message once as a
 * whole and once more for each of a series of piece sizes, since the result must not depend on how
 * the input is split.
 */
#include "runtime/core/functions/crypto/Md2.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace corvane::runtime {
namespace {

// Writes the high four bits of each byte before the low four, so 0x83 becomes "83".
std::string hexOf(const std::array<std::uint8_t, Md2Digest::kSize>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

// The span only refers to the text's bytes, so the text must outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The test suite of RFC 1319 (the last message is whole blocks), digested whole and fed in pieces
// of every size up to two blocks.
TEST(Md2DigestTest, DigestsTheReferenceMessagesWholeAndInPieces) {
  struct Case {
    std::string_view message;
    std::string_view digest;
  };
  const Case cases[] = {
      {"", "8350e5a3e24c153df2275c9f80692773"},
      {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
      {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
      {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
      {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "d5976f79d83d3a0dc9806c3c66f3efd8"},
  };
  for (const Case& c : cases) {
    Md2Digest whole;
    whole.update(bytesOf(c.message));
    EXPECT_EQ(hexOf(whole.digest()), c.digest) << c.message;
    for (std::size_t piece = 1; piece <= 2 * 16 + 1; ++piece) {
      Md2Digest fed;
      // The last piece may be shorter: 80 bytes in pieces of 33 are fed as 33, 33 and 14. For the
      // empty message the loop never runs, so a digest without any update is checked too.
      for (std::size_t at = 0; at < c.message.size(); at += piece) fed.update(bytesOf(c.message.substr(at, piece)));
      EXPECT_EQ(hexOf(fed.digest()), c.digest) << c.message << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace corvane::runtime
