#pragma once

#include <string>

#include "core/Ref.h"

namespace corvane::model {

// Handles telemetry events. The engine has no implementation: the service manager answers one
// only when the embedding code registers it.
class TelemetryService : public RefCounted {
 public:
  // Around the first read of a script input: the reader's name ("Json") and the input's name.
  virtual void inputReadStarted(const std::string& readerName, const std::string& inputName) {
    (void)readerName, (void)inputName;
  }
  virtual void inputReadEnded(const std::string& readerName, const std::string& inputName) {
    (void)readerName, (void)inputName;
  }
};

}  // namespace corvane::model
