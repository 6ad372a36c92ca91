#include "model/service/LanguageLevelService.h"

#include "core/Immortal.h"

namespace corvane::model {

const Ref<DefaultLanguageLevelService>& DefaultLanguageLevelService::instance() {
  static const Ref<DefaultLanguageLevelService> service = core::immortal(new DefaultLanguageLevelService());
  return service;
}

utils::CorvaneVersion DefaultLanguageLevelService::get() const {
  return version_.get([] { return utils::CorvaneVersion::apply("2.12.2"); });
}

}  // namespace corvane::model
