/*
 * Keeps the two lookup directions of one scope filled together and empties a scope, default
 * namespace included, for reuse.
 */
#include "module/core/xml/writer/XmlStreamWriter.h"

namespace corvane::module {

void LocalNamespaceContext::addNamespace(const std::u16string& prefix, const std::u16string& uri) {
  uriToPrefix_[uri] = prefix;
  prefixToUri_[prefix] = uri;
}

void LocalNamespaceContext::clear() {
  uriToPrefix_.clear();
  prefixToUri_.clear();
  defaultNS_.clear();
}

}  // namespace corvane::module
