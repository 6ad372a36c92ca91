#pragma once

// The messages between a debugging client and the engine: the eleven commands a client sends and
// the thirteen messages the engine sends back. Every command is answered by one message carrying
// the command's id in `commandId`; the paused-frame event is sent unasked. The set of kinds is
// closed: the wire codec knows these and nothing else.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/ClassIdentity.h"
#include "debugger/CommandInterpreter.h"
#include "debugger/DebuggerValue.h"

namespace corvane::debugger {

enum class MessageKind : std::uint8_t {
  // Commands.
  InitializeSessionCommand = 1,
  EvaluateScriptCommand = 2,
  AddBreakpointCommand = 3,
  AddBreakpointsCommand = 4,
  AddExceptionBreakpointsCommand = 5,
  RemoveBreakpointCommand = 6,
  ClearBreakpointsCommand = 7,
  NextStepDebuggerCommand = 8,
  StepIntoDebuggerCommand = 9,
  StepOutDebuggerCommand = 10,
  ResumeDebuggerCommand = 11,
  // Messages the engine sends.
  ClientInitializedEvent = 101,
  ScriptResultEvent = 102,
  BreakpointAddedEvent = 103,
  BreakpointsAddedEvent = 104,
  ExceptionBreakpointsAddedEvent = 105,
  BreakpointRemovedEvent = 106,
  BreakpointsCleanedEvent = 107,
  NextStepDebuggerEvent = 108,
  StepIntoDebuggerEvent = 109,
  StepOutDebuggerEvent = 110,
  ResumeDebuggerEvent = 111,
  OnFrameEvent = 112,
  UnexpectedServerErrorEvent = 113,
};

// The kind's name ("EvaluateScriptCommand"); empty for a number that names no kind.
std::string_view messageName(MessageKind kind) noexcept;
bool isCommandKind(std::uint8_t kind) noexcept;
bool isEventKind(std::uint8_t kind) noexcept;

// Why an execution paused.
struct ExecutionStopReason {
  static constexpr std::int32_t STEP = 1;
  static constexpr std::int32_t BREAKPOINT = 2;
  static constexpr std::int32_t EXCEPTION = 3;
};

// A message the engine sends. Records over their constructor fields; `commandId` is set after
// construction and takes no part in equality, hash, text form or copy.
class RemoteServerMessage {
 public:
  virtual ~RemoteServerMessage() = default;

  MessageKind kind() const noexcept { return kind_; }
  std::string_view name() const noexcept { return messageName(kind_); }
  const std::optional<std::string>& commandId() const noexcept { return commandId_; }
  void setCommandId(std::optional<std::string> id) { commandId_ = std::move(id); }
  // Every message but the error answer.
  bool isDebuggerEvent() const noexcept { return kind_ != MessageKind::UnexpectedServerErrorEvent; }

  // Without fields: equal to every message of its kind, hashed by its name, shown as "Name()".
  virtual bool equals(const RemoteServerMessage& other) const { return other.kind_ == kind_; }
  virtual std::int32_t hash() const { return textHash(name()); }
  virtual std::string toString() const { return std::string(name()) + "()"; }
  // The same fields, `commandId` absent.
  virtual std::unique_ptr<RemoteServerMessage> copy() const = 0;

 protected:
  explicit RemoteServerMessage(MessageKind kind) noexcept : kind_(kind) {}

 private:
  MessageKind kind_;
  std::optional<std::string> commandId_;
};

using MessagePtr = std::unique_ptr<RemoteServerMessage>;

// ClientInitializedEvent, BreakpointsCleanedEvent and the four stepping answers.
class FieldlessEvent final : public RemoteServerMessage {
 public:
  explicit FieldlessEvent(MessageKind kind) noexcept : RemoteServerMessage(kind) {}
  MessagePtr copy() const override { return std::make_unique<FieldlessEvent>(kind()); }
};

class ScriptResultEvent final : public RemoteServerMessage {
 public:
  ScriptResultEvent(std::string script, DebuggerValueRef result)
      : RemoteServerMessage(MessageKind::ScriptResultEvent), script_(std::move(script)), result_(std::move(result)) {}
  const std::string& script() const noexcept { return script_; }
  const DebuggerValueRef& result() const noexcept { return result_; }
  bool equals(const RemoteServerMessage& other) const override;
  std::int32_t hash() const override;
  std::string toString() const override;
  MessagePtr copy() const override { return std::make_unique<ScriptResultEvent>(script_, result_); }

