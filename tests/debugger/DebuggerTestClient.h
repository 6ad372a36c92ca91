#pragma once

// A debugging client over loopback for the tests: sends commands as the wire codec frames them
// and reads the engine's messages, every wait bounded by a timeout.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "debugger/WireCodec.h"

namespace corvane::debugger::testing {

inline constexpr std::chrono::milliseconds kWait{60000};

class DebuggerTestClient final {
 public:
  // A receiveBuffer above 0 is the socket's receive buffer, set before it connects.
  explicit DebuggerTestClient(std::int32_t port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~DebuggerTestClient() { close(); }
  DebuggerTestClient(const DebuggerTestClient&) = delete;
  DebuggerTestClient& operator=(const DebuggerTestClient&) = delete;

  bool connected() const noexcept { return connected_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void sendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return;
      done += static_cast<std::size_t>(sent);
    }
  }
  // Sends the command with its id fixed; answers that id.
  std::string send(const DebuggerCommand& command) {
    std::string id = command.id();
    sendRaw(encodeUnit(command));
    return id;
  }

  // The next message that meets the test, keeping the others for later; null past the timeout.
  MessagePtr await(const std::function<bool(const RemoteServerMessage&)>& wanted, std::chrono::milliseconds wait = kWait) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (wanted(**it)) {
        MessagePtr found = std::move(*it);
        kept_.erase(it);
        return found;
      }
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (MessagePtr message = read(deadline)) {
      if (wanted(*message)) return message;
      kept_.push_back(std::move(message));
    }
    return nullptr;
  }
  MessagePtr answerTo(const std::string& id, std::chrono::milliseconds wait = kWait) {
    return await([&](const RemoteServerMessage& m) { return m.commandId() == id; }, wait);
  }
  // The next paused-frame event.
  std::unique_ptr<OnFrameEvent> pause(std::chrono::milliseconds wait = kWait) {
    MessagePtr message = await([](const RemoteServerMessage& m) { return m.kind() == MessageKind::OnFrameEvent; }, wait);
    return std::unique_ptr<OnFrameEvent>(static_cast<OnFrameEvent*>(message.release()));
  }
  // Whether the server closed the connection within the wait (nothing else arriving).
  bool closedByServer(std::chrono::milliseconds wait = kWait) {
    char byte;
    return readFully(&byte, 1, std::chrono::steady_clock::now() + wait) == ReadEnd::Closed;
  }
  // The bytes that come until the server closes the connection; none when the wait ends first.
  std::optional<std::string> bytesUntilClosed(std::chrono::milliseconds wait = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string bytes;
    char chunk[65536];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  enum class ReadEnd { Done, Closed, TimedOut };

  ReadEnd readFully(char* into, std::size_t n, std::chrono::steady_clock::time_point deadline) {
    std::size_t done = 0;
    while (done < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ReadEnd::TimedOut;
      pollfd fds{fd_, POLLIN, 0};
      if (::poll(&fds, 1, static_cast<int>(left.count())) <= 0) continue;
      const ssize_t got = ::recv(fd_, into + done, n - done, 0);
      if (got <= 0) return ReadEnd::Closed;
      done += static_cast<std::size_t>(got);
    }
    return ReadEnd::Done;
  }
  MessagePtr read(std::chrono::steady_clock::time_point deadline) {
    char header[kUnitHeaderSize];
    if (readFully(header, sizeof header, deadline) != ReadEnd::Done) return nullptr;
    std::string payload(unitLength(header), '\0');
    if (readFully(payload.data(), payload.size(), deadline) != ReadEnd::Done) return nullptr;
    return decodeMessage(payload);
  }

  int fd_ = -1;
  bool connected_ = false;
  std::deque<MessagePtr> kept_;
};

}  // namespace corvane::debugger::testing
