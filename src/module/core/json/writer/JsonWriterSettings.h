#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "module/option/SharedOptions.h"

namespace corvane::module {

// The options of one JSON write, declared in this order: writeAttributes, bufferSize, deferred,
// encoding, duplicateKeyAsArray, indent, skipNullOn ("arrays", "objects" or "everywhere"; any
// other text leaves out nothing).
class JsonWriterSettings final
    : public WithSkipNull<
          WithIndent<WithDuplicateKeyAsArray<WithEncoding<WithDeferred<WithBufferSize<WithWriteAttributes<Settings>>>>>>> {
 public:
  explicit JsonWriterSettings(const DataFormat& format) : format_(format) {}

  const DataFormat& dataFormat() const override { return format_; }
  std::set<SettingValue> possibleToSkipNullsOn() const override {
    return {std::string("arrays"), std::string("objects"), std::string("everywhere")};
  }
  std::string skipOnNullDescriptionUrl() const override { return "data-format/json/skipNullOn.asciidoc"; }

  // Fixed at their first request.
  bool skipNullOnArrays() const { return flags().arrays; }
  bool skipNullOnObjects() const { return flags().objects; }

 private:
  struct Flags {
    bool arrays;
    bool objects;
  };
  // Read once; later requests take no lock.
  const Flags& flags() const {
    std::call_once(once_, [this] {
      const auto& where = skipNullOn();
      flags_ = Flags{where && (*where == "arrays" || *where == "everywhere"),
                     where && (*where == "objects" || *where == "everywhere")};
    });
    return flags_;
  }

  const DataFormat& format_;
  mutable std::once_flag once_;
  mutable Flags flags_{};
};

}  // namespace corvane::module
