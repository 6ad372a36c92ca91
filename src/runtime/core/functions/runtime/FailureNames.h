#pragma once

// How try and the nested runs name a failure that is not a script error.

#include <exception>
#include <string>

namespace corvane::runtime {

// The failure's type with its namespaces ("corvane::parser::CompilationException").
std::string failureTypeName(const std::exception& failure);

}  // namespace corvane::runtime
