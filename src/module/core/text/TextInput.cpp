#include "module/core/text/TextInput.h"

#include <vector>

#include "core/io/BinaryStreams.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/ResourceManager.h"
#include "module/core/text/TextParsingException.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

namespace {
// The bytes decoded a piece at a time, each piece counted for the time limit (a sequence cut off at
// a piece's end waits in the decoder, so the text is that of one decoding).
std::u16string decodeInPieces(const std::vector<std::uint8_t>& bytes, platform::TextDecoder& decoder,
                              TimeLimitPoll& timeLimit) {
  constexpr std::size_t kPiece = 4 * static_cast<std::size_t>(TimeLimitPoll::kStride);
  const std::uint8_t* in = bytes.data();
  const std::uint8_t* const inEnd = in + bytes.size();
  std::u16string out(bytes.size() + 2, u'\0');
  std::size_t used = 0;
  for (;;) {
    const std::uint8_t* const pieceEnd = inEnd - in > static_cast<std::ptrdiff_t>(kPiece) ? in + kPiece : inEnd;
    const std::uint8_t* const from = in;
    char16_t* begin = out.data() + used;
    char16_t* cursor = begin;
    const platform::CoderResult result = decoder.decode(in, pieceEnd, cursor, out.data() + out.size(), pieceEnd == inEnd);
    used += static_cast<std::size_t>(cursor - begin);
    timeLimit.count(in - from);
    if (result != platform::CoderResult::Underflow) {
      out.resize(out.size() * 2 + 16);
    } else if (pieceEnd == inEnd) {
      break;
    }
  }
  out.resize(used);
  return out;
}

std::u16string decodeStrictly(const std::vector<std::uint8_t>& bytes, const platform::Charset& charset,
                              TimeLimitPoll& timeLimit) {
  auto decoder = charset.newStrictDecoder();
  try {
    return decodeInPieces(bytes, *decoder, timeLimit);
  } catch (const platform::MalformedInputError& e) {
    throw TextParsingException("Input is not valid " + charset.name() + ": " + e.what());
  }
}
}  // namespace

std::u16string readWholeText(SourceProvider& source, bool strict, model::EvaluationContext& ctx) {
  // A read-once source is pulled under the run's limit too: it may be as long as the host streams.
  TimeLimitPoll timeLimit(ctx);
  Ref<core::InputStream> input = source.asInputStream(ctx);
  std::vector<std::uint8_t> bytes;
  try {
    bytes = core::getBytesFromInputStream(*input, *ctx.serviceManager().memoryService(), false, &timeLimit);
  } catch (...) {
    ctx.serviceManager().resourceManager()->closeResourceNow(input);
    throw;
  }
  ctx.serviceManager().resourceManager()->closeResourceNow(input);
  if (strict) return decodeStrictly(bytes, source.charset(), timeLimit);
  return decodeInPieces(bytes, *source.charset().newDecoder(), timeLimit);
}

}  // namespace corvane::module
