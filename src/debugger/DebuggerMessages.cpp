/*
 * Gives debugger messages their names, comparison, hash and text, and carries out commands. A
 * command's call checks that its payload is present, drives the CommandInterpreter and returns the
 * event that answers it, usually echoing the payload. Missing payloads surface as exceptions from
 * the required helpers, before the interpreter call that would use them. Command ids are created
 * on first demand and then stay fixed unless restoreId replaces them.
 */
#include "debugger/DebuggerMessages.h"

#include <random>
#include <stdexcept>

#include "core/ClassIdentity.h"
#include "utils/ThreadRandom.h"

namespace corvane::debugger {

namespace {

template <class T>
const std::vector<T>& required(const Seq<T>& items, const char* what) {
  // Only an absent list is refused. An empty one passes, and the command then runs with no items.
  if (!items) throw std::invalid_argument(std::string("The command carries no ") + what);
  return *items;
}

const CorvBreakpoint& required(const std::optional<CorvBreakpoint>& breakpoint) {
  if (!breakpoint) throw std::invalid_argument("The command carries no breakpoint");
  return *breakpoint;
}

std::int32_t optionalHash(const std::optional<DebuggerPosition>& position) { return position ? position->hash() : 0; }

std::string optionalText(const std::optional<DebuggerPosition>& position) {
  return position ? position->toString() : "null";
}

}  // namespace

// The switch has no default, and a value outside the enumeration falls through to an empty name.
// The views refer to string literals, so they stay valid for the whole program.
std::string_view messageName(MessageKind kind) noexcept {
  switch (kind) {
    case MessageKind::InitializeSessionCommand: return "InitializeSessionCommand";
    case MessageKind::EvaluateScriptCommand: return "EvaluateScriptCommand";
    case MessageKind::AddBreakpointCommand: return "AddBreakpointCommand";
    case MessageKind::AddBreakpointsCommand: return "AddBreakpointsCommand";
    case MessageKind::AddExceptionBreakpointsCommand: return "AddExceptionBreakpointsCommand";
    case MessageKind::RemoveBreakpointCommand: return "RemoveBreakpointCommand";
    case MessageKind::ClearBreakpointsCommand: return "ClearBreakpointsCommand";
    case MessageKind::NextStepDebuggerCommand: return "NextStepDebuggerCommand";
    case MessageKind::StepIntoDebuggerCommand: return "StepIntoDebuggerCommand";
    case MessageKind::StepOutDebuggerCommand: return "StepOutDebuggerCommand";
    case MessageKind::ResumeDebuggerCommand: return "ResumeDebuggerCommand";
    case MessageKind::ClientInitializedEvent: return "ClientInitializedEvent";
    case MessageKind::ScriptResultEvent: return "ScriptResultEvent";
    case MessageKind::BreakpointAddedEvent: return "BreakpointAddedEvent";
    case MessageKind::BreakpointsAddedEvent: return "BreakpointsAddedEvent";
    case MessageKind::ExceptionBreakpointsAddedEvent: return "ExceptionBreakpointsAddedEvent";
    case MessageKind::BreakpointRemovedEvent: return "BreakpointRemovedEvent";
    case MessageKind::BreakpointsCleanedEvent: return "BreakpointsCleanedEvent";
    case MessageKind::NextStepDebuggerEvent: return "NextStepDebuggerEvent";
    case MessageKind::StepIntoDebuggerEvent: return "StepIntoDebuggerEvent";
    case MessageKind::StepOutDebuggerEvent: return "StepOutDebuggerEvent";
    case MessageKind::ResumeDebuggerEvent: return "ResumeDebuggerEvent";
    case MessageKind::OnFrameEvent: return "OnFrameEvent";
    case MessageKind::UnexpectedServerErrorEvent: return "UnexpectedServerErrorEvent";
  }
  return {};
}

// Takes the raw byte, so a number can be tested before it is treated as a MessageKind. The ranges
// are exactly as wide as the eleven command and thirteen event names above: 11 and 101 pass, 12
// and 100 do not. A new kind needs its range widened.
bool isCommandKind(std::uint8_t kind) noexcept { return kind >= 1 && kind <= 11; }
bool isEventKind(std::uint8_t kind) noexcept { return kind >= 101 && kind <= 113; }

bool ScriptResultEvent::equals(const RemoteServerMessage& other) const {
  const auto* that = core::sameClass<ScriptResultEvent>(other);
  // Results are compared through sameValue rather than by pointer, and either of them may be null,
  // as hash and toString also allow.
  return that && that->script_ == script_ && sameValue(that->result_, result_);
}

std::int32_t ScriptResultEvent::hash() const {
  return RecordHash().mix(textHash(script_)).mix(result_ ? result_->hash() : 0).finish();
}

std::string ScriptResultEvent::toString() const {
  return "ScriptResultEvent(" + script_ + "," + (result_ ? result_->toString() : "null") + ")";
}

bool BreakpointEvent::equals(const RemoteServerMessage& other) const {
  const auto* that = core::sameClass<BreakpointEvent>(other);
  // One class serves both the added and the removed event, so the kind has to be compared as well.
  return that && that->kind() == kind() && that->breakpoint_ == breakpoint_;
}

// The kind is left out: the added and removed events of one breakpoint share a hash though they
// are unequal, which a hash permits.
std::int32_t BreakpointEvent::hash() const { return RecordHash().mix(breakpoint_ ? breakpoint_->hash() : 0).finish(); }

std::string BreakpointEvent::toString() const {
  return std::string(name()) + "(" + (breakpoint_ ? breakpoint_->toString() : "null") + ")";
}

bool OnFrameEvent::equals(const RemoteServerMessage& other) const {
  const auto* that = core::sameClass<OnFrameEvent>(other);
  return that && that->frames_ == frames_ && that->startPosition_ == startPosition_ &&
         that->endPosition_ == endPosition_ && that->reason_ == reason_;
}

// The frames enter by the identity of their list, not by content, so two events with separately
// built lists will normally hash apart even if the frames look alike.
std::int32_t OnFrameEvent::hash() const {
  return RecordHash()
      .mix(identityHash(frames_.get()))
      .mix(optionalHash(startPosition_))
      .mix(optionalHash(endPosition_))
      .mix(reason_)
      .finish();
}

std::string OnFrameEvent::toString() const {
  std::string text = "OnFrameEvent([";
  // A missing list prints like an empty one. Without frames and positions and with reason 1, the
  // text is OnFrameEvent([],null,null,1).
  if (frames_) {
    for (std::size_t i = 0; i < frames_->size(); ++i) text += (i ? ", " : "") + (*frames_)[i].toString();
  }
  return text + "]," + optionalText(startPosition_) + "," + optionalText(endPosition_) + "," + std::to_string(reason_) +
         ")";
}

bool UnexpectedServerErrorEvent::equals(const RemoteServerMessage& other) const {
  const auto* that = core::sameClass<UnexpectedServerErrorEvent>(other);
  return that && that->stacktrace_ == stacktrace_;
}

// Builds a random UUID in its usual text form from two 64-bit draws of the thread's generator.
std::string newCommandId() {
  std::mt19937_64& generator = utils::threadRandom();
  const std::uint64_t high = generator();
  const std::uint64_t low = generator();
  unsigned char bytes[16];
  for (int i = 0; i < 8; ++i) {
    // Most significant byte first: i = 0 shifts by 56 and takes the top byte, i = 7 shifts by 0
    // and takes the lowest.
    bytes[i] = static_cast<unsigned char>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<unsigned char>(low >> (56 - 8 * i));
  }
  // Only the upper four bits are replaced, so 0xab becomes 0x4b and the third group of digits
  // starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  // The two top bits become 10, so 0xff turns into 0xbf and the fourth group starts with 8, 9, a
  // or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // the RFC 4122 variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Sixteen bytes give 32 digits, and four dashes make 36.
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 split the digits into groups of 8, 4, 4, 4 and 12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

// Creates the id on first use, with double-checked locking. The acquire load pairs with the
// release store below, so a thread that sees true also sees the finished string and needs no lock.
const std::string& DebuggerCommand::id() const {
  if (fixed_.load(std::memory_order_acquire)) return id_;
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have created the id while this one waited for the lock. Without the second
  // test it would be replaced after having been handed out. The lock already orders this load, so
  // relaxed is enough.
  if (!fixed_.load(std::memory_order_relaxed)) {
    id_ = newCommandId();
    fixed_.store(true, std::memory_order_release);
  }
  return id_;
}

// Reports the id without creating one, so asking does not fix it.
std::optional<std::string> DebuggerCommand::fixedId() const {
  if (fixed_.load(std::memory_order_acquire)) return id_;
  return std::nullopt;
}

// Replaces even an id that is already fixed. Readers on the fast path take no lock, so this
// belongs before the command is shared between threads.
void DebuggerCommand::restoreId(std::string id) {
  std::lock_guard<std::mutex> guard(lock_);
  id_ = std::move(id);
  fixed_.store(true, std::memory_order_release);
}

MessagePtr InitializeSessionCommand::call(CommandInterpreter& interpreter) const {
  // The order matters: breakpoints and exception breakpoints are in place before initSession is
  // called. If either list is absent, the exception leaves before that call.
  for (const CorvBreakpoint& breakpoint : required(initialBreakpoints_, "initial breakpoints"))
    interpreter.addBreakpoint(breakpoint);
  interpreter.addExceptionBreakpoint(required(initialExceptionBreakpoints_, "initial exception breakpoints"));
  interpreter.initSession();
  return std::make_unique<FieldlessEvent>(MessageKind::ClientInitializedEvent);
}

MessagePtr EvaluateScriptCommand::call(CommandInterpreter& interpreter) const {
  DebuggerValueRef result = interpreter.evaluateScript(script_, frameId_);
  // The script goes back with its result, so the event itself tells which expression it answers.
  return std::make_unique<ScriptResultEvent>(script_, std::move(result));
}

MessagePtr BreakpointCommand::call(CommandInterpreter& interpreter) const {
  if (kind() == MessageKind::AddBreakpointCommand) {
    interpreter.addBreakpoint(required(breakpoint_));
    return std::make_unique<BreakpointEvent>(MessageKind::BreakpointAddedEvent, breakpoint_);
  }
  // Every kind other than the add command is handled as a removal.
  interpreter.removeBreakpoint(required(breakpoint_));
  return std::make_unique<BreakpointEvent>(MessageKind::BreakpointRemovedEvent, breakpoint_);
}

MessagePtr AddBreakpointsCommand::call(CommandInterpreter& interpreter) const {
  interpreter.addBreakpoints(required(breakpoint_, "breakpoints"));
  return std::make_unique<BreakpointsAddedEvent>(breakpoint_);
}

MessagePtr AddExceptionBreakpointsCommand::call(CommandInterpreter& interpreter) const {
  interpreter.addExceptionBreakpoint(required(breakpoints_, "exception breakpoints"));
  return std::make_unique<ExceptionBreakpointsAddedEvent>(breakpoints_);
}

MessagePtr FieldlessCommand::call(CommandInterpreter& interpreter) const {
  switch (kind()) {
    case MessageKind::ClearBreakpointsCommand:
      interpreter.clearBreakpoints();
      return std::make_unique<FieldlessEvent>(MessageKind::BreakpointsCleanedEvent);
    case MessageKind::NextStepDebuggerCommand:
      interpreter.nextStep();
      return std::make_unique<FieldlessEvent>(MessageKind::NextStepDebuggerEvent);
    case MessageKind::StepIntoDebuggerCommand:
      interpreter.stepInto();
      return std::make_unique<FieldlessEvent>(MessageKind::StepIntoDebuggerEvent);
    case MessageKind::StepOutDebuggerCommand:
      interpreter.stepOut();
      return std::make_unique<FieldlessEvent>(MessageKind::StepOutDebuggerEvent);
    case MessageKind::ResumeDebuggerCommand:
      interpreter.resume();
      return std::make_unique<FieldlessEvent>(MessageKind::ResumeDebuggerEvent);
    // Commands that carry fields have classes of their own, so arriving here means the object was
    // built with the wrong kind.
    default:
      throw std::logic_error("Not a command without fields: " + std::string(name()));
  }
}

}  // namespace corvane::debugger
