#pragma once

#include <cstdint>
#include <string>

#include "parser/location/CorvLocation.h"

namespace corvane::model {

class CorvRuntimePrivilege;

// The runtime errors the services raise. Each is raised here, in one place, with its exact text
// and location, so that the error kinds of the runtime error catalogue replace them in one place.

// "Execution took: <elapsed>ms, which exceeds the max time: <max>ms".
[[noreturn]] void throwExecutionTimeOut(const parser::CorvLocationRef& location, std::int64_t elapsedMillis,
                                        std::int64_t maxMillis);

// "The given required privilege: `<name>` was not being granted for this execution."
[[noreturn]] void throwSecurityPrivilegeViolation(const CorvRuntimePrivilege& privilege,
                                                  const parser::CorvLocationRef& location);

// "The given reader property `<name>` requires: `Root` privilege that was not being granted for
// this execution."
[[noreturn]] void throwSecurityPropertyPrivilegeViolation(const std::string& property,
                                                          const parser::CorvLocationRef& location);

// The message as given.
[[noreturn]] void throwIllegalArgument(const std::string& message, const parser::CorvLocationRef& location);

std::string executionTimeOutMessage(std::int64_t elapsedMillis, std::int64_t maxMillis);

}  // namespace corvane::model
