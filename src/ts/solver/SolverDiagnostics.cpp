/*
 * Expands the solver's list of diagnostics into their text definitions.
 */
#include "ts/solver/SolverDiagnostics.h"

namespace corvane::ts {

CORVANE_SOLVER_DIAGNOSTICS(CORVANE_DEFINE_DIAGNOSTIC_TEXT)

}  // namespace corvane::ts
