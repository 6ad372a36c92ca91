#include "platform/library/OpenedLibrary.h"

#include <dlfcn.h>

namespace corvane::platform {

OpenedLibrary::OpenedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_) return;
  const char* error = ::dlerror();
  failure_ = error ? error : soname;
}

void* OpenedLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* address = ::dlsym(handle_, name);
  if (!address && failure_.empty()) failure_ = std::string("no symbol ") + name;
  return address;
}

}  // namespace corvane::platform
