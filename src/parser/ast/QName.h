#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace corvane::parser {

// A qualified property name of the type checker: a local name and an optional namespace.
// matchesAllNs (not part of equality) makes it match a property whatever its namespace.
struct QName {
  std::string name;
  std::optional<std::string> ns{};
  bool matchesAllNs = false;

  bool operator==(const QName& other) const { return name == other.name && ns == other.ns; }

  bool matchesPattern(const QName& other) const {
    if (matchesAllNs || other.matchesAllNs) return name == other.name;
    return *this == other;
  }

  // Whether a selector with this name selects the property `this`.
  bool selectedBy(const QName& selector) const {
    if (selector.ns) return ns && *ns == *selector.ns && name == selector.name;
    return name == selector.name;
  }

  std::size_t hashCode() const {
    std::size_t h = std::hash<std::string>()(name);
    return ns ? h * 31 + std::hash<std::string>()(*ns) : h;
  }
  std::string toString() const { return "QName(" + name + "," + (ns ? "Some(" + *ns + ")" : "None") + ")"; }
};

}  // namespace corvane::parser

template <>
struct std::hash<corvane::parser::QName> {
  std::size_t operator()(const corvane::parser::QName& q) const noexcept { return q.hashCode(); }
};
