#pragma once

// What a name means: the declaring (or, for the uses of a declaration, the using) name, the scope
// that holds it and, when it was found in another module, that module's name. Immutable.

#include <cstddef>
#include <optional>
#include <string>

#include "parser/location/ResourceIdentifier.h"

namespace corvane::parser {
class AccessAstNodeAnnotation;
class NameIdentifier;
}  // namespace corvane::parser

namespace corvane::scope {

class VariableScope;

// The scope-analysis view of a declaration's access level; Any lets every declaration through.
enum class Visibility { Any, Public, Private, Internal };

// Public without an access annotation.
Visibility visibilityOf(const parser::NameIdentifier& declaration);

class Reference final {
 public:
  // A reference in the unit itself (no module source).
  Reference(parser::NameIdentifier* referencedNode, VariableScope* scope);
  Reference(parser::NameIdentifier* referencedNode, VariableScope* scope,
            std::optional<parser::ResourceIdentifier> moduleSource);

  parser::NameIdentifier* referencedNode() const noexcept { return referencedNode_; }
  VariableScope* scope() const noexcept { return scope_; }
  const std::optional<parser::ResourceIdentifier>& moduleSource() const noexcept { return moduleSource_; }

  Reference withModuleSource(std::optional<parser::ResourceIdentifier> module) const {
    return Reference(referencedNode_, scope_, std::move(module));
  }

  bool isCrossModule() const noexcept { return moduleSource_.has_value(); }
  bool isLocalReference() const noexcept { return !moduleSource_; }

  parser::AccessAstNodeAnnotation* accessAnnotation() const noexcept { return accessAnnotation_; }
  Visibility visibility() const noexcept { return visibility_; }
  const std::optional<std::string>& component() const noexcept { return component_; }

  // The module the name belongs to (moduleSource, else the unit's own name) + "::" + the name.
  parser::ResourceIdentifier fqnReferenceName() const;
  // Whether the declaration may be used from the accessing module (in the accessing component).
  bool isVisible(const parser::ResourceIdentifier& accessingModule,
                 const std::optional<std::string>& accessingComponent = std::nullopt) const;

  // Name by its equality (text and loader), scope by identity, module by equality.
  bool operator==(const Reference& other) const;
  std::size_t hashCode() const;
  std::string toString() const;

 private:
  parser::NameIdentifier* referencedNode_;
  VariableScope* scope_;
  std::optional<parser::ResourceIdentifier> moduleSource_;
  parser::AccessAstNodeAnnotation* accessAnnotation_;
  Visibility visibility_;
  std::optional<std::string> component_;
};

}  // namespace corvane::scope

template <>
struct std::hash<corvane::scope::Reference> {
  std::size_t operator()(const corvane::scope::Reference& r) const { return r.hashCode(); }
};
