#pragma once

#include <string_view>

#include "parser/ast/AstKind.h"
#include "ts/CorvType.h"

namespace corvane::ts {

// The built-in types: by the name a script writes ("String", "Date", "Array" ...; 22 names) and by
// the kind of a literal node (13 kinds). Built once per process, shared by every compilation and
// thread, never changed: users clone before they mark.
class SystemCorvTypes {
 public:
  // The table's own instance, or null for a name without entry (names compare exactly).
  static const CorvType* typeByName(std::string_view name);
  // The plain type of a literal of the node's exact kind, or null.
  static const CorvType* getLiteralTypeByNode(parser::AstKind kind);
};

}  // namespace corvane::ts
