/*
 * Supplies the fixed parts of content errors: the two coercion errors name their target type and
 * wrap the offending text in a callback, and the consumed-value factories compose their message at
 * once.
 */
#include "core/exception/ValueContentExceptions.h"

#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"

namespace corvane::core {

// The callback owns the text and needs no context, so it can still be rendered after the
// evaluation context is closed.
InvalidBooleanException::InvalidBooleanException(parser::LocationRef location, model::TypeRef sourceType,
                                                 std::string text)
    : UnsupportedTypeCoercionException(std::move(location), std::move(sourceType),
                                       model::RuntimeTypes::ref(model::TypeKind::Boolean),
                                       [text = std::move(text)] { return text; }) {}

// The source type is always String here, whereas the Boolean error takes it from the raiser.
InvalidNumberException::InvalidNumberException(parser::LocationRef location, std::string text)
    : UnsupportedTypeCoercionException(std::move(location), model::RuntimeTypes::ref(model::TypeKind::String),
                                       model::RuntimeTypes::ref(model::TypeKind::Number),
                                       [text = std::move(text)] { return text; }) {}

// Takes no location, so the error carries the unknown one.
ConsumedValueException ConsumedValueException::index(std::int64_t index) {
  return ConsumedValueException(parser::UnknownLocation::ref(), "Accessing an already consumed index " +
                                                                    std::to_string(index) + " in a Streaming processing.");
}

ConsumedValueException ConsumedValueException::reread(parser::LocationRef location, const std::string& kind) {
  return ConsumedValueException(std::move(location),
                                "The " + kind + " was already read from its source and cannot be read again; "
                                "materialize it before reading it twice.");
}

}  // namespace corvane::core
