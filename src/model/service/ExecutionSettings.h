#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/OnceValue.h"
#include "core/versioning/CompatibilityFlag.h"
#include "core/versioning/Setting.h"
#include "model/service/SettingsGroup.h"

namespace corvane::model {

// Evaluation behaviours that changed between language versions (view "com.ostrandel.cv").
// Flags compute their value once, on the first read; so does the stack size. The nine flags are
// made together on the first read of one or of the member list: a run that asks only the stack
// size or a language-level behaviour makes none.
class ExecutionSettings final : public CVSettings {
 public:
  explicit ExecutionSettings(const FlagContext& context);
  ~ExecutionSettings() override;

  std::int32_t stackSize() const;
  bool dateMinusCompatibility() const;
  bool selectAlwaysFirst() const;
  bool disableExceptionHandlingOnDefaultOperator() const;
  bool stripTrailingZeroes() const;
  bool stableOrderBy() const;
  bool surrogateCharCodeSupport() const;
  bool base64ChunksEnabled() const;
  // Fixed by the language level.
  bool objectIntersectionAppends() const { return objectIntersectionAppends_.get(); }
  bool strictToBigInt() const { return strictToBigInt_.get(); }
  bool eagerMaterializationSupport() const { return eagerMaterializationSupport_.get(); }

  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  struct Flags;
  const Flags& flags() const;

  FlagContext context_;
  core::SystemSetting<std::int32_t> stackSize_;
  core::VersionedBehavior objectIntersectionAppends_;
  core::VersionedBehavior strictToBigInt_;
  core::VersionedBehavior eagerMaterializationSupport_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::int32_t> stackSizeValue_;
  mutable core::OnceValue<std::unique_ptr<const Flags>> flags_;
};

// Hiding of library functions newer than the script's level (view "pelko.cv.functions"). Lists
// no members, so its flags cannot be queried by name.
class FunctionSettings final : public CVSettings {
 public:
  explicit FunctionSettings(const FlagContext& context);

  bool filterSince() const { return hideBasedOnLanguageLevel_.get(); }
  bool filterComponentSince() const { return hideBasedOnComponentLanguageLevel_.get(); }
  std::vector<const core::SettingDeclaration*> settings() const override { return {}; }

 private:
  core::CompatibilityFlag hideBasedOnLanguageLevel_;
  core::CompatibilityFlag hideBasedOnComponentLanguageLevel_;
};

// Switches of the compilation front end (view "pelko.cv"); reached only through the flag query.
class ParsingContextSettings final : public CVSettings {
 public:
  explicit ParsingContextSettings(const FlagContext& context);
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::SystemSetting<bool> removeShadowedImplicitInputs_;
  core::CompatibilityFlag deterministicFunctionsOrdering_;
  core::CompatibilityFlag varsMaterializationPass_;
};

// Switches of the interoperation with host objects (view "com.ostrandel.cv.host"); reached only
// through the flag query.
class HostSettings final : public CVSettings {
 public:
  explicit HostSettings(const FlagContext& context);
  std::vector<const core::SettingDeclaration*> settings() const override;

 private:
  core::SystemSetting<std::int32_t> stacktrace_;
  core::PlatformAwareCompatibilityFlag disableSetAccessible_;
  core::CompatibilityFlag honourBeanDefinitionAccessor_;
  core::PlatformAwareCompatibilityFlag enabledClassDefinitionLookup_;
  core::CompatibilityFlag outputTypesAsString_;
  core::CompatibilityFlag perAppHostBeanCache_;
};

// Whether coercion errors show the value (view "com.ostrandel.cv.coercionexception").
class CoercionExceptionSettings final : public CVSettings {
 public:
  explicit CoercionExceptionSettings(const Ref<RuntimeSettings>& view);
  bool verbose() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&verbose_}; }

 private:
  core::SystemSetting<bool> verbose_;
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> verboseValue_;
};

// Chunked reading of large text (view "com.ostrandel.cv.buffered_char_sequence").
class BufferedCharSequenceSettings final : public CVSettings {
 public:
  explicit BufferedCharSequenceSettings(const Ref<RuntimeSettings>& view);
  bool enabled() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&enabled_}; }

 private:
  core::SystemSetting<bool> enabled_;
  mutable std::mutex lock_;
  mutable core::OnceValue<bool> enabledValue_;
};

// Numeric ranges as arrays (view "com.ostrandel.cv.range").
class RangeSettings final : public CVSettings {
 public:
  explicit RangeSettings(const Ref<RuntimeSettings>& view);
  // Elements produced between two checks of the time limit.
  std::int32_t rangeBatchSize() const;
  std::vector<const core::SettingDeclaration*> settings() const override { return {&rangeBatch_}; }

 private:
  core::SystemSetting<std::int32_t> rangeBatch_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::int32_t> rangeBatchValue_;
};

}  // namespace corvane::model
