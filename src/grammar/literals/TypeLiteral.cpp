/*
 * Answers whether a name is a system type by looking it up in one hash set of the TypeLiteral
 * constants. isSystemType goes through systemTypes, so the lookup and callers that want the whole
 * set share the same data.
 */
#include "grammar/literals/TypeLiteral.h"

namespace corvane::grammar {

const std::unordered_set<std::string_view>& TypeLiteral::systemTypes() {
  // Built on the first call and kept for later ones; C++ guarantees that concurrent first calls
  // construct it once. The entries are views of string literals, so no characters are copied and
  // the entries stay valid. A constant added to the header counts as a system type only once it is
  // listed here as well.
  static const std::unordered_set<std::string_view> names = {STRING,
                                                             ARRAY,
                                                             ANY,
                                                             OBJECT,
                                                             BOOLEAN,
                                                             NUMBER,
                                                             RANGE,
                                                             REGEX,
                                                             URI,
                                                             DATE,
                                                             TYPE,
                                                             TIME,
                                                             NOTHING,
                                                             DATE_TIME,
                                                             LOCAL_DATE_TIME,
                                                             LOCAL_TIME,
                                                             TIME_ZONE,
                                                             PERIOD,
                                                             BINARY,
                                                             NULL_TYPE,
                                                             KEY,
                                                             KEY_VALUE_PAIR,
                                                             ATTRIBUTES,
                                                             NAME,
                                                             NAME_VALUE_PAIR,
                                                             NAMESPACE,
                                                             SCHEMA,
                                                             SCHEMA_PROPERTY,
                                                             FUNCTION};
  // Callers get a reference to the shared set, not a copy. Its iteration order is unspecified, so
  // output that needs a stable order must sort the names.
  return names;
}

// Views hash and compare by content, so a name cut out of script text matches: "Date" is found,
// "date" and "LocalDate" are not.
bool TypeLiteral::isSystemType(std::string_view name) { return systemTypes().count(name) != 0; }

}  // namespace corvane::grammar
