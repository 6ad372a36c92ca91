/*
 * Turns a module identifier into a file path, calls the host's function with it and wraps the text
 * that comes back as a resource. A null answer means there is no such module; an exception is
 * reported and then answered the same way, so the result alone does not tell the two apart.
 * resolveAll goes through resolve and so gives at most one resource.
 */
#include "lib/CallbackCorvResourceResolver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/Utf.h"
#include "lib/Isolate.h"
#include "sdk/CorvResource.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::lib {
namespace {

void reportResolveFailure(const std::string& path, const std::exception_ptr& failure,
                          const Ref<model::LoggingService>& log) {
  // Read anew at each failure; only the exact value "1" counts, so "true" still gives the
  // suppressed line.
  const char* debug = std::getenv("CORVANE_RESOLVER_DEBUG");
  std::string line;
  if (debug && std::strcmp(debug, "1") == 0) {
    // Stays "null" when the exception has an empty message or is not a std::exception.
    std::string message = "null";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      if (*e.what()) message = e.what();
    } catch (...) {
    }
    line = "Error resolving module " + path + ": " + message;
  } else {
    line = "Error resolving module (details suppressed; set CORVANE_RESOLVER_DEBUG=1 to log path/message \u2014 may "
           "expose resolver-controlled data).";
  }
  if (log) {
    log->logError(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

CallbackCorvResourceResolver::CallbackCorvResourceResolver(ResolveModuleCallback callback, void* userData,
                                                           Ref<model::LoggingService> log)
    : callback_(callback), userData_(userData), log_(std::move(log)) {
  if (!callback_) throw std::invalid_argument("Resolver callback cannot be null");
}

std::optional<sdk::CorvResourceRef> CallbackCorvResourceResolver::resolve(const parser::ResourceIdentifier& id) const {
  // Declared outside the try so that the handler can name it; it is still empty when the path
  // conversion itself threw.
  std::string path;
  try {
    path = sdk::NameIdentifierHelper::toCorvFilePath(id);
    const char* text = callback_(ThreadEntry::current(), userData_, path.c_str());
    if (!text) return std::nullopt;
    // The engine's own copy; malformed UTF-8 becomes U+FFFD.
    std::string source = core::toUtf8(core::toUtf16(text));
    return sdk::CorvResourceRef(sdk::DefaultCorvResource::make(path, std::move(source)));
  } catch (...) {
    reportResolveFailure(path, std::current_exception(), log_);
    return std::nullopt;
  }
}

std::vector<sdk::CorvResourceRef> CallbackCorvResourceResolver::resolveAll(const parser::ResourceIdentifier& id) const {
  std::vector<sdk::CorvResourceRef> all;
  if (auto found = resolve(id)) all.push_back(std::move(*found));
  return all;
}

}  // namespace corvane::lib
