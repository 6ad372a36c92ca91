#pragma once

// What several selector rules share: marks on copies, the names of keys, the name test, the
// language version and the PropertyNotDefined warning.

#include "ts/Types.h"

namespace corvane::ts {

class CorvTypeResolutionContext;
class TypeNode;

namespace selection {

// The type with its optional mark set to `optional`: the type itself when it already is so, else
// a copy (common state carried over). A type parameter is answered as it is.
const CorvType* withOptionalMark(TypeArena& arena, const CorvType* type, bool optional);

// Whether a key's (or an attribute's) name type is accepted by the selected name: a name without
// namespace accepts any namespace, a namespace on the key must be the selector's.
bool acceptsName(const CorvType& keyName, const NameType& selected, CorvTypeResolutionContext& context);

// Whether the code being typed is of language version 2.11 or later.
bool fromVersion2_11(const CorvTypeResolutionContext& context);

// Warns PropertyNotDefined at the node: the name, the local names of the object's literally named
// keys as candidates, the object.
void reportPropertyNotDefined(CorvTypeResolutionContext& context, TypeNode& node, const std::string& name,
                              const ObjectType& object);

}  // namespace selection
}  // namespace corvane::ts
