#pragma once

#include <string>

#include "core/Immortal.h"
#include "core/Ref.h"

namespace corvane::model {

// The character set used wherever a writer, a conversion between binary and text or the write
// built-in is given no explicit encoding.
class CharsetProviderService : public RefCounted {
 public:
  // The canonical name of the character set.
  virtual std::string fallbackCharset() const = 0;
};

// UTF-8.
class DefaultCharsetProviderService final : public CharsetProviderService {
 public:
  static const Ref<DefaultCharsetProviderService>& instance() {
    static const Ref<DefaultCharsetProviderService> service = core::immortal(new DefaultCharsetProviderService());
    return service;
  }
  std::string fallbackCharset() const override { return "UTF-8"; }

 private:
  DefaultCharsetProviderService() = default;
};

}  // namespace corvane::model
