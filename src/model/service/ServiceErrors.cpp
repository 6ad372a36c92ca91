/*
 * Composes the texts of the services' runtime errors and throws each one as a
 * CorvRuntimeException. Every thrower here ends in raise(), which also settles the location, so
 * none of them returns to its caller.
 */
#include "model/service/ServiceErrors.h"

#include "model/service/SecurityManagerService.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::model {
namespace {

// A null location is replaced by UnknownLocation, so the exception is built with a location object
// either way.
[[noreturn]] void raise(std::string message, const parser::CorvLocationRef& location) {
  throw parser::CorvRuntimeException(std::move(message), location ? parser::LocationRef(location) : parser::UnknownLocation::ref());
}

}  // namespace

std::string executionTimeOutMessage(std::int64_t elapsedMillis, std::int64_t maxMillis) {
  return "Execution took: " + std::to_string(elapsedMillis) + "ms, which exceeds the max time: " +
         std::to_string(maxMillis) + "ms";
}

void throwExecutionTimeOut(const parser::CorvLocationRef& location, std::int64_t elapsedMillis, std::int64_t maxMillis) {
  raise(executionTimeOutMessage(elapsedMillis, maxMillis), location);
}

// The wording equals that of SecurityPrivilegeViolation::message(), which composes it separately;
// a change to one text has to be made in the other to keep them the same.
void throwSecurityPrivilegeViolation(const CorvRuntimePrivilege& privilege, const parser::CorvLocationRef& location) {
  raise("The given required privilege: `" + privilege.name() + "` was not being granted for this execution.", location);
}

void throwSecurityPropertyPrivilegeViolation(const std::string& property, const parser::CorvLocationRef& location) {
  raise("The given reader property `" + property + "` requires: `" + CorvRuntimePrivilege::Root().name() +
            "` privilege that was not being granted for this execution.",
        location);
}

void throwIllegalArgument(const std::string& message, const parser::CorvLocationRef& location) { raise(message, location); }

}  // namespace corvane::model
