#pragma once

#include "core/Ref.h"

namespace corvane::core {

// Publishes a process-wide object: exempt from counting and never deleted.
template <class T>
Ref<T> immortal(T* object) {
  object->makeImmortal();
  return Ref<T>(object);
}

}  // namespace corvane::core
