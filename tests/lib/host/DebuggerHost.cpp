// A host over corvane.h that debugs a run: it makes an engine with the debugger on (a port the
// system picks, learnt from the engine's log line), starts a run, and attaches as a debugging
// client over loopback speaking the debugger's wire protocol itself (one unit per message: a
// 4-byte big-endian length, the kind, the command's id, the fields in order). The client stops the
// run at a breakpoint, reads and evaluates in its frames, steps, resumes, and the run answers what
// an engine without the debugger answers. A second run on the same engine, the session already
// initialised and its breakpoints cleared, runs at once. Destroying an engine whose run waits for a
// client returns, the run answering as without the debugger. A client that never initialises the
// session is dropped at the deadline, and the next one debugs the run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

constexpr std::chrono::seconds kWait{60};

// Lines 4 (the function's body) and 7 (the body of the script).
constexpr const char* kScript =
    "%cv 2.0\n"
    "output application/json indent=false\n"
    "fun inc(x) =\n"
    "  x + 1\n"
    "var a = payload.n\n"
    "---\n"
    "{ r: inc(a), s: a + 2 }\n";
constexpr const char* kInputs = R"({"payload": {"content": "eyJuIjogMTB9", "mimeType": "application/json"}})";  // {"n": 10}

// What the engine logged, and a wait for a line.
struct Log {
  struct Line {
    graal_isolatethread_t* thread;
    std::int32_t level;
    std::string text;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Line> lines;

  static void receive(graal_isolatethread_t* thread, void* userData, std::int32_t level, const char* text) {
    auto* log = static_cast<Log*>(userData);
    std::lock_guard<std::mutex> guard(log->lock);
    log->lines.push_back(Line{thread, level, text});
    log->changed.notify_all();
  }
  // The first line that starts with the prefix.
  std::optional<Line> await(const std::string& prefix) {
    std::unique_lock<std::mutex> guard(lock);
    std::optional<Line> found;
    changed.wait_for(guard, kWait, [&] {
      for (const Line& line : lines)
        if (line.text.rfind(prefix, 0) == 0) return found.emplace(line), true;
      return false;
    });
    return found;
  }
};

// The wire form, as the client writes and reads it.
class Unit {
 public:
  explicit Unit(std::uint8_t kind, const std::string& id) {
    byte(kind);
    byte(1);
    text(id);
  }
  void byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void int32(std::int32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> shift));
  }
  void text(const std::string& text) {
    int32(static_cast<std::int32_t>(text.size()));
    bytes_ += text;
  }
  std::string framed() const {
    std::string unit;
    for (int shift = 24; shift >= 0; shift -= 8) unit.push_back(static_cast<char>(bytes_.size() >> shift));
    return unit + bytes_;
  }

 private:
  std::string bytes_;
};

struct Position {
  std::int32_t line = 0;
  std::string resource;
};

// A frame's variables: name and the text of a simple value (the kind's number for another kind).
struct Frame {
  std::vector<std::pair<std::string, std::string>> variables;
  std::string variable(const std::string& name) const {
    for (const auto& [variableName, value] : variables)
      if (variableName == name) return value;
    return "<none>";
  }
};

