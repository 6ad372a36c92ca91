/*
 * Puts a LimitedOutputStream over the given stream, which moves into it along with the settings
 * and the maximum size.
 */
#include "core/io/OutputStreamWrapper.h"

#include "model/service/SettingsService.h"
#include "module/AutoPersistedOutputStream.h"

namespace corvane::core {

Ref<OutputStream> LimitedOutputStreamWrapper::wrap(Ref<OutputStream> stream) const {
  return makeRef<module::LimitedOutputStream>(std::move(stream), settings_, maxSize_);
}

}  // namespace corvane::core
