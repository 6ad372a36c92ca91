#include "debugger/WireCodec.h"

#include <utility>
#include <vector>

namespace corvane::debugger {

namespace {

// Deeper value trees than this are refused (the factory's own trees stay far below it).
constexpr int kMaxValueNesting = 256;

class Encoder final {
 public:
  std::string take() && { return std::move(out_); }

  void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void int32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(bits >> shift));
  }
  void text(std::string_view text) {
    int32(static_cast<std::int32_t>(text.size()));
    out_.append(text);
  }
  void optionalText(const std::optional<std::string>& value) {
    byte(value ? 1 : 0);
    if (value) text(*value);
  }
  void position(const DebuggerPosition& p) {
    int32(p.index);
    int32(p.line);
    int32(p.column);
    text(p.resourceName);
  }
  void optionalPosition(const std::optional<DebuggerPosition>& p) {
    byte(p ? 1 : 0);
    if (p) position(*p);
  }
  void location(const DebuggerLocation& l) {
    position(l.start);
    position(l.end);
  }
  void breakpoint(const CorvBreakpoint& b) {
    int32(b.lineNumber);
    text(b.nameIdentifier);
    int32(b.column);
    optionalText(b.condition);
  }
  void optionalBreakpoint(const std::optional<CorvBreakpoint>& b) {
    byte(b ? 1 : 0);
    if (b) breakpoint(*b);
  }
  void exceptionBreakpoint(const CorvExceptionBreakpoint& b) { optionalText(b.exceptionKind); }
  template <class T, class Each>
  void seq(const Seq<T>& items, Each&& each) {
    byte(items ? 1 : 0);
    if (!items) return;
    int32(static_cast<std::int32_t>(items->size()));
    for (const T& item : *items) each(item);
  }
  void value(const DebuggerValue* v) {
    if (!v) {
      byte(0);
      return;
    }
    byte(static_cast<std::uint8_t>(v->kind()));
    switch (v->kind()) {
      case DebuggerValueKind::Simple: {
        const auto& s = static_cast<const SimpleDebuggerValue&>(*v);
        text(s.value());
        text(s.typeName());
        break;
      }
      case DebuggerValueKind::Object: {
        const auto& o = static_cast<const ObjectDebuggerValue&>(*v);
        seq(o.fields(), [&](const auto& field) { value(field.get()); });
        text(o.typeName());
        break;
      }
      case DebuggerValueKind::Array: {
        const auto& a = static_cast<const ArrayDebuggerValue&>(*v);
        seq(a.values(), [&](const auto& element) { value(element.get()); });
        text(a.typeName());
        break;
      }
      case DebuggerValueKind::Field: {
        const auto& f = static_cast<const FieldDebuggerValue&>(*v);
        value(f.key().get());
        value(f.value().get());
        break;
      }
      case DebuggerValueKind::Key: {
        const auto& k = static_cast<const KeyDebuggerValue&>(*v);
        text(k.name());
        seq(k.attr(), [&](const auto& attribute) { value(attribute.get()); });
        break;
      }
      case DebuggerValueKind::Attribute: {
        const auto& a = static_cast<const AttributeDebuggerValue&>(*v);
        text(a.name());
        value(a.value().get());
        break;
      }
      case DebuggerValueKind::Function: {
        const auto& f = static_cast<const DebuggerFunction&>(*v);
        seq(f.parameters(), [&](const std::string& parameter) { text(parameter); });
        text(f.typeName());
        break;
      }
    }
    location(v->location());
  }
  void frame(const DebuggerFrame& f) {
    int32(f.id);
    seq(f.values, [&](const FrameVariable& variable) {
      text(variable.first);
      value(variable.second.get());
    });
    position(f.startPosition);
    position(f.endPosition);
    optionalText(f.name);
  }

 private:
  std::string out_;
};

std::string framed(std::string payload) {
  std::string unit;
  unit.reserve(kUnitHeaderSize + payload.size());
  const auto size = static_cast<std::uint32_t>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) unit.push_back(static_cast<char>(size >> shift));
  unit += payload;
  return unit;
}

class Decoder final {
 public:
  explicit Decoder(std::string_view in) : in_(in) {}

