#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"

namespace corvane::parser {

// The value behind every name: a module path whose elements are joined by "::" and an optional
// loader name (written before a "!"). It is what a location names as its resource and what the
// syntax-tree node NameIdentifier holds. Immutable and cheap to copy (one shared, counted buffer),
// so locations can carry it across threads and beyond the compilation that made it.
//
// The element list is the sequence of maximal runs of characters other than ':'. The name text is
// kept in its canonical form, the elements joined by "::": a single colon, a run of three or more
// colons and leading or trailing separators are normalised on construction, so "a:b" and "a::b"
// are one name, and two identifiers are equal exactly when their elements and loaders are.
class ResourceIdentifier {
 public:
  static constexpr std::string_view SEPARATOR = "::";

  explicit ResourceIdentifier(std::string_view name);
  ResourceIdentifier(std::string_view name, std::optional<std::string> loader);

  // "anonymous" without loader: the resource of the undetermined location.
  static const ResourceIdentifier& anonymous();

  const std::string& name() const noexcept { return data_->name; }
  const std::optional<std::string>& loader() const noexcept { return data_->loader ? *data_->loader : kNoLoader; }

  // loader + "!" + name when a loader is present, else the name.
  std::string fullQualifiedName() const;
  const std::string& toString() const noexcept { return name(); }

  std::vector<std::string> nameElements() const;
  std::size_t elementCount() const noexcept;

  // The last element, without loader. A name without elements has none: fails with
  // CorvRuntimeException.
  ResourceIdentifier localName() const;
  // All elements but the last, with the same loader; absent for fewer than two elements.
  std::optional<ResourceIdentifier> parent() const;
  bool isLocalReference() const noexcept { return elementCount() < 2; }
  // name + "::" + element, without loader.
  ResourceIdentifier child(std::string_view element) const;

  // "host!a::b" gives loader host and name a::b; never fails.
  static ResourceIdentifier fromFQN(std::string_view text);
  static ResourceIdentifier fromElements(const std::vector<std::string>& elements,
                                         std::optional<std::string> loader = std::nullopt);

  bool operator==(const ResourceIdentifier& other) const noexcept {
    return data_ == other.data_ || (data_->name == other.data_->name && loader() == other.loader());
  }
  std::size_t hashCode() const noexcept;

 private:
  // Nearly every name has no loader: it is kept apart, absent as a null pointer.
  struct Data final : core::RefCounted {
    std::string name;
    std::unique_ptr<const std::optional<std::string>> loader;
  };
  static inline const std::optional<std::string> kNoLoader{};
  Ref<const Data> data_;
};

}  // namespace corvane::parser

template <>
struct std::hash<corvane::parser::ResourceIdentifier> {
  std::size_t operator()(const corvane::parser::ResourceIdentifier& id) const noexcept { return id.hashCode(); }
};
