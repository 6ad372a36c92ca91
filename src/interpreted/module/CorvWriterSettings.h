#pragma once

#include <cstdint>
#include <string>

#include "interpreted/module/OnlyDataSettings.h"
#include "module/option/SharedOptions.h"

namespace corvane::interpreted {

// The options of one "application/cv" write, declared in this order: bufferSize, deferred,
// onlyData (declared for symmetry with the reader; a write reads no input), indent (the text of
// one level, "  " by default; empty: one line), ignoreSchema, maxCollectionSize (negative: no
// limit).
class CorvWriterSettings final
    : public WithOnlyData<module::WithDeferred<module::WithBufferSize<module::Settings>>> {
 public:
  const std::u16string& indent() const noexcept { return indent_; }
  bool ignoreSchema() const noexcept { return ignoreSchema_; }
  std::int32_t maxCollectionSize() const noexcept { return maxCollectionSize_; }

  module::OptionMap loadSettingsOptions() const override;
  void writeSettingsValue(const std::string& name, const module::SettingValue& value) override;

 private:
  std::u16string indent_ = u"  ";
  bool ignoreSchema_ = false;
  std::int32_t maxCollectionSize_ = -1;
};

}  // namespace corvane::interpreted
