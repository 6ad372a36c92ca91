// Fuzz target: the debugger's wire decoder, which reads what a network peer sends. The input is one
// unit payload, decoded as a command and as an engine message. WireFormatException is the only
// documented refusal; what decodes must encode again to the very same payload.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "debugger/WireCodec.h"

namespace {

std::string_view payloadOf(const std::string& unit) {
  return std::string_view(unit).substr(corvane::debugger::kUnitHeaderSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::debugger;
  const std::string_view payload = corvane::fuzz::textOf(data, size);
  corvane::fuzz::guarded([&] {
    try {
      const CommandPtr command = decodeCommand(payload);
      corvane::fuzz::require(payloadOf(encodeUnit(*command)) == payload, "a command does not encode back to its payload");
    } catch (const WireFormatException&) {
    }
    try {
      const MessagePtr message = decodeMessage(payload);
      corvane::fuzz::require(payloadOf(encodeUnit(*message)) == payload, "a message does not encode back to its payload");
    } catch (const WireFormatException&) {
    }
  });
  return 0;
}
