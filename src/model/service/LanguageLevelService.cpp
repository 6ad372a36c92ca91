/*
 * Answers the language level with the engine's own version, asked for on each call, through one
 * instance shared by the process.
 */
#include "model/service/LanguageLevelService.h"

#include "core/Immortal.h"

namespace corvane::model {

const Ref<DefaultLanguageLevelService>& DefaultLanguageLevelService::instance() {
  static const Ref<DefaultLanguageLevelService> service = core::immortal(new DefaultLanguageLevelService());
  return service;
}

utils::CorvaneVersion DefaultLanguageLevelService::get() const {
  return utils::CorvaneVersion::engine();
}

}  // namespace corvane::model
