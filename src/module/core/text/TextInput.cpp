#include "module/core/text/TextInput.h"

#include <vector>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/BinaryValue.h"
#include "module/ResourceManager.h"
#include "module/core/text/TextParsingException.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

namespace {
std::u16string decodeStrictly(const std::vector<std::uint8_t>& bytes, const platform::Charset& charset) {
  auto decoder = charset.newStrictDecoder();
  const std::uint8_t* in = bytes.data();
  const std::uint8_t* inEnd = in + bytes.size();
  std::u16string out(bytes.size() + 2, u'\0');
  std::size_t used = 0;
  try {
    for (;;) {
      char16_t* begin = out.data() + used;
      char16_t* cursor = begin;
      const platform::CoderResult result = decoder->decode(in, inEnd, cursor, out.data() + out.size(), true);
      used += static_cast<std::size_t>(cursor - begin);
      if (result == platform::CoderResult::Underflow) break;
      out.resize(out.size() * 2 + 16);
    }
  } catch (const platform::MalformedInputError& e) {
    throw TextParsingException("Input is not valid " + charset.name() + ": " + e.what());
  }
  out.resize(used);
  return out;
}
}  // namespace

std::u16string readWholeText(SourceProvider& source, bool strict, model::EvaluationContext& ctx) {
  Ref<core::InputStream> input = source.asInputStream(ctx);
  std::vector<std::uint8_t> bytes;
  try {
    bytes = model::BinaryValues::getBytesFromInputStream(*input, *ctx.serviceManager().memoryService(), false);
  } catch (...) {
    ctx.serviceManager().resourceManager()->closeResourceNow(input);
    throw;
  }
  ctx.serviceManager().resourceManager()->closeResourceNow(input);
  TimeLimitPoll(ctx).poll();
  return strict ? decodeStrictly(bytes, source.charset()) : source.charset().decode(bytes);
}

}  // namespace corvane::module