 private:
  std::string script_;
  DebuggerValueRef result_;
};

// BreakpointAddedEvent or BreakpointRemovedEvent around one breakpoint (absent equals absent).
class BreakpointEvent final : public RemoteServerMessage {
 public:
  BreakpointEvent(MessageKind kind, std::optional<CorvBreakpoint> breakpoint)
      : RemoteServerMessage(kind), breakpoint_(std::move(breakpoint)) {}
  const std::optional<CorvBreakpoint>& breakpoint() const noexcept { return breakpoint_; }
  bool equals(const RemoteServerMessage& other) const override;
  std::int32_t hash() const override;
  std::string toString() const override;
  MessagePtr copy() const override { return std::make_unique<BreakpointEvent>(kind(), breakpoint_); }

 private:
  std::optional<CorvBreakpoint> breakpoint_;
};

// BreakpointsAddedEvent (line breakpoints) or ExceptionBreakpointsAddedEvent; the payload array
// compares by identity.
template <MessageKind K, class Breakpoint>
class BreakpointsEvent final : public RemoteServerMessage {
 public:
  explicit BreakpointsEvent(Seq<Breakpoint> breakpoint) : RemoteServerMessage(K), breakpoint_(std::move(breakpoint)) {}
  const Seq<Breakpoint>& breakpoint() const noexcept { return breakpoint_; }
  bool equals(const RemoteServerMessage& other) const override {
    const auto* that = core::sameClass<BreakpointsEvent>(other);
    return that && that->breakpoint_ == breakpoint_;
  }
  std::int32_t hash() const override { return RecordHash().mix(identityHash(breakpoint_.get())).finish(); }
  std::string toString() const override {
    std::string text = std::string(name()) + "([";
    if (breakpoint_) {
      for (std::size_t i = 0; i < breakpoint_->size(); ++i) text += (i ? ", " : "") + (*breakpoint_)[i].toString();
    }
    return text + "])";
  }
  MessagePtr copy() const override { return std::make_unique<BreakpointsEvent>(breakpoint_); }

 private:
  Seq<Breakpoint> breakpoint_;
};

using BreakpointsAddedEvent = BreakpointsEvent<MessageKind::BreakpointsAddedEvent, CorvBreakpoint>;
using ExceptionBreakpointsAddedEvent = BreakpointsEvent<MessageKind::ExceptionBreakpointsAddedEvent, CorvExceptionBreakpoint>;

// The paused-frame event: the frames (outermost first), the span of the node at which the execution
// paused and the stop reason. The frames array compares by identity.
class OnFrameEvent final : public RemoteServerMessage {
 public:
  OnFrameEvent(Seq<DebuggerFrame> frames, std::optional<DebuggerPosition> startPosition,
               std::optional<DebuggerPosition> endPosition, std::int32_t reason)
      : RemoteServerMessage(MessageKind::OnFrameEvent),
        frames_(std::move(frames)),
        startPosition_(std::move(startPosition)),
        endPosition_(std::move(endPosition)),
        reason_(reason) {}
  const Seq<DebuggerFrame>& frames() const noexcept { return frames_; }
  const std::optional<DebuggerPosition>& startPosition() const noexcept { return startPosition_; }
  const std::optional<DebuggerPosition>& endPosition() const noexcept { return endPosition_; }
  std::int32_t reason() const noexcept { return reason_; }
  bool equals(const RemoteServerMessage& other) const override;
  std::int32_t hash() const override;
  std::string toString() const override;
  MessagePtr copy() const override {
    return std::make_unique<OnFrameEvent>(frames_, startPosition_, endPosition_, reason_);
  }

 private:
  Seq<DebuggerFrame> frames_;
  std::optional<DebuggerPosition> startPosition_;
  std::optional<DebuggerPosition> endPosition_;
  std::int32_t reason_;
};

// The answer to a command whose application failed: the failure's report.
class UnexpectedServerErrorEvent final : public RemoteServerMessage {
 public:
  explicit UnexpectedServerErrorEvent(std::string stacktrace)
      : RemoteServerMessage(MessageKind::UnexpectedServerErrorEvent), stacktrace_(std::move(stacktrace)) {}
  const std::string& stacktrace() const noexcept { return stacktrace_; }
  bool equals(const RemoteServerMessage& other) const override;
  std::int32_t hash() const override { return RecordHash().mix(textHash(stacktrace_)).finish(); }
  std::string toString() const override { return "UnexpectedServerErrorEvent(" + stacktrace_ + ")"; }
  MessagePtr copy() const override { return std::make_unique<UnexpectedServerErrorEvent>(stacktrace_); }