struct Message {
  std::uint8_t kind = 0;
  std::optional<std::string> commandId;
  // OnFrameEvent
  std::vector<Frame> frames;
  std::optional<Position> start;
  std::int32_t reason = 0;
  // ScriptResultEvent
  std::string result;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}
  std::uint8_t byte() {
    if (at_ >= in_.size()) throw std::runtime_error("truncated message");
    return static_cast<std::uint8_t>(in_[at_++]);
  }
  bool present() { return byte() == 1; }
  std::int32_t int32() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    return static_cast<std::int32_t>(bits);
  }
  std::string text() {
    const auto n = static_cast<std::size_t>(int32());
    if (n > in_.size() - at_) throw std::runtime_error("truncated text");
    std::string value(in_.substr(at_, n));
    at_ += n;
    return value;
  }
  std::optional<std::string> optionalText() { return present() ? std::optional<std::string>(text()) : std::nullopt; }
  Position position() {
    Position p;
    (void)int32();  // index
    p.line = int32();
    (void)int32();  // column
    p.resource = text();
    return p;
  }
  template <class Each>
  void seq(Each&& each) {
    if (!present()) return;
    for (std::int32_t n = int32(); n > 0; --n) each();
  }
  // A value's text when it is simple; its kind's number otherwise. Its whole encoding is read.
  std::string value() {
    const std::uint8_t kind = byte();
    std::string shown = "kind " + std::to_string(kind);
    switch (kind) {
      case 0: return "null";
      case 1: shown = text(), (void)text(); break;               // value, type name
      case 2: case 3: seq([&] { value(); }), (void)text(); break;  // fields or elements, type name
      case 4: value(), value(); break;                          // key, value
      case 5: (void)text(), seq([&] { value(); }); break;       // name, attributes
      case 6: (void)text(), value(); break;                     // name, value
      case 7: seq([&] { (void)text(); }), (void)text(); break;  // parameters, type name
      default: throw std::runtime_error("unknown value kind");
    }
    position(), position();  // its location
    return shown;
  }
  Frame frame() {
    Frame f;
    (void)int32();  // id
    seq([&] {
      std::string name = text();
      f.variables.emplace_back(std::move(name), value());
    });
    position(), position();
    (void)optionalText();  // name
    return f;
  }

 private:
  std::string_view in_;  // the payload, which outlives the reader
  std::size_t at_ = 0;
};

class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Sends the unit; answers its id.
  std::string send(std::uint8_t kind, const std::function<void(Unit&)>& fields = {}) {
    const std::string id = "6a0e1c44-0000-4000-8000-" + std::to_string(100000000000 + ++sent_);
    Unit unit(kind, id);
    if (fields) fields(unit);
    const std::string bytes = unit.framed();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return id;
      done += static_cast<std::size_t>(n);
    }
    return id;
  }
  std::string evaluate(const std::string& script) {
    return send(2, [&](Unit& unit) {
      unit.text(script);
      unit.int32(-1);  // the innermost frame
    });
  }

  // The next message of the kind, keeping the others for later (a paused-frame event may come
  // before the answer of the step that led to it); none past the wait.
  std::optional<Message> await(std::uint8_t kind) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->kind != kind) continue;
      Message found = std::move(*it);
      kept_.erase(it);
      return found;
    }
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::optional<std::string> payload = read(deadline)) {
      Message message = decode(*payload);
      if (message.kind == kind) return message;
      kept_.push_back(std::move(message));
    }
    return std::nullopt;
  }

 private:
  bool readFully(char* into, std::size_t n, std::chrono::steady_clock::time_point deadline) {
    for (std::size_t done = 0; done < n;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t got = ::recv(fd_, into + done, n - done, 0);
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }
  std::optional<std::string> read(std::chrono::steady_clock::time_point deadline) {
    unsigned char header[4];
    if (!readFully(reinterpret_cast<char*>(header), 4, deadline)) return std::nullopt;
    const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
    std::string payload(size, '\0');
    if (!readFully(payload.data(), size, deadline)) return std::nullopt;
    return payload;
  }
  static Message decode(const std::string& payload) {
    Reader in(payload);
    Message message;
    message.kind = in.byte();
    message.commandId = in.optionalText();
    if (message.kind == 112) {  // OnFrameEvent
      in.seq([&] { message.frames.push_back(in.frame()); });
      if (in.present()) message.start = in.position();
      if (in.present()) (void)in.position();
      message.reason = in.int32();
    } else if (message.kind == 102) {  // ScriptResultEvent
      (void)in.text();
      message.result = in.value();
    }
    return message;
  }

  int fd_ = -1;
  bool connected_ = false;
  int sent_ = 0;
  std::deque<Message> kept_;
};

