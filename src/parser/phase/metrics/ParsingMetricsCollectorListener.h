#pragma once

// Times a compilation: compilations into executable form and phases as two trees that follow the
// nesting of the notifications, and every resource look-up; prints the trees as indented text. A
// diagnostic aid: never changes or fails a compilation. One compilation thread, not synchronised.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "parser/phase/listener/CompilationClock.h"
#include "parser/phase/listener/ParsingNotificationListener.h"

namespace corvane::parser {

// One interval; each end is recorded once (0 while not recorded).
struct TimeMetric {
  std::int64_t startTime = 0;
  std::int64_t endTime = 0;
  void start(std::int64_t now) {
    if (startTime == 0) startTime = now;
  }
  void end(std::int64_t now) {
    if (endTime == 0) endTime = now;
  }
  std::int64_t duration() const { return endTime - startTime; }
};

class CompilationPhaseMetrics {
 public:
  CompilationPhaseMetrics(std::optional<ResourceIdentifier> name, CompilationPhaseMetrics* parent);
  CompilationPhaseMetrics* child(const ResourceIdentifier& name);
  // "|--|[cv::Core] took 42 ms [cached: false, fromBinary: true]", then the children's reports.
  void print(std::ostream& out) const;

  std::optional<ResourceIdentifier> nameIdentifier;
  CompilationPhaseMetrics* parent;
  std::int32_t indent;
  TimeMetric compilation;
  std::optional<bool> fromBinary;
  bool cached = false;
  std::vector<std::unique_ptr<CompilationPhaseMetrics>> children;
};

class ParsingPhaseMetric {
 public:
  ParsingPhaseMetric(std::optional<ResourceIdentifier> name, std::string phase, ParsingPhaseMetric* parent);
  ParsingPhaseMetric* child(const ResourceIdentifier& name, std::string phase);
  // "|--|--|[a::B] - [TypeCheckingPhase] took 7ms", then the children's reports.
  void print(std::ostream& out) const;

  std::optional<ResourceIdentifier> nameIdentifier;
  std::string phase;  // the phase's kind name; empty for the root
  ParsingPhaseMetric* parent;
  std::int32_t indent;
  TimeMetric timeMetric;
  std::vector<std::unique_ptr<ParsingPhaseMetric>> children;
};

struct ResourceMetrics {
  ResourceIdentifier nameIdentifier;
  const sdk::CorvResourceResolver* resourceResolver;
  TimeMetric time;
};

class ParsingMetricsCollectorListener final : public ParsingNotificationListener {
 public:
  // With printLive, each completed compilation and phase prints the current node's report to
  // `out` (standard output by default).
  explicit ParsingMetricsCollectorListener(bool printLive, CompilationClock clock = monotonicMillis,
                                           std::ostream* out = nullptr);

  const CompilationPhaseMetrics& compileMetrics() const noexcept { return compileRoot_; }
  const ParsingPhaseMetric& parsingMetrics() const noexcept { return parsingRoot_; }
  const std::vector<ResourceMetrics>& resourceMetrics() const noexcept { return resources_; }

  void endCompilation(const ResourceIdentifier& name, bool cached, std::optional<bool> fromBinary,
                      const void*) override;
  void endPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase, const PhaseOutcome&) override;
  void endResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver&,
                            const Ref<const sdk::CorvResource>&) override;
  void progress() override {}
  void startCompilation(const ResourceIdentifier& name) override;
  void startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) override;
  void startResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver& resolver) override;

 private:
  bool printLive_;
  CompilationClock clock_;
  std::ostream* out_;
  ParsingPhaseMetric parsingRoot_;
  CompilationPhaseMetrics compileRoot_;
  ParsingPhaseMetric* currentParsingMetric_;
  CompilationPhaseMetrics* currentCompileMetric_;
  std::vector<ResourceMetrics> resources_;
};

}  // namespace corvane::parser
