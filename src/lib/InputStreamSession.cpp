/*
 * Keeps the process-wide table of piped inputs and runs the loop that fills their pipes from the
 * host's read callback. A session enters the table through add, is looked up by its handle, and
 * leaves it in close, which also shuts both pipe ends. The feeder shares ownership of its session,
 * so the pipe outlives the table entry while the loop still runs.
 */
#include "lib/InputStreamSession.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "core/exception/IOException.h"

namespace corvane::lib {
namespace {

struct SessionTable {
  std::mutex lock;
  std::unordered_map<std::int64_t, std::shared_ptr<InputStreamSession>> sessions;
  std::int64_t next = 1;
};

SessionTable& sessionTable() {
  static SessionTable* table = new SessionTable();  // never destroyed: hosts may run during exit
  return *table;
}

}  // namespace

InputStreamSession::InputStreamSession(std::optional<std::string> mimeType, std::string charset)
    : mimeType_(std::move(mimeType)), charset_(std::move(charset)), ends_(module::BytePipe::make(kPipeCapacity)) {}

std::int64_t InputStreamSession::add(std::shared_ptr<InputStreamSession> session) {
  SessionTable& table = sessionTable();
  std::lock_guard guard(table.lock);
  const std::int64_t handle = table.next++;
  table.sessions.emplace(handle, std::move(session));
  return handle;
}

std::shared_ptr<InputStreamSession> InputStreamSession::get(std::int64_t handle) {
  SessionTable& table = sessionTable();
  std::lock_guard guard(table.lock);
  auto found = table.sessions.find(handle);
  return found == table.sessions.end() ? nullptr : found->second;
}

// The session is moved out under the lock and its pipe closed after the lock is released, so other
// handles are not held up meanwhile. An unknown or already closed handle does nothing.
void InputStreamSession::close(std::int64_t handle) {
  std::shared_ptr<InputStreamSession> session;
  {
    SessionTable& table = sessionTable();
    std::lock_guard guard(table.lock);
    auto found = table.sessions.find(handle);
    if (found == table.sessions.end()) return;
    session = std::move(found->second);
    table.sessions.erase(found);
  }
  try {
    session->writer().close();
  } catch (const core::IOException&) {
  }
  session->reader()->close();  // a feeder waiting on a full pipe fails its write and ends
}

// The first message wins, so a later, more general one cannot replace the cause.
void InputCallbackFeeder::record(std::string message) {
  if (!error_) error_ = std::move(message);
}

std::int32_t InputCallbackFeeder::rejectOutOfRange(std::int32_t count, std::int32_t capacity) {
  record("Input read callback returned out-of-range length " + std::to_string(count) + " (max " +
         std::to_string(capacity) + ")");
  return -1;
}

// Passes 0 to capacity and -1 through. With capacity 8192, a count of 8193 or -2 is recorded with
// its number and becomes -1; the general message run then records is dropped.
std::int32_t InputCallbackFeeder::readChunk(std::uint8_t* buffer, std::int32_t capacity) {
  const std::int32_t count = callback_(userData_, buffer, capacity);
  if (count > capacity || count < -1) return rejectOutOfRange(count, capacity);
  return count;
}

void InputCallbackFeeder::run() {
  // The host fills one malloc'ed buffer, which goes straight into the pipe.
  std::unique_ptr<std::uint8_t, void (*)(void*)> native(static_cast<std::uint8_t*>(std::malloc(kChunkSize)),
                                                         std::free);
  try {
    if (!native) record("Failed to allocate native input callback buffer");
    while (native && !stopped_.load()) {
      const std::int32_t count = readChunk(native.get(), kChunkSize);
      if (count == 0) break;
      if (count < 0) {
        record("Input read callback signalled an error (returned -1)");
        break;
      }
      // A stop may arrive while the callback is blocked; the chunk it then returns is discarded.
      if (stopped_.load()) break;
      session_->writer().write(std::span<const std::uint8_t>(native.get(), static_cast<std::size_t>(count)));
    }
  } catch (const core::IOException&) {
    // The reading end was closed: the run no longer wants the input.
  } catch (...) {
    record("Input read callback feeder failed");
  }
  // Reached on every path, a failed allocation included, so the reading end gets its end of input.
  try {
    session_->writer().close();
  } catch (...) {
  }
}

}  // namespace corvane::lib