enum : std::uint8_t {
  kInitializeSession = 1,
  kClearBreakpoints = 7,
  kNextStep = 8,
  kResume = 11,
  kClientInitialized = 101,
  kScriptResult = 102,
  kBreakpointsCleaned = 107,
  kNextStepDone = 108,
  kResumed = 111,
  kOnFrame = 112,
};
constexpr std::int32_t kStep = 1;
constexpr std::int32_t kBreakpoint = 2;

// A run on a thread of its own, attached to the isolate.
class Run {
 public:
  Run(graal_isolate_t* isolate, std::int64_t engine) {
    worker_ = std::thread([this, isolate, engine] {
      if (graal_attach_thread(isolate, &thread_) != 0) return;
      {
        std::lock_guard<std::mutex> guard(lock_);
        attached_ = true;
      }
      attachedChanged_.notify_all();
      char* answer = run_script_engine(thread_, engine, kScript, kInputs);
      answer_ = answer ? answer : "<null>";
      free_cstring(thread_, answer);
      graal_detach_thread(thread_);
    });
    std::unique_lock<std::mutex> guard(lock_);
    attachedChanged_.wait_for(guard, kWait, [&] { return attached_; });
  }
  graal_isolatethread_t* thread() const { return thread_; }
  std::string answer() {
    worker_.join();
    return answer_;
  }

 private:
  std::thread worker_;
  graal_isolatethread_t* thread_ = nullptr;
  std::mutex lock_;
  std::condition_variable attachedChanged_;
  bool attached_ = false;
  std::string answer_;
};

// An engine with the debugger on, a port the system picks, its lines in the log.
std::int64_t debuggedEngine(graal_isolatethread_t* thread, Log& log) {
  const std::int64_t engine = create_engine_with_options(thread, R"({"debugEnabled": true, "debugPort": 0})", nullptr,
                                                         nullptr, Log::receive, &log);
  CHECK(engine > 0);
  return engine;
}

// The server opens with the run, which waits for a client; the line names the port.
int serverPort(Log& log, const Run& run) {
  const std::optional<Log::Line> started = log.await("[cv-debugger] Starting debugger at: `");
  CHECK(started);
  if (!started) std::_Exit(1);  // the run waits for ever
  CHECK(started->thread == run.thread() && started->level == CORVANE_LOG_INFO);
  const int port = std::stoi(started->text.substr(std::strlen("[cv-debugger] Starting debugger at: `")));
  CHECK(port > 0);
  return port;
}

void aClientStopsStepsAndResumesARunStartedThroughTheCInterface(graal_isolate_t* isolate, graal_isolatethread_t* thread,
                                                                 const std::string& expected) {
  Log log;
  const std::int64_t engine = debuggedEngine(thread, log);
  Run run(isolate, engine);
  Client client(serverPort(log, run));
  CHECK(client.connected());
  if (!client.connected()) std::_Exit(1);
  const std::string initialize = client.send(kInitializeSession, [](Unit& unit) {
    unit.byte(1);  // line breakpoints
    unit.int32(1);
    unit.int32(4);  // line
    unit.text("anonymous");
    unit.int32(-1);  // any column
    unit.byte(0);    // no condition
    unit.byte(1);    // exception breakpoints: none
    unit.int32(0);
  });
  std::optional<Message> initialized = client.await(kClientInitialized);
  CHECK(initialized && initialized->commandId == initialize);
  const std::optional<Log::Line> connected = log.await("[cv-debugger] Client connected from: `");
  CHECK(connected && connected->text == "[cv-debugger] Client connected from: `127.0.0.1`");

  // Stopped in the function's body, called from the script's body.
  std::optional<Message> pause = client.await(kOnFrame);
  CHECK(pause && pause->reason == kBreakpoint && !pause->commandId);
  if (!pause) std::_Exit(1);
  CHECK(pause->start && pause->start->line == 4 && pause->start->resource == "anonymous");
  CHECK(pause->frames.size() == 2);
  if (pause->frames.size() == 2) {
    CHECK(pause->frames[0].variable("a") == "10");
    CHECK(pause->frames[1].variable("x") == "10");
  }
  const std::string evaluation = client.evaluate("x * 3");
  std::optional<Message> result = client.await(kScriptResult);
  CHECK(result && result->commandId == evaluation && result->result == "30");

  // A next step ends after the call returns, with its result in the caller's frame.
  const std::string step = client.send(kNextStep);
  std::optional<Message> stepped = client.await(kNextStepDone);
  CHECK(stepped && stepped->commandId == step);
  pause = client.await(kOnFrame);
  CHECK(pause && pause->reason == kStep);
  if (pause && !pause->frames.empty()) CHECK(pause->frames.back().variable("inc Result") == "11");

  const std::string resume = client.send(kResume);
  std::optional<Message> resumed = client.await(kResumed);
  CHECK(resumed && resumed->commandId == resume);
  CHECK(run.answer() == expected);

  // The session stays initialised: with the breakpoints cleared, the next run goes at once.
  const std::string clear = client.send(kClearBreakpoints);
  std::optional<Message> cleared = client.await(kBreakpointsCleaned);
  CHECK(cleared && cleared->commandId == clear);
  Run again(isolate, engine);
  CHECK(again.answer() == expected);
  destroy_engine(thread, engine);
}

