#pragma once

#include <vector>

#include "grammar/OpIdentifier.h"
#include "model/values/FunctionValue.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"

namespace corvane::runtime {

// The operator classes of each operator symbol, in overload order (the first that accepts the
// operands wins): what the script compiler builds for one operator expression. Every call makes
// new instances at the expression's location. Symbols the table does not serve (the selectors)
// give an empty array and a null value.
//
// A site's executor takes its overloads as `SiteOverloads`: the first one (the choice for the
// operands it takes by class, nearly every call) made at once, the others only when a search
// first needs them.
struct SiteOverloads {
  // Null for a symbol the table does not serve, and where locateFirst makes it on need.
  model::FunctionValueRef first;
  // The first overload at a location, for a site that makes it on first need (binarySite,
  // unarySite); null where `first` is made.
  model::FunctionValueRef (*locateFirst)(const parser::LocationRef&) = nullptr;
  // Process-wide instances of the overloads' classes in overload order, never destroyed, for what
  // a class answers alone (parameters and their types); null for a symbol outside the tables.
  const std::vector<model::FunctionValueRef>* shapes = nullptr;
  // Every overload at a location, as binaryOverloads or unaryOverloads makes them; null for a
  // symbol outside the tables.
  std::vector<model::FunctionValueRef> (*locate)(const parser::LocationRef&) = nullptr;
};

struct OperatorTables {
  // asMaterialize: the materialize flag of the as operator (whether its type needs a fully read
  // value); the other symbols ignore it.
  static std::vector<model::FunctionValueRef> binaryOverloads(const grammar::BinaryOpIdentifier& id,
                                                              const parser::LocationRef& location,
                                                              bool asMaterialize = false);
  static std::vector<model::FunctionValueRef> unaryOverloads(const grammar::UnaryOpIdentifier& id,
                                                             const parser::LocationRef& location);
  // The same as a site's executor takes them (SiteOverloads).
  static SiteOverloads binaryOverloadsAt(const grammar::BinaryOpIdentifier& id, const parser::LocationRef& location,
                                         bool asMaterialize = false);
  static SiteOverloads unaryOverloadsAt(const grammar::UnaryOpIdentifier& id, const parser::LocationRef& location);
  // The same without the first overload made (locateFirst makes it at the site's location); not
  // for `as`, whose overload takes its flag (an empty value).
  static SiteOverloads binarySite(const grammar::BinaryOpIdentifier& id);
  static SiteOverloads unarySite(const grammar::UnaryOpIdentifier& id);
  // The overloads grouped under the symbol's display name (OverloadedFunctionValue::createValue).
  static Ref<const OverloadedFunctionValue> binaryOperator(const grammar::BinaryOpIdentifier& id,
                                                           const parser::LocationRef& location,
                                                           bool asMaterialize = false);
  static Ref<const OverloadedFunctionValue> unaryOperator(const grammar::UnaryOpIdentifier& id,
                                                          const parser::LocationRef& location);
};

}  // namespace corvane::runtime
