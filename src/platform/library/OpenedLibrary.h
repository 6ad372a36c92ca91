#pragma once

#include <stdexcept>
#include <string>

namespace corvane::platform {

// A library opened on first use that could not be opened; the text names what needed it, the
// loader's reason and the package. Readers and writers pass it on as it is.
class LibraryUnavailable final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A shared library opened at run time by its soname (RTLD_NOW, its symbols kept local), for the
// dependencies the engine opens on first use. Opening and every symbol lookup record the first
// failure, with the loader's text and the package that installs the library (where known), instead
// of throwing: a caller resolves all it needs, then asks.
// The library stays open for the process (the object may go; its handle is never closed).
class OpenedLibrary {
 public:
  OpenedLibrary(const char* soname, const char* package);

  // The symbol's address as a pointer of type F (null, and a failure recorded, when missing).
  template <class F>
  F resolve(const char* name) {
    return reinterpret_cast<F>(symbol(name));
  }
  bool failed() const noexcept { return !failure_.empty(); }
  const std::string& failure() const noexcept { return failure_; }

 private:
  void* symbol(const char* name);

  void fail(std::string text);

  const char* soname_;
  const char* package_;
  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace corvane::platform
