#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "parser/annotation/AstNodeAnnotation.h"

namespace corvane::parser {

// The visibility of a declaration; three singletons compared by identity.
class Visibility {
 public:
  static const Visibility& Public();
  static const Visibility& Private();
  static const Visibility& Internal();
  // 0 Public, 1 Private, 2 Internal; any other code is refused with CorvRuntimeException (a
  // damaged module must not widen access).
  static const Visibility& fromCode(std::int32_t code);

  const std::string& toString() const noexcept { return name_; }
  std::size_t hashCode() const { return std::hash<std::string>()(name_); }
  Visibility(const Visibility&) = delete;
  Visibility& operator=(const Visibility&) = delete;

 private:
  explicit Visibility(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// The visibility of a declared name, the component that owns it and, when internal, the
// components allowed to use it.
class AccessAstNodeAnnotation final : public AnnotationImpl<AccessAstNodeAnnotation>,
                                      public WithValueAstNodeAnnotation<std::string> {
 public:
  explicit AccessAstNodeAnnotation(const Visibility& visibility, std::optional<std::string> component = std::nullopt,
                                   std::vector<std::string> visibleTo = {})
      : visibility_(&visibility), component_(std::move(component)), visibleTo_(std::move(visibleTo)) {}

  const Visibility& visibility() const noexcept { return *visibility_; }
  const std::optional<std::string>& component() const noexcept { return component_; }
  const std::vector<std::string>& visibleTo() const noexcept { return visibleTo_; }
  // The visibility's name.
  std::string value() const override { return visibility_->toString(); }

  // Whether a reference from the resource `referringName` (in the component `requestingComponent`)
  // may use the declaration held by the module `declaringName`. Absent names equal each other.
  bool canBeAccessedFrom(const std::optional<std::string>& referringName, const std::optional<std::string>& declaringName,
                         const std::optional<std::string>& requestingComponent) const;

  static constexpr auto fields() {
    return std::tuple{field("visibility", &AccessAstNodeAnnotation::visibility_),
                      field("component", &AccessAstNodeAnnotation::component_),
                      field("visibleTo", &AccessAstNodeAnnotation::visibleTo_)};
  }

 private:
  const Visibility* visibility_;
  std::optional<std::string> component_;
  std::vector<std::string> visibleTo_;
};

}  // namespace corvane::parser
