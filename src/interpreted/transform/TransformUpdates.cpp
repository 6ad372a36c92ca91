// References and updates: a resolved name becomes the slot of its unit, or (module slot, member
// slot) for a member of an imported module; updates become updater nodes.

#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/exception/ParseException.h"

namespace corvane::interpreted {

std::optional<NameSlot> DefaultEngineGrammarTransformation::transformReference(const parser::NameIdentifier& name) {
  const auto* reference = name.annotation<ReferenceAnnotation>();
  if (!reference) return std::nullopt;
  return transformReferenceValue(reference->value());
}

NameSlot DefaultEngineGrammarTransformation::transformReferenceValue(const ReferenceValue& value) {
  if (!value.moduleName) return createNameSlot(value.name);
  NameSlot module = createModuleSlot(value.moduleName->name());
  const auto index = static_cast<std::size_t>(module.slot);
  if (index >= moduleVariableTables_.size() || !moduleVariableTables_[index]) {
    throw parser::CorvRuntimeException("Module for " + value.name + " was not defined.", parser::UnknownLocation::ref());
  }
  // The module's table is shared by every importer: read, never extended.
  const std::int32_t member = moduleVariableTables_[index]->indexOf(value.name);
  if (member < 0) {
    throw parser::ParseException("Unable to resolve variable " + value.moduleName->name() + "::" + value.name,
                                 value.location ? value.location : parser::UnknownLocation::ref());
  }
  return NameSlot{value.name, member, std::nullopt}.fqn(module.slot);
}

}  // namespace corvane::interpreted
