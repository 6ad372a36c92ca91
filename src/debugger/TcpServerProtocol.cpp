#include "debugger/TcpServerProtocol.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::debugger {

namespace {

void closeQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

timeval timevalOf(std::chrono::milliseconds span) {
  const auto ms = std::max<std::int64_t>(span.count(), 1);
  return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
}

std::string numericAddress(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) return {};
  return text;
}

}  // namespace

TcpServerProtocol::TcpServerProtocol(TcpServerSettings settings, std::ostream& out, std::ostream& err)
    : settings_(std::move(settings)), out_(out), err_(err) {}

TcpServerProtocol::~TcpServerProtocol() { stop(); }

void TcpServerProtocol::start() {
  if (isStarted()) return;
  const std::string refused = "Cannot open port " + std::to_string(settings_.port);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(settings_.port));
  if (settings_.port < 0 || settings_.port > 65535 ||
      ::inet_pton(AF_INET, settings_.bindAddress.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error(refused);
  // Not blocking: the poll thread takes every pending connection at once (until EAGAIN).
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error(refused);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 50) != 0) {
    const int error = errno;
    closeQuietly(fd);
    throw std::runtime_error(refused + " (" + std::string(std::strerror(error)) + ")");
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    closeQuietly(fd);
    throw std::runtime_error(refused);
  }
  serverFd_ = fd;
  boundAddress_ = numericAddress(bound);
  boundPort_.store(ntohs(bound.sin_port));
  stopped_.store(false);
  announce();
  thread_ = std::thread([this] { pollLoop(); });
  std::string name(kThreadName);
  ::pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
}

std::string TcpServerProtocol::boundAddress() const { return isStarted() ? boundAddress_ : std::string(); }

void TcpServerProtocol::stop() {
  if (stopped_.exchange(true)) {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return;
  }
  if (wake_[1] >= 0) {
    const char one = 1;
    (void)!::write(wake_[1], &one, 1);
  }
  {
    std::lock_guard<std::mutex> guard(sendLock_);
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
  }
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
      return;
    }
    thread_.join();
  }
  closeQuietly(serverFd_);
  closeQuietly(wake_[0]);
  closeQuietly(wake_[1]);
}

void TcpServerProtocol::announce() {
  out_ << "[cv-debugger] Starting debugger at: `" << boundPort() << "`" << std::endl;
}

bool TcpServerProtocol::serving() const { return told_ >= 0 && (!handler_ || handler_->clientInitialized()); }

void TcpServerProtocol::pollLoop() {
  std::vector<pollfd> fds;
  while (!stopped_.load()) {
    // The wake-up pipe, then the listening socket while no client is served, then every connection:
    // each read while none is served, else the served one alone. The earliest deadline of those that
    // have not initialised ends the wait.
    const bool alone = serving();
    fds.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({alone ? -1 : serverFd_, POLLIN, 0});
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const Connection& connection : connections_) {
      const bool served = alone && connection.fd == told_;
      fds.push_back({!alone || served ? connection.fd : -1, POLLIN, 0});
      if (!served) earliest = earliest ? std::min(*earliest, connection.initBy) : connection.initBy;
    }
    int wait = -1;
    if (earliest) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*earliest - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
    }
    // Units read while another client was served are handed over without waiting for more bytes.
    if (!alone && std::any_of(connections_.begin(), connections_.end(), [this](const Connection& c) { return unitReady(c); }))
      wait = 0;
    if (::poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    // What has arrived is read before the deadlines are tested: a unit that came in time counts.
    bool going = true;
    for (std::size_t i = 0; going && i < connections_.size(); ++i) {
      if (fds[i + 2].revents != 0) receive(connections_[i]);
      going = dispatch(connections_[i]);
    }
    if (!going) break;
    const auto now = std::chrono::steady_clock::now();
    for (Connection& connection : connections_) {
      if (connection.gone || now < connection.initBy || (connection.fd == told_ && serving())) continue;
      err_ << "[cv-debugger] Dropped a client that did not initialise the session within " << settings_.initDeadline.count()
           << " ms" << std::endl;
      connection.gone = true;
    }
    removeGone();
    if (fds[1].revents != 0 && !serving() && !acceptPending()) break;
  }
  // Ended: every connection closes, the handler told that its client has gone.
  for (Connection& connection : connections_) {
    if (connection.fd == told_) {
      std::lock_guard<std::mutex> guard(sendLock_);
      clientFd_ = -1;
    }
    closeQuietly(connection.fd);
  }
  connections_.clear();
  if (told_ >= 0) untell();
}

bool TcpServerProtocol::acceptPending() {
  // At most a bound's worth a round, so that a stream of connections does not keep the others unread.
  for (std::size_t taken = 0; taken < std::max<std::size_t>(settings_.maxConnections, 1); ++taken) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = ::accept4(serverFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client >= 0) {
      hold(client, peer);
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    if (errno == EINTR || errno == ECONNABORTED) continue;
    err_ << "[cv-debugger] Accepting a client failed: " << std::strerror(errno) << std::endl;
    return false;
  }
  return true;
}

