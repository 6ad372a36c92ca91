/*
 * Records why a selection failed as a kind plus the few fields that kind needs, and builds the
 * matching exception only when raise() or reason() asks for it. Each factory fills the fields that
 * raise() reads for its kind, so a new kind needs both a factory and a case in the switch.
 */
#include "core/exception/SelectionExceptions.h"

namespace corvane::core {

SelectionFailure SelectionFailure::emptyFilter(parser::LocationRef location) noexcept {
  SelectionFailure f(Kind::EmptyFilter);
  f.location_ = std::move(location);
  return f;
}

SelectionFailure SelectionFailure::indexOutOfBounds(parser::LocationRef location, std::int64_t index,
                                                    std::int64_t maxIndex) noexcept {
  SelectionFailure f(Kind::IndexOutOfBounds);
  f.location_ = std::move(location);
  f.index_ = index;
  f.maxIndex_ = maxIndex;
  return f;
}

SelectionFailure SelectionFailure::keyNotFound(parser::LocationRef selectorPlace, model::QualifiedName name) noexcept {
  SelectionFailure f(Kind::KeyNotFound);
  f.location_ = std::move(selectorPlace);
  f.name_.emplace(std::move(name));
  return f;
}

SelectionFailure SelectionFailure::noAttributes(parser::LocationRef location) noexcept {
  SelectionFailure f(Kind::NoAttributes);
  f.location_ = std::move(location);
  return f;
}

SelectionFailure SelectionFailure::noNamespace(parser::LocationRef location) noexcept {
  SelectionFailure f(Kind::NoNamespace);
  f.location_ = std::move(location);
  return f;
}

SelectionFailure SelectionFailure::strictSelectionOverNull(parser::LocationRef selectorPlace) noexcept {
  SelectionFailure f(Kind::StrictSelectionOverNull);
  f.location_ = std::move(selectorPlace);
  return f;
}

// The provider runs on each raise() or reason(), not here. It must be callable and return a
// non-null exception pointer, as std::rethrow_exception requires.
SelectionFailure SelectionFailure::other(std::function<std::exception_ptr()> provider) {
  SelectionFailure f(Kind::Other);
  f.provider_ = std::move(provider);
  return f;
}

// Gets the exception by throwing and catching it, so raise() remains the one place that maps kinds
// to exceptions. If building the exception throws, that other exception is what is returned.
std::exception_ptr SelectionFailure::reason() const {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
}

void SelectionFailure::raise() const {
  switch (kind_) {
    case Kind::EmptyFilter:
      throw EmptyFilterSelectorException(orUnknown(location_));
    case Kind::IndexOutOfBounds:
      throw IndexOutOfBoundsException(orUnknown(location_), index_, maxIndex_);
    case Kind::KeyNotFound:
      // name_ is dereferenced unchecked; keyNotFound() is the factory that fills it, together with
      // this kind.
      throw KeyNotFoundException(location_, *name_);
    case Kind::NoAttributes:
      throw NoAttributesDefinedException(orUnknown(location_));
    case Kind::NoNamespace:
      throw NoNamespaceDefinedException(orUnknown(location_));
    case Kind::StrictSelectionOverNull:
      throw StrictSelectionOverNullSelection(location_);
    case Kind::Other:
      std::rethrow_exception(provider_());
  }
  // Reached only if kind_ matches no case, since each case above leaves by throwing.
  std::terminate();
}

}  // namespace corvane::core
