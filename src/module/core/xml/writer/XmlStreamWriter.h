#pragma once

// The namespace bindings of one element's scope, as the XML writer keeps them beside its output
// core.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace corvane::module {

// The namespace bindings made in one element's scope: prefixes to URIs both ways, and the
// default namespace declared there ("" when none).
class LocalNamespaceContext {
 public:
  void addNamespace(const std::u16string& prefix, const std::u16string& uri);
  const std::u16string* getPrefix(const std::u16string& uri) const {
    auto it = uriToPrefix_.find(uri);
    return it == uriToPrefix_.end() ? nullptr : &it->second;
  }
  const std::u16string* getUri(const std::u16string& prefix) const {
    auto it = prefixToUri_.find(prefix);
    return it == prefixToUri_.end() ? nullptr : &it->second;
  }
  const std::u16string& defaultNS() const noexcept { return defaultNS_; }
  void defaultNS(std::u16string uri) { defaultNS_ = std::move(uri); }
  bool empty() const noexcept { return prefixToUri_.empty() && defaultNS_.empty(); }
  void clear();
  friend bool operator==(const LocalNamespaceContext&, const LocalNamespaceContext&) = default;

 private:
  std::unordered_map<std::u16string, std::u16string> uriToPrefix_;
  std::unordered_map<std::u16string, std::u16string> prefixToUri_;
  std::u16string defaultNS_;
};

}  // namespace corvane::module
