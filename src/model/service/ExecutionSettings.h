#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/OnceValue.h"
#include "core/versioning/CompatibilityFlag.h"
#include "core/versioning/Setting.h"
#include "model/service/MemorySettings.h"

namespace corvane::model {

// The evaluation behaviours that changed between language versions and that the value model
// reads (view "com.ostrandel.cv"). Each accessor computes its value once, under the group's lock.
class ExecutionSettings final : public CVSettings {
 public:
  ExecutionSettings(const Ref<RuntimeSettings>& view, Ref<LanguageLevelService> languageLevelService,
                    Ref<NotificationService> notificationService);

  // "stripTrailingZeroes": decimal texts lose the trailing zeroes of their fraction; on from 2.5,
  // configurable until 2.10.
  bool stripTrailingZeroes() const;
  // True from language level 2.11: eager materialization uses doEagerMaterialization, else
  // legacyEagerMaterialization. Not configurable, not listed.
  bool eagerMaterializationSupport() const;
  // True from language level 2.5: an intersection of object types accepts values through the
  // merge of its object types. Not configurable, not listed.
  bool objectIntersectionAppends() const;

  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::CompatibilityFlag stripTrailingZeroes_;
  core::VersionedBehavior eagerMaterializationSupport_;
  core::VersionedBehavior objectIntersectionAppends_;
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> stripTrailingZeroesValue_, eagerMaterializationSupportValue_,
      objectIntersectionAppendsValue_;
};

// "com.ostrandel.cv.coercionexception.verbose" (default true): coercion errors show the value
// that failed.
class CoercionExceptionSettings final : public CVSettings {
 public:
  explicit CoercionExceptionSettings(const Ref<RuntimeSettings>& view);
  bool verbose() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&verbose_}; }

 private:
  core::SystemSetting<bool> verbose_;
  mutable core::OnceValue<bool> value_;
};

// "com.ostrandel.cv.range.rangeBatch" (default 1000): the elements a range produces between two
// checks of the CPU-time limit.
class RangeSettings final : public CVSettings {
 public:
  explicit RangeSettings(const Ref<RuntimeSettings>& view);
  std::int32_t rangeBatchSize() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&rangeBatch_}; }

 private:
  core::SystemSetting<std::int32_t> rangeBatch_;
  mutable core::OnceValue<std::int32_t> value_;
};

}  // namespace corvane::model
