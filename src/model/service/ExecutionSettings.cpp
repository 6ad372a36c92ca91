#include "model/service/ExecutionSettings.h"

namespace corvane::model {

namespace {
utils::CorvaneVersion version(int major, int minor) { return utils::CorvaneVersion(major, minor); }
}  // namespace

ExecutionSettings::ExecutionSettings(const Ref<RuntimeSettings>& view, Ref<LanguageLevelService> languageLevelService,
                                     Ref<NotificationService> notificationService)
    : stripTrailingZeroes_(true, false, "stripTrailingZeroes",
                           "Since 2.5 the trailing zeroes of decimal numbers are removed by default. Set this property "
                           "to `false` to keep them.",
                           view, std::nullopt, version(2, 5), version(2, 10), version(2, 5), languageLevelService,
                           std::move(notificationService)),
      eagerMaterializationSupport_(languageLevelService, version(2, 11), true),
      objectIntersectionAppends_(std::move(languageLevelService), version(2, 5), true) {}

bool ExecutionSettings::stripTrailingZeroes() const {
  return stripTrailingZeroesValue_.get(lock_, [this] { return stripTrailingZeroes_.get(); });
}

bool ExecutionSettings::eagerMaterializationSupport() const {
  return eagerMaterializationSupportValue_.get(lock_, [this] { return eagerMaterializationSupport_.get(); });
}

bool ExecutionSettings::objectIntersectionAppends() const {
  return objectIntersectionAppendsValue_.get(lock_, [this] { return objectIntersectionAppends_.get(); });
}

std::vector<const core::SettingDeclaration*> ExecutionSettings::settings() const { return {&stripTrailingZeroes_}; }

CoercionExceptionSettings::CoercionExceptionSettings(const Ref<RuntimeSettings>& view)
    : verbose_(true, "verbose",
               "By default, adds to coercion exceptions more information about data that fails to coerce. When this "
               "property is set to `false`, Corvane does not display the additional metadata.",
               view) {}

bool CoercionExceptionSettings::verbose() const {
  return value_.get([this] { return verbose_.get(core::BooleanSettingConverter::instance); });
}

RangeSettings::RangeSettings(const Ref<RuntimeSettings>& view)
    : rangeBatch_(1000, "rangeBatch", "Returns the size of the range batches before it cheques the CPU quota limit",
                  view) {}

std::int32_t RangeSettings::rangeBatchSize() const {
  return value_.get([this] { return rangeBatch_.get(core::IntSettingConverter::instance); });
}

}  // namespace corvane::model
