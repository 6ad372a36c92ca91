#pragma once

// The debugger's wire form: one unit per message, a 4-byte big-endian payload length, then the
// payload: the message kind's number (one byte) and its fields in declaration order. Integers
// are 4 bytes big-endian, texts a length and UTF-8 bytes, optional fields and sequences a presence
// byte first, debugger values a kind byte first. A decoder builds only the kinds it knows and
// refuses the rest before building anything; every count is checked against the bytes left.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "debugger/DebuggerMessages.h"

namespace corvane::debugger {

// The most a command unit may hold (the server refuses longer ones).
inline constexpr std::size_t kMaxCommandUnitSize = 1u << 20;
// The most an engine message unit may hold for a client.
inline constexpr std::size_t kMaxEventUnitSize = 64u << 20;
inline constexpr std::size_t kUnitHeaderSize = 4;

class WireFormatException final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole unit: length prefix and payload.
std::string encodeUnit(const DebuggerCommand& command);
std::string encodeUnit(const RemoteServerMessage& message);

// The payload length a unit header announces.
std::uint32_t unitLength(const char (&header)[kUnitHeaderSize]) noexcept;

// A payload (without its length prefix) back into its message. Fails with WireFormatException
// for an unknown or wrong-sided kind, a truncated or overlong payload, or a value tree nested
// deeper than the codec takes.
CommandPtr decodeCommand(std::string_view payload);
MessagePtr decodeMessage(std::string_view payload);

}  // namespace corvane::debugger