  void finish() const {
    if (at_ != in_.size()) throw WireFormatException("Bytes left after the message");
  }
  std::uint8_t byte() {
    need(1);
    return static_cast<std::uint8_t>(in_[at_++]);
  }
  bool present() {
    const std::uint8_t flag = byte();
    if (flag > 1) throw WireFormatException("Bad presence flag");
    return flag == 1;
  }
  std::int32_t int32() {
    need(4);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<std::uint8_t>(in_[at_++]);
    return static_cast<std::int32_t>(bits);
  }
  std::size_t count() {
    const std::int32_t n = int32();
    // Every element takes one byte at least: a count beyond the bytes left is a lie.
    if (n < 0 || static_cast<std::size_t>(n) > in_.size() - at_) throw WireFormatException("Bad count");
    return static_cast<std::size_t>(n);
  }
  std::string text() {
    const std::int32_t n = int32();
    if (n < 0) throw WireFormatException("Bad text length");
    need(static_cast<std::size_t>(n));
    std::string value(in_.substr(at_, static_cast<std::size_t>(n)));
    at_ += static_cast<std::size_t>(n);
    return value;
  }
  std::optional<std::string> optionalText() {
    if (!present()) return std::nullopt;
    return text();
  }
  DebuggerPosition position() {
    DebuggerPosition p;
    p.index = int32();
    p.line = int32();
    p.column = int32();
    p.resourceName = text();
    return p;
  }
  std::optional<DebuggerPosition> optionalPosition() {
    if (!present()) return std::nullopt;
    return position();
  }
  DebuggerLocation location() {
    DebuggerLocation l;
    l.start = position();
    l.end = position();
    return l;
  }
  CorvBreakpoint breakpoint() {
    CorvBreakpoint b;
    b.lineNumber = int32();
    b.nameIdentifier = text();
    b.column = int32();
    b.condition = optionalText();
    return b;
  }
  std::optional<CorvBreakpoint> optionalBreakpoint() {
    if (!present()) return std::nullopt;
    return breakpoint();
  }
  CorvExceptionBreakpoint exceptionBreakpoint() { return CorvExceptionBreakpoint{optionalText()}; }
  template <class T, class Each>
  Seq<T> seq(Each&& each) {
    if (!present()) return nullptr;
    const std::size_t n = count();
    std::vector<T> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) items.push_back(each());
    return seqOf(std::move(items));
  }
  template <class T>
  std::shared_ptr<const T> valueOf(DebuggerValueKind kind, int depth) {
    DebuggerValueRef v = value(depth);
    if (!v) return nullptr;
    if (v->kind() != kind) throw WireFormatException("Unexpected value kind");
    return std::static_pointer_cast<const T>(v);
  }
  DebuggerValueRef value(int depth) {
    if (depth > kMaxValueNesting) throw WireFormatException("Value nested too deeply");
    const std::uint8_t kind = byte();
    switch (kind) {
      case 0:
        return nullptr;
      case static_cast<std::uint8_t>(DebuggerValueKind::Simple): {
        std::string value = text();
        std::string typeName = text();
        return std::make_shared<const SimpleDebuggerValue>(std::move(value), std::move(typeName), location());
      }
      case static_cast<std::uint8_t>(DebuggerValueKind::Object): {
        auto fields = seq<std::shared_ptr<const FieldDebuggerValue>>(
            [&] { return valueOf<FieldDebuggerValue>(DebuggerValueKind::Field, depth + 1); });
        std::string typeName = text();
        return std::make_shared<const ObjectDebuggerValue>(std::move(fields), std::move(typeName), location());
      }
      case static_cast<std::uint8_t>(DebuggerValueKind::Array): {
        auto values = seq<DebuggerValueRef>([&] { return value(depth + 1); });
        std::string typeName = text();
        return std::make_shared<const ArrayDebuggerValue>(std::move(values), std::move(typeName), location());
      }
      case static_cast<std::uint8_t>(DebuggerValueKind::Field): {
        auto key = valueOf<KeyDebuggerValue>(DebuggerValueKind::Key, depth + 1);
        DebuggerValueRef v = value(depth + 1);
        return std::make_shared<const FieldDebuggerValue>(std::move(key), std::move(v), location());
      }
      case static_cast<std::uint8_t>(DebuggerValueKind::Key): {
        std::string name = text();
        auto attr = seq<std::shared_ptr<const AttributeDebuggerValue>>(
            [&] { return valueOf<AttributeDebuggerValue>(DebuggerValueKind::Attribute, depth + 1); });
        return std::make_shared<const KeyDebuggerValue>(std::move(name), std::move(attr), location());
      }
      case static_cast<std::uint8_t>(DebuggerValueKind::Attribute): {
        std::string name = text();
        DebuggerValueRef v = value(depth + 1);
        return std::make_shared<const AttributeDebuggerValue>(std::move(name), std::move(v), location());
      }
      case static_cast<std::uint8_t>(DebuggerValueKind::Function): {
        auto parameters = seq<std::string>([&] { return text(); });
        std::string typeName = text();
        return std::make_shared<const DebuggerFunction>(std::move(parameters), std::move(typeName), location());
      }
      default:
        throw WireFormatException("Unknown value kind " + std::to_string(kind));
    }
  }
  DebuggerFrame frame() {
    DebuggerFrame f;
    f.id = int32();
    f.values = seq<FrameVariable>([&] {
      std::string name = text();
      return FrameVariable{std::move(name), value(1)};
    });
    f.startPosition = position();
    f.endPosition = position();
    f.name = optionalText();
    return f;
  }

 private:
  void need(std::size_t n) const {
    if (n > in_.size() - at_) throw WireFormatException("Truncated message");
  }

  std::string_view in_;
  std::size_t at_ = 0;
};

}  // namespace

