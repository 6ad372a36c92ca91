/*
 * Implements two argument-free functions: one returns a random number, the other formats 16
 * kernel-supplied random bytes as an identifier.
 */
#include "runtime/core/functions/RandomFunctionValues.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "model/values/NumberValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

namespace {

// Fills the bytes from the kernel's random source, which blocks only until it is first seeded.
void strongRandomBytes(std::uint8_t* bytes, std::size_t count) {
  // getrandom may deliver fewer bytes than asked, so the pointer and the remaining count move on
  // by what came.
  while (count > 0) {
    const ssize_t got = getrandom(bytes, count, 0);
    if (got < 0) {
      // A signal interrupted the call before any byte was delivered, so the same request is
      // repeated.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("No random bytes: ") + std::strerror(errno));
    }
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
}

}  // namespace

ValueRef RandomFunctionValue::doExecute(EvaluationContext&) const { return model::NumberValue::random(); }

ValueRef UUIDFunctionValue::doExecute(EvaluationContext&) const {
  std::array<std::uint8_t, 16> bytes;
  strongRandomBytes(bytes.data(), bytes.size());
  return model::StringValue::fromUtf8(uuidText(bytes));
}

std::string UUIDFunctionValue::uuidText(std::array<std::uint8_t, 16> bytes) {
  // The high four bits become the version, 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become the variant, binary 10: 0xFF turns into 0xBF.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // 32 digits and these four dashes make up the 36 characters reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace corvane::runtime
