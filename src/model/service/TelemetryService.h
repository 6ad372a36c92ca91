#pragma once

#include "core/Ref.h"

namespace corvane::model {

// Handles telemetry events. The engine has no implementation: the service manager answers one
// only when the embedding code registers it.
class TelemetryService : public RefCounted {};

}  // namespace corvane::model
