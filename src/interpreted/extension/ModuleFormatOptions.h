#pragma once

// The reader and writer options of a data format written as a module, read from the module's
// syntax tree: each field of the settings type of `reader` (its third parameter) declares a reader
// option, each field of that of `writer` (its second) a writer option. The settings type is the
// parameter's declared type, else the type argument of the variable's declared
// `DataFormat<ReaderSettings, WriterSettings>`; object types, unions and intersections of them and
// named types (resolved through the scope graph, across modules) are walked. The field's type
// gives the kind (String, Boolean, Number, else a text option with the empty default), its
// "defaultValue" and "possibleValues" properties the default and the allowed values, its
// documentation (else the field's) the description.

#include "module/option/ModuleOption.h"
#include "module/option/Settings.h"

namespace corvane::parser {
class ParsingContext;
class ScopeGraphResult;
class VarDirective;
}  // namespace corvane::parser

namespace corvane::interpreted {

class ModuleFormatOptions {
 public:
  enum class Side { Reader, Writer };

  // A "defaultValue" that does not convert to the field's kind fails with CorvRuntimeException.
  static module::OptionMap collect(const parser::VarDirective& declaration, Side side,
                                   const parser::ScopeGraphResult& module, parser::ParsingContext& context);
};

}  // namespace corvane::interpreted
