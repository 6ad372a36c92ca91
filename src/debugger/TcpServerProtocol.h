#pragma once

// The debugger's transport over POSIX TCP sockets. It listens on the loopback address unless its
// settings name another and serves one client at a time. Until a client has initialised the
// session, every pending connection is accepted and held with a deadline of its own: the handler's
// client is the first held, or the last to send a whole unit (the one before it waits on, as the
// others), so idle connections cannot keep out one that initialises. Once a client has initialised
// it is served alone (later ones wait in the listen backlog); when it goes (it closes, the connection
// resets, or it sends a unit longer than the limit) or is dropped (a unit to it could not go out
// whole, or it has not initialised the session by its deadline), the handler is told and the next
// is taken. One poll thread accepts, reads every unit and hands each decoded command to the handler
// before reading on; a unit that does not decode is dropped and reading goes on. Sending holds the
// protocol's lock, so every unit is written whole or the client is dropped; the poll thread waits on
// the sockets and on a wake-up pipe, which stop writes to.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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
  // that it holds nothing (and the runs that wait for one waiting).
  std::chrono::milliseconds initDeadline{10000};
  // Connections held at once while none has initialised; one more drops the one held longest.
  std::size_t maxConnections = 64;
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
  // An accepted connection (poll thread only): the bytes read of the units it sends, and the time by
  // which it must have initialised the session.
  struct Connection {
    int fd = -1;
    std::chrono::steady_clock::time_point initBy;
    std::vector<char> received;
    bool gone = false;
  };

  // The line told before each wait for a client (the first by start itself).
  void announce();
  void pollLoop();
  // Whether the client told to the handler has initialised the session: it is then served alone.
  bool serving() const;
  // Takes the pending connections; false when accepting fails for good.
  bool acceptPending();
  // Holds an accepted connection with its deadline; at the bound, the one held longest goes.
  void hold(int client, const sockaddr_in& peer);
  // Reads what the connection has sent; it is gone when it ended or failed.
  void receive(Connection& connection);
  // Whether the connection holds a whole unit (or the header of one too long), to hand over now.
  bool unitReady(const Connection& connection) const;
  // Hands the connection's whole units to the handler, it becoming the client told of; false when
  // the protocol stopped meanwhile.
  bool dispatch(Connection& connection);
  // The handler told that this connection is the client (the one told before has gone from it).
  void tell(Connection& connection);
  void untell();
  // Closes the connections that are gone; the handler is told when its client is one of them.
  void removeGone();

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
  // Poll thread only: the connections held, oldest first, and the one the handler is told of (-1: none).
  std::vector<Connection> connections_;
  int told_ = -1;
  // Guards clientFd_ and sendTimedOut_, and keeps each sent unit whole.
  std::mutex sendLock_;
  int clientFd_ = -1;  // -1 too once a send has dropped the client (the poll thread closes it)
  bool sendTimedOut_ = false;  // the client was dropped for taking no part of a unit in time
};

}  // namespace corvane::debugger