 private:
  std::string stacktrace_;
};

// A random version-4 UUID in its lower-case 36-character form.
std::string newCommandId();

// A command of the client. Its id is fixed on the first read (a lock-free read once fixed); the
// client reads it before sending so that the answer can be matched. Commands compare by identity.
class DebuggerCommand {
 public:
  virtual ~DebuggerCommand() = default;
  DebuggerCommand(const DebuggerCommand&) = delete;
  DebuggerCommand& operator=(const DebuggerCommand&) = delete;

  MessageKind kind() const noexcept { return kind_; }
  std::string_view name() const noexcept { return messageName(kind_); }
  const std::string& id() const;
  // The id when it was fixed, else none (what the wire carries).
  std::optional<std::string> fixedId() const;
  // The id a decoded command arrived with.
  void restoreId(std::string id);

  // Applies the command; the answer's commandId is absent. A failure of the interpreter leaves
  // before any answer is built.
  virtual MessagePtr call(CommandInterpreter& interpreter) const = 0;

 protected:
  explicit DebuggerCommand(MessageKind kind) noexcept : kind_(kind) {}

 private:
  MessageKind kind_;
  mutable std::mutex lock_;
  mutable std::atomic<bool> fixed_{false};
  mutable std::string id_;
};

using CommandPtr = std::unique_ptr<DebuggerCommand>;

class InitializeSessionCommand final : public DebuggerCommand {
 public:
  InitializeSessionCommand(Seq<CorvBreakpoint> initialBreakpoints, Seq<CorvExceptionBreakpoint> initialExceptionBreakpoints)
      : DebuggerCommand(MessageKind::InitializeSessionCommand),
        initialBreakpoints_(std::move(initialBreakpoints)),
        initialExceptionBreakpoints_(std::move(initialExceptionBreakpoints)) {}
  const Seq<CorvBreakpoint>& initialBreakpoints() const noexcept { return initialBreakpoints_; }
  const Seq<CorvExceptionBreakpoint>& initialExceptionBreakpoints() const noexcept { return initialExceptionBreakpoints_; }
  MessagePtr call(CommandInterpreter& interpreter) const override;

 private:
  Seq<CorvBreakpoint> initialBreakpoints_;
  Seq<CorvExceptionBreakpoint> initialExceptionBreakpoints_;
};

class EvaluateScriptCommand final : public DebuggerCommand {
 public:
  explicit EvaluateScriptCommand(std::string script, std::int32_t frameId = -1)
      : DebuggerCommand(MessageKind::EvaluateScriptCommand), script_(std::move(script)), frameId_(frameId) {}
  const std::string& script() const noexcept { return script_; }
  std::int32_t frameId() const noexcept { return frameId_; }
  MessagePtr call(CommandInterpreter& interpreter) const override;

 private:
  std::string script_;
  std::int32_t frameId_;
};

// AddBreakpointCommand or RemoveBreakpointCommand.
class BreakpointCommand final : public DebuggerCommand {
 public:
  BreakpointCommand(MessageKind kind, std::optional<CorvBreakpoint> breakpoint)
      : DebuggerCommand(kind), breakpoint_(std::move(breakpoint)) {}
  const std::optional<CorvBreakpoint>& breakpoint() const noexcept { return breakpoint_; }
  MessagePtr call(CommandInterpreter& interpreter) const override;

 private:
  std::optional<CorvBreakpoint> breakpoint_;
};

class AddBreakpointsCommand final : public DebuggerCommand {
 public:
  explicit AddBreakpointsCommand(Seq<CorvBreakpoint> breakpoint)
      : DebuggerCommand(MessageKind::AddBreakpointsCommand), breakpoint_(std::move(breakpoint)) {}
  const Seq<CorvBreakpoint>& breakpoint() const noexcept { return breakpoint_; }
  MessagePtr call(CommandInterpreter& interpreter) const override;

 private:
  Seq<CorvBreakpoint> breakpoint_;
};

class AddExceptionBreakpointsCommand final : public DebuggerCommand {
 public:
  explicit AddExceptionBreakpointsCommand(Seq<CorvExceptionBreakpoint> breakpoints)
      : DebuggerCommand(MessageKind::AddExceptionBreakpointsCommand), breakpoints_(std::move(breakpoints)) {}
  const Seq<CorvExceptionBreakpoint>& breakpoints() const noexcept { return breakpoints_; }
  MessagePtr call(CommandInterpreter& interpreter) const override;

 private:
  Seq<CorvExceptionBreakpoint> breakpoints_;
};

// ClearBreakpointsCommand and the four stepping commands.
class FieldlessCommand final : public DebuggerCommand {
 public:
  explicit FieldlessCommand(MessageKind kind) noexcept : DebuggerCommand(kind) {}
  MessagePtr call(CommandInterpreter& interpreter) const override;
};

}  // namespace corvane::debugger
