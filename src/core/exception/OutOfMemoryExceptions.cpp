/*
 * Replaces a plain std::bad_alloc with one whose text says where memory ran out. Both rethrow
 * functions must be called while an exception is being handled, since a bare throw without one
 * calls std::terminate.
 */
#include "core/exception/OutOfMemoryExceptions.h"

#include "parser/location/CorvLocation.h"

namespace corvane::core {

OutOfMemoryText outOfMemoryText(std::string sentence, const parser::Location* where) {
  const auto* source = core::dynCast<parser::CorvLocation>(where);
  if (source && !parser::UnknownLocation::instance().equals(*source)) sentence += "\n" + source->locationString();
  return std::make_shared<const std::string>(std::move(sentence));
}

ScriptOutOfMemoryException::ScriptOutOfMemoryException(const parser::Location& where)
    : NamedOutOfMemory(outOfMemoryText("Memory ran out while running the script.", &where)) {}

void rethrowNamingScriptMemory(const parser::Location& where) {
  try {
    // NamedOutOfMemory derives from std::bad_alloc, so its handler must come first or a failure
    // already named would be named again. Exceptions of other types leave unchanged.
    throw;
  } catch (const NamedOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ScriptOutOfMemoryException(where);
  }
}

void rethrowNamingMemory(const OutOfMemoryText& text) {
  try {
    throw;
  } catch (const NamedOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw NamedOutOfMemory(text);
  }
}

}  // namespace corvane::core