std::string encodeUnit(const DebuggerCommand& command) {
  Encoder out;
  out.byte(static_cast<std::uint8_t>(command.kind()));
  out.optionalText(command.fixedId());
  switch (command.kind()) {
    case MessageKind::InitializeSessionCommand: {
      const auto& c = static_cast<const InitializeSessionCommand&>(command);
      out.seq(c.initialBreakpoints(), [&](const CorvBreakpoint& b) { out.breakpoint(b); });
      out.seq(c.initialExceptionBreakpoints(), [&](const CorvExceptionBreakpoint& b) { out.exceptionBreakpoint(b); });
      break;
    }
    case MessageKind::EvaluateScriptCommand: {
      const auto& c = static_cast<const EvaluateScriptCommand&>(command);
      out.text(c.script());
      out.int32(c.frameId());
      break;
    }
    case MessageKind::AddBreakpointCommand:
    case MessageKind::RemoveBreakpointCommand:
      out.optionalBreakpoint(static_cast<const BreakpointCommand&>(command).breakpoint());
      break;
    case MessageKind::AddBreakpointsCommand:
      out.seq(static_cast<const AddBreakpointsCommand&>(command).breakpoint(),
              [&](const CorvBreakpoint& b) { out.breakpoint(b); });
      break;
    case MessageKind::AddExceptionBreakpointsCommand:
      out.seq(static_cast<const AddExceptionBreakpointsCommand&>(command).breakpoints(),
              [&](const CorvExceptionBreakpoint& b) { out.exceptionBreakpoint(b); });
      break;
    default:
      break;
  }
  return framed(std::move(out).take());
}

std::string encodeUnit(const RemoteServerMessage& message) {
  Encoder out;
  out.byte(static_cast<std::uint8_t>(message.kind()));
  out.optionalText(message.commandId());
  switch (message.kind()) {
    case MessageKind::ScriptResultEvent: {
      const auto& m = static_cast<const ScriptResultEvent&>(message);
      out.text(m.script());
      out.value(m.result().get());
      break;
    }
    case MessageKind::BreakpointAddedEvent:
    case MessageKind::BreakpointRemovedEvent:
      out.optionalBreakpoint(static_cast<const BreakpointEvent&>(message).breakpoint());
      break;
    case MessageKind::BreakpointsAddedEvent:
      out.seq(static_cast<const BreakpointsAddedEvent&>(message).breakpoint(),
              [&](const CorvBreakpoint& b) { out.breakpoint(b); });
      break;
    case MessageKind::ExceptionBreakpointsAddedEvent:
      out.seq(static_cast<const ExceptionBreakpointsAddedEvent&>(message).breakpoint(),
              [&](const CorvExceptionBreakpoint& b) { out.exceptionBreakpoint(b); });
      break;
    case MessageKind::OnFrameEvent: {
      const auto& m = static_cast<const OnFrameEvent&>(message);
      out.seq(m.frames(), [&](const DebuggerFrame& f) { out.frame(f); });
      out.optionalPosition(m.startPosition());
      out.optionalPosition(m.endPosition());
      out.int32(m.reason());
      break;
    }
    case MessageKind::UnexpectedServerErrorEvent:
      out.text(static_cast<const UnexpectedServerErrorEvent&>(message).stacktrace());
      break;
    default:
      break;
  }
  return framed(std::move(out).take());
}

