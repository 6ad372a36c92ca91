/*
 * Checks the debugger's wire format from both ends: what is encoded must decode to the same thing,
 * and malformed payloads must be refused with WireFormatException. The round trips build commands
 * and messages, encode each to a unit, strip the header, decode the payload and encode the outcome
 * again for comparison. Decoding takes the payload alone, so the unit's header is checked and
 * removed first. The refusal test starts from a valid command and damages it, or uses handmade
 * bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "debugger/WireCodec.h"

namespace corvane::debugger {
namespace {

// Checks that the length in the header counts the payload without the header itself, then returns
// the rest. The result is a view into the unit, so the unit must outlive its use. The unit must
// hold at least a full header, since that many bytes are copied unconditionally.
std::string_view payloadOf(const std::string& unit) {
  char header[kUnitHeaderSize];
  std::copy_n(unit.data(), kUnitHeaderSize, header);
  EXPECT_EQ(unitLength(header), unit.size() - kUnitHeaderSize);
  return std::string_view(unit).substr(kUnitHeaderSize);
}

// Only the line varies, so giving each value its own number makes a location attached to the wrong
// value show up in the encoded bytes.
DebuggerLocation place(std::int32_t line) {
  return DebuggerLocation{DebuggerPosition{10, line, 2, "main"}, DebuggerPosition{14, line, 6, "main"}};
}

// Every kind of value once, nested.
DebuggerValueRef valueTree() {
  // The values are numbered from the inside out, from 1 for the attribute's value to 7 for the
  // object that is returned.
  auto attribute = std::make_shared<const AttributeDebuggerValue>(
      "id", std::make_shared<const SimpleDebuggerValue>("7", "Number", place(1)), place(2));
  auto key = std::make_shared<const KeyDebuggerValue>(
      "{urn:x}n", seqOf<std::shared_ptr<const AttributeDebuggerValue>>({attribute}), place(3));
  auto function = std::make_shared<const DebuggerFunction>(seqOf<std::string>({"x:Number"}), "Function", place(4));
  // The null element checks that a missing value inside an array keeps its place; it is printed as
  // null.
  auto array = std::make_shared<const ArrayDebuggerValue>(seqOf<DebuggerValueRef>({function, nullptr}), "Array", place(5));
  auto field = std::make_shared<const FieldDebuggerValue>(key, array, place(6));
  return std::make_shared<const ObjectDebuggerValue>(seqOf<std::shared_ptr<const FieldDebuggerValue>>({field}), "Object",
                                                     place(7));
}

TEST(WireCodecTest, EveryCommandKindRoundTripsWithItsId) {
  auto breakpoints = seqOf<CorvBreakpoint>({CorvBreakpoint{3, "main", 5, "x > 1"}, CorvBreakpoint{4, "lib"}});
  // The second entry names no exception kind, which has to survive as absent rather than turn into
  // an empty text.
  auto exceptions = seqOf<CorvExceptionBreakpoint>({{"InvalidScriptException"}, {std::nullopt}});
  std::vector<CommandPtr> commands;
  commands.push_back(std::make_unique<InitializeSessionCommand>(breakpoints, exceptions));
  // Null arrays are a case of their own, distinct from empty ones; the last check of this test
  // relies on this entry being at index 1.
  commands.push_back(std::make_unique<InitializeSessionCommand>(nullptr, nullptr));
  commands.push_back(std::make_unique<EvaluateScriptCommand>("x + 1", 0));
  commands.push_back(std::make_unique<BreakpointCommand>(MessageKind::AddBreakpointCommand, CorvBreakpoint{3, "main"}));
  commands.push_back(std::make_unique<BreakpointCommand>(MessageKind::RemoveBreakpointCommand, std::nullopt));
  commands.push_back(std::make_unique<AddBreakpointsCommand>(breakpoints));
  commands.push_back(std::make_unique<AddExceptionBreakpointsCommand>(exceptions));
  for (MessageKind kind : {MessageKind::ClearBreakpointsCommand, MessageKind::NextStepDebuggerCommand,
                           MessageKind::StepIntoDebuggerCommand, MessageKind::StepOutDebuggerCommand,
                           MessageKind::ResumeDebuggerCommand})
    commands.push_back(std::make_unique<FieldlessCommand>(kind));
  bool withId = false;
  for (const CommandPtr& command : commands) {
    // The flag flips before it is tested, so the commands at index 0, 2, 4 and so on have id()
    // called before encoding and those between do not. Comparing fixedId() then covers both cases.
    if ((withId = !withId)) (void)command->id();
    const std::string unit = encodeUnit(*command);
    CommandPtr back = decodeCommand(payloadOf(unit));
    EXPECT_EQ(back->kind(), command->kind());
    EXPECT_EQ(back->fixedId(), command->fixedId());
    // Comparing bytes stands in for comparing fields one by one. It sees only what the encoder
    // writes, so the checks after the loop also look at some decoded fields directly.
    EXPECT_EQ(encodeUnit(*back), unit) << command->name();  // every field came back
  }
  // The encoded unit is a temporary that lives until the end of this statement, long enough for
  // the view to be decoded.
  const CommandPtr back = decodeCommand(payloadOf(encodeUnit(*commands[0])));
  const auto& init = static_cast<const InitializeSessionCommand&>(*back);
  ASSERT_EQ(init.initialBreakpoints()->size(), 2u);
  EXPECT_EQ((*init.initialBreakpoints())[0].condition, "x > 1");
  EXPECT_EQ((*init.initialExceptionBreakpoints())[0].exceptionKind, "InvalidScriptException");
  const CommandPtr withoutArrays = decodeCommand(payloadOf(encodeUnit(*commands[1])));
  EXPECT_FALSE(static_cast<const InitializeSessionCommand&>(*withoutArrays).initialBreakpoints());
}

TEST(WireCodecTest, EveryMessageKindRoundTripsWithItsCommandId) {
  // One frame has a variable and a name, the other has an empty variable list and no name, so
  // present and absent parts are both encoded.
  auto frames = seqOf<DebuggerFrame>({DebuggerFrame{0, seqOf<FrameVariable>({{"x", valueTree()}}), place(1).start,
                                                    place(1).end, "init"},
                                      DebuggerFrame{1, seqOf<FrameVariable>({}), place(2).start, place(2).end,
                                                    std::nullopt}});
  std::vector<MessagePtr> messages;
  for (MessageKind kind : {MessageKind::ClientInitializedEvent, MessageKind::BreakpointsCleanedEvent,
                           MessageKind::NextStepDebuggerEvent, MessageKind::StepIntoDebuggerEvent,
                           MessageKind::StepOutDebuggerEvent, MessageKind::ResumeDebuggerEvent})
    messages.push_back(std::make_unique<FieldlessEvent>(kind));
  // This is index 6, after the six events without fields; the checks after the loop pick it by
  // that number.
  messages.push_back(std::make_unique<ScriptResultEvent>("x", valueTree()));
  messages.push_back(std::make_unique<BreakpointEvent>(MessageKind::BreakpointAddedEvent, CorvBreakpoint{3, "main"}));
  messages.push_back(std::make_unique<BreakpointEvent>(MessageKind::BreakpointRemovedEvent, std::nullopt));
  messages.push_back(std::make_unique<BreakpointsAddedEvent>(seqOf<CorvBreakpoint>({CorvBreakpoint{1, "m", 2}})));
  messages.push_back(std::make_unique<ExceptionBreakpointsAddedEvent>(seqOf<CorvExceptionBreakpoint>({{"X"}})));
  messages.push_back(std::make_unique<OnFrameEvent>(frames, place(3).start, place(3).end, ExecutionStopReason::BREAKPOINT));
  // Frames and both positions are absent here, against the complete event before it.
  messages.push_back(std::make_unique<OnFrameEvent>(nullptr, std::nullopt, std::nullopt, 1));
  messages.push_back(std::make_unique<UnexpectedServerErrorEvent>("boom\n  at here"));
  bool withId = false;
  for (const MessagePtr& message : messages) {
    // As with the commands, every second message gets an id, starting with the first; the others
    // must come back without one.
    if ((withId = !withId)) message->setCommandId(newCommandId());
    const std::string unit = encodeUnit(*message);
    MessagePtr back = decodeMessage(payloadOf(unit));
    EXPECT_EQ(back->kind(), message->kind());
    EXPECT_EQ(back->commandId(), message->commandId());
    EXPECT_EQ(back->toString(), message->toString());
    // The text leaves out the locations of values, so the bytes are compared as well.
    EXPECT_EQ(encodeUnit(*back), unit) << message->name();
  }
  // The whole tree is checked once against a literal text, because two equal texts in the loop
  // could both be wrong. The location belongs to the outermost object, hence 7.
  const MessagePtr decoded = decodeMessage(payloadOf(encodeUnit(*messages[6])));
  const auto& result = static_cast<const ScriptResultEvent&>(*decoded);
  EXPECT_EQ(result.result()->toString(), "{'{urn:x}n @('id' : 7)': [ function(x:Number), null ]}");
  EXPECT_EQ(result.result()->location(), place(7));
}

TEST(WireCodecTest, RefusesWhatIsNotOneOfItsMessages) {
  const std::string good = encodeUnit(EvaluateScriptCommand("x + 1"));
  // The valid payload without its header; the cases below copy from it, so they own their bytes.
  const std::string_view payload = std::string_view(good).substr(kUnitHeaderSize);
  // The length is given explicitly because the bytes include zeros, at which a plain C string
  // would end. The same holds for the cases below.
  std::string deepValue = std::string("\x66\x00\x00\x00\x00\x01x", 7);
  for (int i = 0; i < 300; ++i) deepValue += std::string("\x03\x01\x00\x00\x00\x01", 6);  // arrays of one array
  const struct {
    std::string payload;
    bool asCommand;
  } cases[] = {
      {"", true},                                             // nothing
      {std::string("\x0c\x00", 2), true},                     // a kind past the commands
      {std::string("\xff\x00", 2), true},                     // no kind at all
      {std::string(payload.substr(0, payload.size() - 1)), true},  // truncated
      {std::string(payload) + "x", true},                     // bytes left over
      {std::string("\x02\x00\x7f\xff\xff\xff", 6), true},     // a text longer than the unit
      {std::string("\x04\x00\x01\x7f\xff\xff\xff", 7), true},  // a count beyond the bytes
      {std::string("\x02\x02", 2), true},                     // a bad presence flag
      {std::string(payload), false},                          // a command where a message is read
      {std::string("\x70\x00", 2), false},                    // a kind past the messages
      {deepValue, false},                                     // nested too deeply
  };
  // The same valid bytes that decode as a command must fail when read as a message, so the flag
  // decides which decoder is tried.
  for (const auto& c : cases) {
    if (c.asCommand) {
      // Another exception type fails the check too, so a standard library error escaping from the
      // decoder would be noticed.
      EXPECT_THROW((void)decodeCommand(c.payload), WireFormatException);
    } else {
      EXPECT_THROW((void)decodeMessage(c.payload), WireFormatException);
    }
  }
}

}  // namespace
}  // namespace corvane::debugger
