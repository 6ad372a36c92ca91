#pragma once

// Reads the component descriptor files (`META-INF/cv-components.cvl`) a resolver can see: each is
// a document whose body is an array of `{ name: "...", resources: { a::B: ..., ... } }` entries.
// A file that does not parse fails the load; entries of another shape contribute nothing; of two
// clashing components (same name, or a shared module) the first survives, files being read in the
// order of their URLs.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parser/ast/AstNode.h"
#include "parser/component/ComponentManager.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::parser {

class ComponentDescriptorLoader {
 public:
  virtual ~ComponentDescriptorLoader() = default;
  virtual std::vector<ComponentDescriptor> loadComponents() const = 0;
};

class AstBasedComponentDescriptorLoader final : public ComponentDescriptorLoader {
 public:
  static const ResourceIdentifier& DESCRIPTOR_NAME_IDENTIFIER();  // META-INF::cv-components

  explicit AstBasedComponentDescriptorLoader(sdk::ResolverRef resolver) : resolver_(std::move(resolver)) {}

  // Fails with ParseException "Error while parsing component descriptors file: <url>. Reason: …".
  std::vector<ComponentDescriptor> loadComponents() const override;

  static std::vector<ComponentDescriptor> extractComponentsFromAst(const AstNode* node, const std::string& url);
  static std::optional<ComponentDescriptor> extractComponentDescriptor(const AstNode* object, const std::string& url);
  static std::optional<std::vector<std::string>> extractResourcesFromObject(const AstNode* node);
  static std::optional<std::string> extractStringFromNode(const AstNode* node);
  static std::vector<ComponentDescriptor> deduplicateComponents(const std::vector<ComponentDescriptor>& descriptors);

 private:
  sdk::ResolverRef resolver_;
};

}  // namespace corvane::parser
