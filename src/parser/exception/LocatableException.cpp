/*
 * Composes a failure's full text from its message, place and suffix, and caches it for what(),
 * which hands out a pointer into the cached string.
 */
#include "parser/exception/LocatableException.h"

#include "parser/location/CorvLocation.h"

namespace corvane::parser {

std::string LocatableException::getMessage() const {
  LocationRef place = location();
  std::string body = message();
  auto* source = core::dynCast<CorvLocation>(place.get());
  if (source && !UnknownLocation::instance().equals(*source)) {
    body += '\n';
    body += source->locationString();
  }
  return body + messageSuffix();
}

const char* LocatableException::what() const noexcept {
  if (!whatComposed_) {
    try {
      what_ = getMessage();
    } catch (...) {
      // An exception leaving a noexcept function ends the program, so shorter texts are tried. The
      // fallback is cached too.
      try {
        what_ = message();
      } catch (...) {
        what_ = getKind();
      }
    }
    whatComposed_ = true;
  }
  return what_.c_str();
}

}  // namespace corvane::parser
