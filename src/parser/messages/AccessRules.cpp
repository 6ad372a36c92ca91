/*
 * Decides whether a module name lies at or under a permitted name by a prefix test on canonical
 * names; the list form stops at the first match and refuses everything for an empty list.
 */
#include "parser/messages/AccessRules.h"

#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {

bool permitsModule(std::string_view moduleName, std::string_view permitted) {
  const ResourceIdentifier moduleId(moduleName), permittedId(permitted);
  const std::string& module = moduleId.name();
  const std::string& prefix = permittedId.name();
  if (module.size() < prefix.size() || module.compare(0, prefix.size(), prefix) != 0) return false;
  std::string_view rest = std::string_view(module).substr(prefix.size());
  // For the prefix "a::b", "a::bc" leaves "c" and is refused, while "a::b::c" leaves "::c" and
  // passes. An empty permitted name admits only an empty module name.
  return rest.empty() ||
         (!prefix.empty() && rest.substr(0, ResourceIdentifier::SEPARATOR.size()) == ResourceIdentifier::SEPARATOR);
}

bool permitsModule(std::string_view moduleName, const std::vector<std::string>& permitted) {
  for (const std::string& p : permitted)
    if (permitsModule(moduleName, p)) return true;
  return false;
}

}  // namespace corvane::parser
