#pragma once

// Fails a compilation at the first notification after its time limit: raises
// ParseTimeOutException out of the notifying call. Composite and enriched phases are not watched
// (the phases inside them are).

#include <cstdint>

#include "parser/location/CorvLocation.h"
#include "parser/phase/listener/CompilationClock.h"
#include "parser/phase/listener/ParsingNotificationListener.h"

namespace corvane::parser {

class WatchdogParsingListener final : public ParsingNotificationListener {
 public:
  // The clock starts now.
  explicit WatchdogParsingListener(std::int64_t maxTime, CompilationClock clock = monotonicMillis);

  std::int64_t maxTime() const noexcept { return maxTime_; }
  std::int64_t startTime() const noexcept { return startTime_; }

  // Raises ParseTimeOutException when more than maxTime ms have passed.
  void failAfterTimeLimit(const CorvLocationRef& location) const;

  void endCompilation(const ResourceIdentifier& name, bool, std::optional<bool>, const void*) override;
  void endPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase, const PhaseOutcome&) override;
  void endResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver&,
                            const Ref<const sdk::CorvResource>&) override;
  void progress() override;
  void startCompilation(const ResourceIdentifier& name) override;
  void startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) override;
  void startResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver&) override;

 private:
  void check(const ResourceIdentifier& name) const;

  std::int64_t maxTime_;
  CompilationClock clock_;
  std::int64_t startTime_;
};

}  // namespace corvane::parser
