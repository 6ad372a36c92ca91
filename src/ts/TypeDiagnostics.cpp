#include "ts/TypeDiagnostics.h"

#include "ts/printer/CorvTypeEmitter.h"

namespace corvane::ts {

namespace diag {

std::string typeToString(const CorvType* type) {
  return type ? CorvTypeEmitter::toPresentableString(*type, "`", "`", 40) : std::string("`null`");
}

std::string typeText(const CorvType* type) {
  return type ? CorvTypeEmitter::toPresentableString(*type, "", "", 40) : std::string("null");
}

std::string pathText(const SelectionPath* path) { return path ? path->toString() : std::string(); }

bool isEmpty(const SelectionPath* path) { return !path || path->isEmpty(); }

std::string atPath(const SelectionPath* path) { return isEmpty(path) ? "." : " at `" + path->toString() + "`."; }

std::string wholeText(const CorvType* type) { return type ? type->toString(true, true) : std::string("null"); }

std::string argumentCounts(const Types& expected, const Types& actual) {
  auto joined = [](const Types& types) {
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (i > 0) text += ", ";
      text += typeText(types[i]);
    }
    return text;
  };
  std::string text = "Expects `" + std::to_string(expected.size()) + "` argument but got `" +
                     std::to_string(actual.size()) + "`. Expecting: ";
  if (!expected.empty()) text += "(" + joined(expected) + ")";
  return text + ", but got: (" + joined(actual) + ").";
}

}  // namespace diag

CORVANE_TYPE_RELATION_DIAGNOSTICS(CORVANE_DEFINE_DIAGNOSTIC_TEXT)

}  // namespace corvane::ts
