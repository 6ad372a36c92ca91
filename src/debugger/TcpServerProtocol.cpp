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

#include <string>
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
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

bool TcpServerProtocol::awaitReadable(int fd, Deadline deadline) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (!stopped_.load()) {
    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
    }
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0) continue;  // the deadline is tested again
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
  return false;
}

bool TcpServerProtocol::readFully(int fd, char* into, std::size_t n, Deadline deadline) {
  std::size_t done = 0;
  while (done < n) {
    if (!awaitReadable(fd, deadline)) return false;
    const ssize_t got = ::recv(fd, into + done, n - done, 0);
    if (got == 0) return false;  // the client closed the connection
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;  // reset or broken: the client is gone
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

void TcpServerProtocol::announce() {
  out_ << "[cv-debugger] Starting debugger at: `" << boundPort() << "`" << std::endl;
}

void TcpServerProtocol::pollLoop() {
  for (bool first = true; !stopped_.load(); first = false) {
    if (!first) announce();
    if (!awaitReadable(serverFd_)) break;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int client = ::accept4(serverFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      err_ << "[cv-debugger] Accepting a client failed: " << std::strerror(errno) << std::endl;
      break;
    }
    // A client that stops reading cannot hold a sender for long.
    const timeval sendLimit = timevalOf(settings_.sendTimeOut);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    const std::string from = numericAddress(peer);
    if (!from.empty()) out_ << "[cv-debugger] Client connected from: `" << from << "`" << std::endl;
    {
      std::lock_guard<std::mutex> guard(sendLock_);
      clientFd_ = client;
      sendTimedOut_ = false;
    }
    if (handler_) handler_->onClientConnected();
    serve(client);
    dropClient(client);
    if (handler_) handler_->onClientDisconnected();
  }
}

void TcpServerProtocol::serve(int client) {
  const auto initBy = std::chrono::steady_clock::now() + settings_.initDeadline;
  // Until the client has initialised the session, every read ends at the deadline.
  const auto deadline = [&]() -> Deadline {
    if (!handler_ || handler_->clientInitialized()) return std::nullopt;
    return initBy;
  };
  // Tells why the client was dropped; nothing when it left or the protocol stops.
  const auto tellWhyDropped = [&] {
    if (!stopped_.load() && handler_ && !handler_->clientInitialized() && std::chrono::steady_clock::now() >= initBy) {
      err_ << "[cv-debugger] Dropped a client that did not initialise the session within " << settings_.initDeadline.count()
           << " ms" << std::endl;
    }
    std::lock_guard<std::mutex> guard(sendLock_);
    if (sendTimedOut_ && !stopped_.load()) {
      err_ << "[cv-debugger] Dropped a client that took no part of a message for " << settings_.sendTimeOut.count() << " ms"
           << std::endl;
    }
  };
  std::vector<char> payload;
  while (!stopped_.load()) {
    char header[kUnitHeaderSize];
    if (!readFully(client, header, sizeof header, deadline())) {
      tellWhyDropped();
      return;
    }
    const std::uint32_t size = unitLength(header);
    if (size > settings_.maxUnitSize) {
      err_ << "[cv-debugger] Refused a unit of " << size << " bytes (at most " << settings_.maxUnitSize << ")"
           << std::endl;
      return;  // its framing can no longer be trusted
    }
    payload.resize(size);
    if (!readFully(client, payload.data(), size, deadline())) {
      tellWhyDropped();
      return;
    }
    CommandPtr command;
    try {
      command = decodeCommand(std::string_view(payload.data(), payload.size()));
    } catch (const WireFormatException& refusal) {
      err_ << "[cv-debugger] Dropped a message: " << refusal.what() << std::endl;
      continue;
    }
    if (!handler_) continue;
    try {
      handler_->handle(*command);
    } catch (...) {
      // The handler answers its own failures; whatever escapes it ends here.
    }
  }
}

void TcpServerProtocol::dropClient(int client) {
  {
    std::lock_guard<std::mutex> guard(sendLock_);
    clientFd_ = -1;
  }
  closeQuietly(client);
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
