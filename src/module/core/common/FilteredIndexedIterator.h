#pragma once

// The members of one indexed object whose key matches a wanted name, in document order, found
// from the token index: a member is built and compared only when its key token's stored name
// hash equals the wanted one and its stored key length can hold the wanted name.

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/EvaluationContext.h"
#include "model/structure/Iterator.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/QualifiedName.h"
#include "module/core/common/TokenArray.h"

namespace corvane::module {

// The reader's object sequence supplies how tokens are read and members built. An iterator is
// used by one thread and cannot be restarted.
class FilteredIndexedIterator : public model::Iterator<model::KeyValuePair> {
 public:
  bool hasNext() override;
  // NoSuchElementError ("next on empty iterator") when nothing is left.
  model::KeyValuePair next() override;
  // The list position of the member next answered last.
  std::int64_t lastPosition() const noexcept { return index_; }

 protected:
  // The key is evaluated once, here; positions start to end of the list are examined, both
  // included.
  FilteredIndexedIterator(const model::Value& key, Ref<TokenArray> tokens, Ref<ILongArray> locationCache,
                          std::int64_t start, std::int64_t end, model::EvaluationContext& ctx);

  virtual std::int64_t getTokenIndex(std::int64_t entry) const { return static_cast<std::int64_t>(static_cast<std::uint64_t>(entry) >> 32); }
  virtual std::int32_t getTokenHash(const Token& token) const = 0;
  virtual std::int64_t getKeyLength(const Token& token) const = 0;
  // The hash getTokenHash answers for a key of that name.
  virtual std::int32_t hashCodeCalculator(std::u16string_view name) const = 0;
  virtual model::KeyValuePair getKvpValue(std::int64_t position) = 0;
  // The stored hash equals the wanted one and the stored length is at least the name's.
  virtual bool matchesPreCheck(const Token& token, std::int32_t hash, const model::QualifiedName& name) const {
    return getTokenHash(token) == hash && getKeyLength(token) >= static_cast<std::int64_t>(name.name().size());
  }

  model::EvaluationContext& context() const { return *context_; }
  const model::QualifiedName& keyName() const noexcept { return keyName_; }

 private:
  bool preCheck(std::int64_t position);
  bool setValueOnSuccess(std::int64_t position);

  Ref<TokenArray> tokens_;
  Ref<ILongArray> locationCache_;
  std::int64_t end_;
  Ref<model::EvaluationContext> context_;
  model::QualifiedName keyName_;
  std::optional<std::int32_t> searchHash_;  // computed on the first examination
  std::int64_t index_;
  std::optional<model::KeyValuePair> nextValue_;
  bool nextValueDefined_ = false;
};

}  // namespace corvane::module
