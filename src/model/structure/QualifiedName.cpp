/*
 * Two small value types over shared immutable records, with the rules for comparing them. A
 * constructor fills a fresh record and then stores it as const. The three name comparisons start
 * from the local name and differ only in how strictly they treat the namespace.
 */
#include "model/structure/QualifiedName.h"

#include <cstring>

#include "core/Utf.h"
#include "model/structure/TextHash.h"

namespace corvane::model {

Namespace::Namespace(std::u16string prefix, std::u16string uri) {
  auto data = makeRef<Data>();
  data->prefix = std::move(prefix);
  data->uri = std::move(uri);
  data_ = std::move(data);
}

std::int32_t Namespace::hashCode() const noexcept {
  const auto p = static_cast<std::uint32_t>(textHash(prefix()));
  // Computed unsigned so that overflow wraps, where signed overflow would be undefined. Text
  // hashes of 40 and 5 give 37 * 3 + 5 = 116.
  return static_cast<std::int32_t>(37u * (p - 37u) + static_cast<std::uint32_t>(textHash(uri())));
}

std::string Namespace::toString() const {
  return "Namespace(" + core::toUtf8(prefix()) + "," + core::toUtf8(uri()) + ")";
}

QualifiedName::QualifiedName(std::u16string name, std::optional<Namespace> ns) {
  auto data = makeRef<Data>();
  data->name = std::move(name);
  data->ns = std::move(ns);
  data_ = std::move(data);
}

QualifiedName::QualifiedName(std::string_view utf8Name, std::optional<Namespace> ns)
    : QualifiedName(core::toUtf16(utf8Name), std::move(ns)) {}

namespace {

// Equal texts, compared as bytes after their lengths.
bool sameNameText(const std::u16string& a, const std::u16string& b) noexcept {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

bool QualifiedName::matches(const QualifiedName& other) const noexcept {
  if (!sameNameText(name(), other.name())) return false;
  if (emptyNamespace()) return true;
  if (other.emptyNamespace()) return false;
  // Both optionals hold a value here, as the two checks above ruled out a missing namespace on
  // either side.
  return ns()->uri() == other.ns()->uri();
}

bool QualifiedName::removes(const QualifiedName& other) const noexcept {
  if (!sameNameText(name(), other.name())) return false;
  if (emptyNamespace()) return true;
  return other.hasNamespace() && *ns() == *other.ns();
}

bool QualifiedName::equals(const QualifiedName& other) const noexcept {
  if (!sameNameText(name(), other.name())) return false;
  // One name with a namespace and one without are unequal in either order, which keeps the
  // relation symmetric.
  if (emptyNamespace() || other.emptyNamespace()) return emptyNamespace() && other.emptyNamespace();
  return ns()->uri() == other.ns()->uri();
}

std::int32_t QualifiedName::hashCode() const noexcept { return textHash(name()); }

std::u16string QualifiedName::toText() const {
  // Tests the optional, not hasNamespace(), so prefix p with an empty URI gives p#a although that
  // name equals plain a. Equal names can therefore differ in text.
  if (!ns()) return name();
  std::u16string text = ns()->prefix();
  text += u'#';
  text += name();
  return text;
}

std::string QualifiedName::toString() const { return core::toUtf8(toText()); }

}  // namespace corvane::model
