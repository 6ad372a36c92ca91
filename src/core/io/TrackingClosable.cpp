/*
 * Turns the current call stack into readable text and keeps it with the closed mark, so that a
 * later use of a closed resource can report who closed it. trackClose() captures the site and
 * assertNotClosed() hands it to the exception.
 */
#include "core/io/TrackingClosable.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <string>

#include "core/RuntimeConfigProperties.h"

namespace corvane::core {
namespace {

// "binary(mangled+0x1f) [0x...]": demangles the symbol between '(' and '+' when there is one.
std::string describeFrame(const char* symbol) {
  std::string text(symbol);
  const auto open = text.find('(');
  const auto plus = text.find('+', open == std::string::npos ? 0 : open);
  // A frame without a symbol name, such as "app(+0x1f)", has nothing to demangle and is returned
  // as it is.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !demangled) return text;
  std::string result = text.substr(0, open + 1) + demangled + text.substr(plus);
  std::free(demangled);
  return result;
}

}  // namespace

std::string stackTraceText(void* const* frames, int count) {
  if (count <= 0) return {};
  // One allocated block holds all the strings, so a single free suffices; on null each frame
  // prints as "?".
  char** symbols = backtrace_symbols(frames, count);
  std::string trace;
  for (int i = 0; i < count; ++i) {
    trace += "\tat ";
    trace += symbols ? describeFrame(symbols[i]) : std::string("?");
    trace += '\n';
  }
  std::free(symbols);
  return trace;
}

std::string currentStackTrace(int skipFrames) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  return skipFrames < count ? stackTraceText(frames + skipFrames, count - skipFrames) : std::string();
}

void TrackingClosable::assertNotClosed() const {
  if (isClosed()) throw ResourceClosedException(kClosedMessage, closerResponsible());
}

void TrackingClosable::trackClose() {
  if (RuntimeConfigProperties::TRACK_CURSOR_CLOSE()) {
    // Stored before the flag's release store, so a thread that sees the resource closed also sees
    // this site.
    closer_.store(std::make_shared<const CloserResponsible>("Responsible for closing the stream.", currentStackTrace(2)));
  }
  closed_.store(true, std::memory_order_release);
}

}  // namespace corvane::core