void TcpServerProtocol::hold(int client, const sockaddr_in& peer) {
  // A client that stops reading cannot hold a sender for long.
  const timeval sendLimit = timevalOf(settings_.sendTimeOut);
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  const std::string from = numericAddress(peer);
  if (!from.empty()) out_ << "[cv-debugger] Client connected from: `" << from << "`" << std::endl;
  if (!connections_.empty() && connections_.size() >= settings_.maxConnections) {
    connections_.front().gone = true;  // none has initialised: the one held longest makes room
    removeGone();
  }
  connections_.push_back(Connection{client, std::chrono::steady_clock::now() + settings_.initDeadline, {}, false});
  if (told_ < 0) tell(connections_.back());
}

void TcpServerProtocol::receive(Connection& connection) {
  constexpr std::size_t kChunk = 1u << 16;
  const std::size_t had = connection.received.size();
  connection.received.resize(had + kChunk);
  ssize_t got;
  do {
    got = ::recv(connection.fd, connection.received.data() + had, kChunk, MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  const bool waiting = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  connection.received.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  // Ended (the client closed it), reset or broken: the client is gone.
  if (got == 0 || (got < 0 && !waiting)) connection.gone = true;
}

bool TcpServerProtocol::unitReady(const Connection& connection) const {
  if (connection.gone || connection.received.size() < kUnitHeaderSize) return false;
  char header[kUnitHeaderSize];
  std::memcpy(header, connection.received.data(), sizeof header);
  const std::uint32_t size = unitLength(header);
  return size > settings_.maxUnitSize || connection.received.size() - kUnitHeaderSize >= size;
}

bool TcpServerProtocol::dispatch(Connection& connection) {
  std::size_t at = 0;
  // Another client that is served keeps this connection's units waiting.
  while (!connection.gone && !stopped_.load() && !(serving() && connection.fd != told_)) {
    const std::size_t left = connection.received.size() - at;
    if (left < kUnitHeaderSize) break;
    char header[kUnitHeaderSize];
    std::memcpy(header, connection.received.data() + at, sizeof header);
    const std::uint32_t size = unitLength(header);
    if (size > settings_.maxUnitSize) {
      err_ << "[cv-debugger] Refused a unit of " << size << " bytes (at most " << settings_.maxUnitSize << ")"
           << std::endl;
      connection.gone = true;  // its framing can no longer be trusted
      break;
    }
    if (left - kUnitHeaderSize < size) break;
    const std::string_view payload(connection.received.data() + at + kUnitHeaderSize, size);
    at += kUnitHeaderSize + size;
    CommandPtr command;
    try {
      command = decodeCommand(payload);
    } catch (const WireFormatException& refusal) {
      err_ << "[cv-debugger] Dropped a message: " << refusal.what() << std::endl;
      continue;
    }
    if (connection.fd != told_) tell(connection);
    if (!handler_) continue;
    try {
      handler_->handle(*command);
    } catch (...) {
      // The handler answers its own failures; whatever escapes it ends here.
    }
  }
  connection.received.erase(connection.received.begin(), connection.received.begin() + static_cast<std::ptrdiff_t>(at));
  return !stopped_.load();
}

void TcpServerProtocol::tell(Connection& connection) {
  if (told_ >= 0) untell();
  {
    std::lock_guard<std::mutex> guard(sendLock_);
    clientFd_ = connection.fd;
    sendTimedOut_ = false;
  }
  told_ = connection.fd;
  if (handler_) handler_->onClientConnected();
}

void TcpServerProtocol::untell() {
  {
    std::lock_guard<std::mutex> guard(sendLock_);
    clientFd_ = -1;
  }
  told_ = -1;
  if (handler_) handler_->onClientDisconnected();
}

void TcpServerProtocol::removeGone() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->gone) {
      ++it;
      continue;
    }
    const bool client = it->fd == told_;
    if (client) {
      std::lock_guard<std::mutex> guard(sendLock_);
      clientFd_ = -1;  // sends find none from now on
      if (sendTimedOut_ && !stopped_.load()) {
        err_ << "[cv-debugger] Dropped a client that took no part of a message for " << settings_.sendTimeOut.count()
             << " ms" << std::endl;
      }
    }
    closeQuietly(it->fd);
    it = connections_.erase(it);
    if (!client) continue;
    untell();
    if (connections_.empty() && !stopped_.load()) announce();  // none left: a wait for a client begins
  }
  if (told_ < 0 && !connections_.empty() && !stopped_.load()) tell(connections_.front());
}

void TcpServerProtocol::send(const RemoteServerMessage& message) {
  const std::string unit = encodeUnit(message);
  std::lock_guard<std::mutex> guard(sendLock_);
  if (clientFd_ < 0) return;
  std::size_t done = 0;
  while (done < unit.size()) {
    const ssize_t sent = ::send(clientFd_, unit.data() + done, unit.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      // Cut short (the client took nothing for the send time-out, or the connection broke): what
      // the client read next would be taken for the rest of this unit, so it is dropped. The poll
      // thread finds the connection ended, closes it and tells the handler.
      sendTimedOut_ = errno == EAGAIN || errno == EWOULDBLOCK;
      ::shutdown(clientFd_, SHUT_RDWR);
      clientFd_ = -1;
      return;
    }
    done += static_cast<std::size_t>(sent);
  }
}

}  // namespace corvane::debugger
