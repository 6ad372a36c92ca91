#pragma once

#include "ts/Types.h"

namespace corvane::ts {

class TypeHelper;
class CorvTypeResolutionContext;

// The static rules of implicit coercion: the type a value of one type has once converted to fit
// where another is expected. The algebra it needs is the caller's helper (the compilation's, so
// its arena and progress report apply). Answers never carry the inputs' common state.
class TypeCoercer {
 public:
  // The coerced type (the actual type itself when it is assignable), or null when no implicit
  // coercion applies. References met again on their own path give no answer.
  static const CorvType* coerce(const TypeHelper& helper, const CorvType& expected, const CorvType& actual,
                                const CorvTypeResolutionContext* context = nullptr);
  // An object whose "prefix" and "uri" properties are both exactly String types.
  static bool isNamespaceObjectType(const TypeHelper& helper, const ObjectType& object);
  // A new open object of the String properties "prefix" and "uri".
  static const ObjectType* namespaceAsObjectType(TypeArena& arena);
};

}  // namespace corvane::ts
