#pragma once

// The debugger's transport over POSIX TCP sockets. It listens on the loopback address unless its
// settings name another, serves one client at a time and, when that client goes (it closes, the
// connection resets, or it sends a unit longer than the limit) or is dropped (a unit to it could
// not go out whole, or it has not initialised the session by the deadline), tells the handler and
// accepts the next one. One poll thread accepts, reads every unit and hands each decoded command
// to the handler before reading on; a unit that does not decode is dropped and reading goes on.
// Sending holds the protocol's lock, so every unit is written whole or the client is dropped; the
// poll thread waits on the sockets and on a wake-up pipe, which stop writes to.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "debugger/ServerInterfaces.h"
#include "debugger/WireCodec.h"

namespace corvane::debugger {

struct TcpServerSettings {
  static constexpr std::int32_t kDefaultPort = 6565;
  // 0: a port the system chooses (boundPort tells it).
  std::int32_t port = kDefaultPort;
  // A numeric IPv4 address; another than loopback only when a host asks for it.
  std::string bindAddress = "127.0.0.1";
  std::size_t maxUnitSize = kMaxCommandUnitSize;
  // A client that takes no byte of a unit for this long is dropped (a unit cut short would leave
  // it reading the next one inside it).
  std::chrono::milliseconds sendTimeOut{5000};
  // A client that has not initialised the session this long after it connected is dropped, so
  // that it cannot keep the next one out (and the runs that wait for one waiting).
  std::chrono::milliseconds initDeadline{10000};
};

class TcpServerProtocol final : public ServerProtocol {
 public:
  // The poll thread's name (the system keeps its first 15 characters).
  static constexpr const char* kThreadName = "Debugger Server Poll";

  explicit TcpServerProtocol(TcpServerSettings settings, std::ostream& out, std::ostream& err);
  ~TcpServerProtocol() override;

  void setCommandHandler(CommandHandler& handler) override { handler_ = &handler; }
  bool isStarted() const override { return !stopped_.load(); }
  // Binds and starts the poll thread; fails with std::runtime_error "Cannot open port <port>".
  void start() override;
  void send(const RemoteServerMessage& message) override;
  void stop() override;

  // The port listened on once started.
  std::int32_t boundPort() const noexcept { return boundPort_.load(); }
  // The address listened on once started, in numeric form.
  std::string boundAddress() const;

 private:
  // The line told before each wait for a client (the first by start itself).
  void announce();
  void pollLoop();
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;
  // Serves one client until it goes, is dropped or the protocol stops.
  void serve(int client);
  // Waits until fd is readable; false when the protocol stops or the deadline passes meanwhile.
  bool awaitReadable(int fd, Deadline deadline = std::nullopt);
  // All n bytes, or false when the connection ends, fails, the deadline passes or the protocol stops.
  bool readFully(int fd, char* into, std::size_t n, Deadline deadline = std::nullopt);
  // Closes the client's connection (sends find none from then on).
  void dropClient(int client);

  TcpServerSettings settings_;
  std::ostream& out_;
  std::ostream& err_;
  CommandHandler* handler_ = nullptr;
  std::atomic<bool> stopped_{true};
  std::atomic<std::int32_t> boundPort_{0};
  std::string boundAddress_;
  int serverFd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  // Guards clientFd_ and sendTimedOut_, and keeps each sent unit whole.
  std::mutex sendLock_;
  int clientFd_ = -1;  // -1 too once a send has dropped the client (the poll thread closes it)
  bool sendTimedOut_ = false;  // the client was dropped for taking no part of a unit in time
};

}  // namespace corvane::debugger
