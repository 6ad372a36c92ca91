/*
 * Turns the target a caller names into the byte stream a writer writes to. apply chooses a
 * provider from the variant, and its asOutputStream then supplies the stream, for a path by
 * opening a file descriptor. Failures to open, write or explicitly close that file become
 * IOExceptions carrying its name and the errno text.
 */
#include "module/writer/TargetProvider.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/exception/IOException.h"
#include "module/AutoPersistedOutputStream.h"

namespace corvane::module {

namespace {

// A byte stream into a file opened for writing, unbuffered (the writers buffer above it).
class FileOutputStream final : public core::OutputStream {
 public:
  explicit FileOutputStream(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), name_(file.string()) {
    if (fd_ < 0) throw core::IOException(name_ + " (" + std::strerror(errno) + ")");
  }
  ~FileOutputStream() override {
    // A failure to close is dropped here, since a destructor must not throw; a caller that needs
    // to hear of it calls close() first.
    if (fd_ >= 0) ::close(fd_);
  }

  void write(int byte) override {
    const auto b = static_cast<std::uint8_t>(byte);
    write(std::span<const std::uint8_t>(&b, 1));
  }
  void write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) throw core::IOException("Stream closed");
    std::size_t done = 0;
    // ::write may take fewer bytes than offered. Of 10 bytes with 4 taken, the next round offers
    // the 6 from offset 4. An interrupted call is repeated without moving on.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw core::IOException(name_ + " (" + std::strerror(errno) + ")");
      }
      done += static_cast<std::size_t>(n);
    }
  }
  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before ::close, so that after a failure neither a second close() nor the destructor
    // closes a number the system may have given out again.
    fd_ = -1;
    if (::close(fd) != 0) throw core::IOException(name_ + " (" + std::strerror(errno) + ")");
  }

 private:
  int fd_;
  std::string name_;
};

}  // namespace

Ref<TargetProvider> TargetProvider::apply(const Target& target) {
  if (const auto* file = std::get_if<std::filesystem::path>(&target)) return makeRef<FileTargetProvider>(*file);
  if (const auto* stream = std::get_if<Ref<core::OutputStream>>(&target); stream && *stream) {
    return makeRef<OutputStreamTargetProvider>(*stream);
  }
  return makeRef<DefaultTargetProvider>();
}

Ref<core::OutputStream> TargetProvider::asOutputStream(model::EvaluationContext&) {
  throw std::runtime_error("Target can not be converted to a `OutputStream`.");
}

Ref<core::OutputStream> FileTargetProvider::asOutputStream(model::EvaluationContext&) {
  return makeRef<FileOutputStream>(file_);
}

Ref<core::OutputStream> DefaultTargetProvider::asOutputStream(model::EvaluationContext& context) {
  return makeRef<DefaultAutoPersistedOutputStream>(context);
}

}  // namespace corvane::module
