/*
 * Opens a shared library in the constructor and resolves symbols through its handle, keeping a
 * failure as text instead of throwing.
 */
#include "platform/library/OpenedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace corvane::platform {

OpenedLibrary::OpenedLibrary(const char* soname, const char* package)
    : soname_(soname), package_(package), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_) return;
  const char* error = ::dlerror();
  fail(error ? error : soname);
}

void* OpenedLibrary::symbol(const char* name) {
  // A null handle must not reach dlsym, which on glibc would search the program's global symbols
  // instead.
  if (!handle_) return nullptr;
  void* address = ::dlsym(handle_, name);
  if (!address && failure_.empty()) fail(std::string(soname_) + " has no symbol " + name);
  return address;
}

void OpenedLibrary::fail(std::string text) {
  failure_ = std::move(text);
  if (*package_ != '\0') failure_ += std::string(" (install the package ") + package_ + ")";
}

}  // namespace corvane::platform
