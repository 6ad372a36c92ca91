/*
 * Turns the notifications of a compilation into deadline tests. The constructor takes a start
 * reading, and the callbacks compare a fresh reading with it, throwing through the notifying call
 * once the limit is passed. No timer or thread interrupts the work, so a stretch without
 * notifications runs on until the next one arrives.
 */
#include "parser/phase/WatchdogParsingListener.h"

#include "parser/exception/ParseException.h"

namespace corvane::parser {

// The start reading comes from the member clock_, since the parameter has been moved from by then.
// clock_ must therefore stay declared before startTime_.
WatchdogParsingListener::WatchdogParsingListener(std::int64_t maxTime, CompilationClock clock)
    : maxTime_(maxTime), clock_(std::move(clock)), startTime_(clock_()) {}

void WatchdogParsingListener::failAfterTimeLimit(const CorvLocationRef& location) const {
  const std::int64_t elapsed = clock_() - startTime_;
  // The limit itself still passes: with maxTime_ 100, an elapsed time of 100 returns and 101
  // throws.
  if (elapsed > maxTime_) throw ParseTimeOutException(elapsed, maxTime_, location);
}

// Names reach listeners as values without a source location: the failure is located nowhere.
void WatchdogParsingListener::check(const ResourceIdentifier&) const { failAfterTimeLimit(UnknownLocation::ref()); }

void WatchdogParsingListener::endCompilation(const ResourceIdentifier& name, bool, std::optional<bool>, const void*) {
  check(name);
}
void WatchdogParsingListener::endPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase,
                                       const PhaseOutcome&) {
  if (!phase.chainsOnly()) check(name);
}
void WatchdogParsingListener::endResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver&,
                                                   const Ref<const sdk::CorvResource>&) {
  check(name);
}
void WatchdogParsingListener::progress() { failAfterTimeLimit(UnknownLocation::ref()); }
void WatchdogParsingListener::startCompilation(const ResourceIdentifier& name) { check(name); }
void WatchdogParsingListener::startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) {
  if (!phase.chainsOnly()) check(name);
}
void WatchdogParsingListener::startResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver&) {
  check(name);
}

}  // namespace corvane::parser