// A client that connects and never initialises the session is dropped at the deadline (10 s), and the
// next client's initialisation starts the run.
void aClientThatNeverInitialisesIsDroppedAndTheNextStartsTheRun(graal_isolate_t* isolate, graal_isolatethread_t* thread,
                                                                const std::string& expected) {
  Log log;
  const std::int64_t engine = debuggedEngine(thread, log);
  Run run(isolate, engine);
  const int port = serverPort(log, run);
  Client silent(port);
  CHECK(silent.connected());
  const std::optional<Log::Line> dropped = log.await("[cv-debugger] Dropped a client that did not initialise the session");
  CHECK(dropped && dropped->level == CORVANE_LOG_ERROR &&
        dropped->text == "[cv-debugger] Dropped a client that did not initialise the session within 10000 ms");
  Client next(port);
  CHECK(next.connected());
  const std::string initialize = next.send(kInitializeSession, [](Unit& unit) {
    unit.byte(1);  // line breakpoints: none
    unit.int32(0);
    unit.byte(1);  // exception breakpoints: none
    unit.int32(0);
  });
  std::optional<Message> initialized = next.await(kClientInitialized);
  CHECK(initialized && initialized->commandId == initialize);
  destroy_engine(thread, engine);
  CHECK(run.answer() == expected);
}

// Destroying an engine whose run waits for a client lets the run go on undebugged and returns.
void destroyingTheEngineReleasesARunThatWaitsForAClient(graal_isolate_t* isolate, graal_isolatethread_t* thread,
                                                         const std::string& expected) {
  Log log;
  const std::int64_t engine = debuggedEngine(thread, log);
  Run run(isolate, engine);
  CHECK(log.await("[cv-debugger] Starting debugger at: `"));
  destroy_engine(thread, engine);
  CHECK(run.answer() == expected);
}

}  // namespace

int main() {
  alarm(300);  // a run that waits for a client that never came must not hold the suite
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) {
    std::fprintf(stderr, "no isolate\n");
    return 1;
  }
  // What the script answers without the debugger.
  const std::int64_t plain = create_engine(thread);
  char* answer = run_script_engine(thread, plain, kScript, kInputs);
  const std::string expected = answer ? answer : "";
  free_cstring(thread, answer);
  destroy_engine(thread, plain);
  CHECK(expected == R"({"success":true,"result":"eyJyIjogMTEsInMiOiAxMn0=","mimeType":"application/json","charset":"UTF-8","binary":false})");

  aClientStopsStepsAndResumesARunStartedThroughTheCInterface(isolate, thread, expected);
  destroyingTheEngineReleasesARunThatWaitsForAClient(isolate, thread, expected);
  aClientThatNeverInitialisesIsDroppedAndTheNextStartsTheRun(isolate, thread, expected);
  graal_tear_down_isolate(thread);
  if (failures != 0) std::fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
