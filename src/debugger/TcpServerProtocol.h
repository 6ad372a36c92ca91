#pragma once

// The debugger's transport over POSIX TCP sockets. It listens on the loopback address unless its
// settings name another, serves one client at a time and, when that client goes (it closes, the
// connection resets, or it sends a unit longer than the limit), tells the handler and accepts the
// next one. One poll thread accepts, reads every unit and hands each decoded command to the
// handler before reading on; a unit that does not decode is dropped and reading goes on. Sending
// holds the protocol's lock, so every unit is written whole; the poll thread waits on the sockets
// and on a wake-up pipe, which stop writes to.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
  void pollLoop();
  // Serves one client until it goes or the protocol stops.
  void serve(int client);
  // Waits until fd is readable; false when the protocol stops meanwhile.
  bool awaitReadable(int fd);
  // All n bytes, or false when the connection ends, fails or the protocol stops.
  bool readFully(int fd, char* into, std::size_t n);
  void dropClient();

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
  // Guards clientFd_ and keeps each sent unit whole.
  std::mutex sendLock_;
  int clientFd_ = -1;
};

}  // namespace corvane::debugger
