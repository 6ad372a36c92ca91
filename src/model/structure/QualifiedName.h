#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ObjectBlocks.h"
#include "core/Ref.h"

namespace corvane::model {

// A namespace: a prefix bound to a URI. Both may be empty. Equal when prefix and URI are equal;
// names compare namespaces by URI alone (QualifiedName). Immutable, cheap to copy.
class Namespace {
 public:
  Namespace(std::u16string prefix, std::u16string uri);

  const std::u16string& prefix() const noexcept { return data_->prefix; }
  const std::u16string& uri() const noexcept { return data_->uri; }

  friend bool operator==(const Namespace& a, const Namespace& b) noexcept {
    return a.data_ == b.data_ || (a.data_->prefix == b.data_->prefix && a.data_->uri == b.data_->uri);
  }
  // 37 * (hash(prefix) - 37) + hash(uri).
  std::int32_t hashCode() const noexcept;
  // "Namespace(prefix,uri)".
  std::string toString() const;

 private:
  struct Data final : RefCounted {
    std::u16string prefix;
    std::u16string uri;
  };
  Ref<const Data> data_;
};

// The name of a key or attribute: a local name with an optional namespace. A namespace whose URI
// is empty counts as none for matching and equality but still shows in the text form.
// Immutable, cheap to copy.
class QualifiedName {
 public:
  explicit QualifiedName(std::u16string name, std::optional<Namespace> ns = std::nullopt);
  explicit QualifiedName(std::string_view utf8Name, std::optional<Namespace> ns = std::nullopt);

  const std::u16string& name() const noexcept { return data_->name; }
  const std::optional<Namespace>& ns() const noexcept { return data_->ns; }
  bool hasNamespace() const noexcept { return data_->ns && !data_->ns->uri().empty(); }
  bool emptyNamespace() const noexcept { return !hasNamespace(); }

  // Whether `other` is a name that this name selects: equal local names, and when this name has
  // a namespace, `other` has one with the same URI. Prefixes are never compared. The rule of
  // lookups: a name without namespace selects ns#a, not the reverse.
  bool matches(const QualifiedName& other) const noexcept;
  // Whether removing members by this name removes one named `other`: equal local names, and when
  // this name has a namespace, `other` has the same one, prefix and URI (the same URI under
  // another prefix stays).
  bool removes(const QualifiedName& other) const noexcept;
  // Equal local names, and either both without namespace or both with the same URI (prefixes
  // ignored). Symmetric, so names can be keys of hash tables and sets.
  bool equals(const QualifiedName& other) const noexcept;
  friend bool operator==(const QualifiedName& a, const QualifiedName& b) noexcept { return a.equals(b); }
  // The hash of the local name alone: equal names hash alike.
  std::int32_t hashCode() const noexcept;
  // prefix + "#" + name when a namespace is present (even with an empty URI), else the name.
  std::u16string toText() const;
  std::string toString() const;

  // Identity of the shared record, for callers that cache lookups.
  const void* identity() const noexcept { return data_.get(); }

 private:
  struct Data final : RefCounted {
    std::u16string name;
    std::optional<Namespace> ns;
  };
  explicit QualifiedName(Ref<const Data> data) noexcept : data_(std::move(data)) {}
  Ref<const Data> data_;

 public:
  // Copies of one name handed out without a counted step each (the record's counts taken a batch
  // at a time, as HandleBank's): for a reader that puts one name in a key per record, the keys
  // let go on another thread. Used by one thread at a time.
  class Copies {
   public:
    void reset(const QualifiedName& name) noexcept { data_.reset(name.data_); }
    QualifiedName take() noexcept { return QualifiedName(data_.take()); }

   private:
    core::HandleBank<const Data> data_;
  };
};

}  // namespace corvane::model
