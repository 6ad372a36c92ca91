/*
 * Builds each stream once in a function-local static, whose initialisation is thread-safe, over a
 * libstdc++ buffer that forwards to the C FILE.
 */
#include "utils/StandardStreams.h"

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>

namespace corvane::utils {

namespace {

struct StdioStream {
  explicit StdioStream(std::FILE* file) : buffer(file), stream(&buffer) {}
  // Declared before the stream, which is constructed from its address.
  __gnu_cxx::stdio_sync_filebuf<char> buffer;
  std::ostream stream;
};

}  // namespace

std::ostream& standardOutput() {
  static StdioStream* const out = new StdioStream(stdout);
  return out->stream;
}

std::ostream& standardError() {
  static StdioStream* const err = [] {
    auto* made = new StdioStream(stderr);
    made->stream.setf(std::ios_base::unitbuf);
    return made;
  }();
  return err->stream;
}

}  // namespace corvane::utils
