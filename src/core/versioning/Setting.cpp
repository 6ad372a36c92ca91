#include "core/versioning/Setting.h"

namespace corvane::core {

const BooleanSettingConverter BooleanSettingConverter::instance;
const IntSettingConverter IntSettingConverter::instance;
const IntegerSettingConverter IntegerSettingConverter::instance;
const LongSettingConverter LongSettingConverter::instance;
const StringSettingConverter StringSettingConverter::instance;

}  // namespace corvane::core
