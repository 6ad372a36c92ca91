#pragma once

namespace corvane::model {

// Installs the coercers of Binary, the object types, Array, Range, Key, Name, the two pair types,
// Namespace, Attributes, Regex and Uri behind TypeCoercers.
void registerStructureCoercers();

}  // namespace corvane::model