std::uint32_t unitLength(const char (&header)[kUnitHeaderSize]) noexcept {
  std::uint32_t n = 0;
  for (char c : header) n = (n << 8) | static_cast<std::uint8_t>(c);
  return n;
}

CommandPtr decodeCommand(std::string_view payload) {
  Decoder in(payload);
  const std::uint8_t kind = in.byte();
  if (!isCommandKind(kind)) throw WireFormatException("Not a command kind: " + std::to_string(kind));
  std::optional<std::string> id = in.optionalText();
  CommandPtr command;
  const auto k = static_cast<MessageKind>(kind);
  switch (k) {
    case MessageKind::InitializeSessionCommand: {
      auto breakpoints = in.seq<CorvBreakpoint>([&] { return in.breakpoint(); });
      auto exceptions = in.seq<CorvExceptionBreakpoint>([&] { return in.exceptionBreakpoint(); });
      command = std::make_unique<InitializeSessionCommand>(std::move(breakpoints), std::move(exceptions));
      break;
    }
    case MessageKind::EvaluateScriptCommand: {
      std::string script = in.text();
      const std::int32_t frameId = in.int32();
      command = std::make_unique<EvaluateScriptCommand>(std::move(script), frameId);
      break;
    }
    case MessageKind::AddBreakpointCommand:
    case MessageKind::RemoveBreakpointCommand:
      command = std::make_unique<BreakpointCommand>(k, in.optionalBreakpoint());
      break;
    case MessageKind::AddBreakpointsCommand:
      command = std::make_unique<AddBreakpointsCommand>(in.seq<CorvBreakpoint>([&] { return in.breakpoint(); }));
      break;
    case MessageKind::AddExceptionBreakpointsCommand:
      command = std::make_unique<AddExceptionBreakpointsCommand>(
          in.seq<CorvExceptionBreakpoint>([&] { return in.exceptionBreakpoint(); }));
      break;
    default:
      command = std::make_unique<FieldlessCommand>(k);
      break;
  }
  in.finish();
  if (id) command->restoreId(std::move(*id));
  return command;
}

MessagePtr decodeMessage(std::string_view payload) {
  Decoder in(payload);
  const std::uint8_t kind = in.byte();
  if (!isEventKind(kind)) throw WireFormatException("Not a message kind: " + std::to_string(kind));
  std::optional<std::string> commandId = in.optionalText();
  MessagePtr message;
  const auto k = static_cast<MessageKind>(kind);
  switch (k) {
    case MessageKind::ScriptResultEvent: {
      std::string script = in.text();
      message = std::make_unique<ScriptResultEvent>(std::move(script), in.value(0));
      break;
    }
    case MessageKind::BreakpointAddedEvent:
    case MessageKind::BreakpointRemovedEvent:
      message = std::make_unique<BreakpointEvent>(k, in.optionalBreakpoint());
      break;
    case MessageKind::BreakpointsAddedEvent:
      message = std::make_unique<BreakpointsAddedEvent>(in.seq<CorvBreakpoint>([&] { return in.breakpoint(); }));
      break;
    case MessageKind::ExceptionBreakpointsAddedEvent:
      message = std::make_unique<ExceptionBreakpointsAddedEvent>(
          in.seq<CorvExceptionBreakpoint>([&] { return in.exceptionBreakpoint(); }));
      break;
    case MessageKind::OnFrameEvent: {
      auto frames = in.seq<DebuggerFrame>([&] { return in.frame(); });
      auto start = in.optionalPosition();
      auto end = in.optionalPosition();
      const std::int32_t reason = in.int32();
      message = std::make_unique<OnFrameEvent>(std::move(frames), std::move(start), std::move(end), reason);
      break;
    }
    case MessageKind::UnexpectedServerErrorEvent:
      message = std::make_unique<UnexpectedServerErrorEvent>(in.text());
      break;
    default:
      message = std::make_unique<FieldlessEvent>(k);
      break;
  }
  in.finish();
  message->setCommandId(std::move(commandId));
  return message;
}

}  // namespace corvane::debugger
