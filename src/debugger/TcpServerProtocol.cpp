#include "debugger/TcpServerProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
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

bool TcpServerProtocol::awaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (!stopped_.load()) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if (fds[0].revents != 0) return true;
  }
  return false;
}

bool TcpServerProtocol::readFully(int fd, char* into, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (!awaitReadable(fd)) return false;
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

void TcpServerProtocol::pollLoop() {
  while (!stopped_.load()) {
    out_ << "[cv-debugger] Starting debugger at: `" << boundPort() << "`" << std::endl;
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
    const timeval sendLimit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    const std::string from = numericAddress(peer);
    if (!from.empty()) out_ << "[cv-debugger] Client connected from: `" << from << "`" << std::endl;
    {
      std::lock_guard<std::mutex> guard(sendLock_);
      clientFd_ = client;
    }
    if (handler_) handler_->onClientConnected();
    serve(client);
    dropClient();
    if (handler_) handler_->onClientDisconnected();
  }
}

void TcpServerProtocol::serve(int client) {
  std::vector<char> payload;
  while (!stopped_.load()) {
    char header[kUnitHeaderSize];
    if (!readFully(client, header, sizeof header)) return;
    const std::uint32_t size = unitLength(header);
    if (size > settings_.maxUnitSize) {
      err_ << "[cv-debugger] Refused a unit of " << size << " bytes (at most " << settings_.maxUnitSize << ")"
           << std::endl;
      return;  // its framing can no longer be trusted
    }
    payload.resize(size);
    if (!readFully(client, payload.data(), size)) return;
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

void TcpServerProtocol::dropClient() {
  int fd;
  {
    std::lock_guard<std::mutex> guard(sendLock_);
    fd = clientFd_;
    clientFd_ = -1;
  }
  closeQuietly(fd);
}

void TcpServerProtocol::send(const RemoteServerMessage& message) {
  const std::string unit = encodeUnit(message);
  std::lock_guard<std::mutex> guard(sendLock_);
  if (clientFd_ < 0) return;
  std::size_t done = 0;
  while (done < unit.size()) {
    const ssize_t sent = ::send(clientFd_, unit.data() + done, unit.size() - done, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return;  // lost; the reading side notices a broken connection
    }
    done += static_cast<std::size_t>(sent);
  }
}

}  // namespace corvane::debugger
