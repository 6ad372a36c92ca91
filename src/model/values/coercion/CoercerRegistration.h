#pragma once

namespace corvane::model {

// Installs the coercers of the contract, String, Number, Boolean, union and intersection, and
// the simple families behind TypeCoercers. Called by registerRuntimeTypes.
void registerValueCoercers();

}  // namespace corvane::model
