/*
 * Records timings by walking a cursor through each of two trees. A start notification adds a child
 * under the cursor and descends to it; the matching end stamps the time and climbs back to the
 * parent. The end handlers do not compare names, so correct figures depend on starts and ends
 * arriving strictly nested. Resource look-ups go into a flat list instead.
 */
#include "parser/phase/metrics/ParsingMetricsCollectorListener.h"

#include "utils/StandardStreams.h"

namespace corvane::parser {
namespace {

// The root, at indent 0, gets "|" and a node at indent 2 gets "|--|--|".
void prefix(std::ostream& out, std::int32_t indent) {
  out << '|';
  for (std::int32_t i = 0; i < indent; ++i) out << "--|";
}

// The root has no name; its line shows "<root>".
std::string nameText(const std::optional<ResourceIdentifier>& name) { return name ? name->name() : "<root>"; }

}  // namespace

// The parent is a bare back pointer, while the parent owns the child. A root has a null parent and
// indent 0.
CompilationPhaseMetrics::CompilationPhaseMetrics(std::optional<ResourceIdentifier> name, CompilationPhaseMetrics* parent)
    : nameIdentifier(std::move(name)), parent(parent), indent(parent ? parent->indent + 1 : 0) {}

CompilationPhaseMetrics* CompilationPhaseMetrics::child(const ResourceIdentifier& name) {
  // Children are held through unique_ptr so that a node keeps its address when the vector grows;
  // the parent pointers and the listener's cursor rely on that.
  children.push_back(std::make_unique<CompilationPhaseMetrics>(name, this));
  return children.back().get();
}

void CompilationPhaseMetrics::print(std::ostream& out) const {
  prefix(out, indent);
  out << '[' << nameText(nameIdentifier) << "] took " << compilation.duration() << " ms [cached: "
      << (cached ? "true" : "false");
  // The binary flag is printed only once it is known; a node whose end reported no value shows
  // just the cached flag.
  if (fromBinary) out << ", fromBinary: " << (*fromBinary ? "true" : "false");
  out << "]\n";
  for (const auto& c : children) c->print(out);
}

ParsingPhaseMetric::ParsingPhaseMetric(std::optional<ResourceIdentifier> name, std::string phase,
                                       ParsingPhaseMetric* parent)
    : nameIdentifier(std::move(name)), phase(std::move(phase)), parent(parent), indent(parent ? parent->indent + 1 : 0) {}

ParsingPhaseMetric* ParsingPhaseMetric::child(const ResourceIdentifier& name, std::string phaseName) {
  children.push_back(std::make_unique<ParsingPhaseMetric>(name, std::move(phaseName), this));
  return children.back().get();
}

void ParsingPhaseMetric::print(std::ostream& out) const {
  prefix(out, indent);
  out << '[' << nameText(nameIdentifier) << "] - [" << (phase.empty() ? "<root>" : phase) << "] took "
      << timeMetric.duration() << "ms\n";
  for (const auto& c : children) c->print(out);
}

// Both cursors start at root members inside this object, so the listener has to stay at its
// address while it is in use.
ParsingMetricsCollectorListener::ParsingMetricsCollectorListener(bool printLive, CompilationClock clock,
                                                                 std::ostream* out)
    : printLive_(printLive),
      clock_(std::move(clock)),
      out_(out ? out : &utils::standardOutput()),
      parsingRoot_(std::nullopt, std::string(), nullptr),
      compileRoot_(std::nullopt, nullptr),
      currentParsingMetric_(&parsingRoot_),
      currentCompileMetric_(&compileRoot_) {}

void ParsingMetricsCollectorListener::startCompilation(const ResourceIdentifier& name) {
  currentCompileMetric_ = currentCompileMetric_->child(name);
  currentCompileMetric_->compilation.start(clock_());
}

void ParsingMetricsCollectorListener::endCompilation(const ResourceIdentifier&, bool cached,
                                                     std::optional<bool> fromBinary, const void*) {
  currentCompileMetric_->compilation.end(clock_());
  currentCompileMetric_->cached = cached;
  currentCompileMetric_->fromBinary = fromBinary;
  // The root has no parent, so a surplus end leaves the cursor there instead of making it null.
  if (currentCompileMetric_->parent) currentCompileMetric_ = currentCompileMetric_->parent;
  // The cursor has already climbed, so this prints the parent's report, with the finished node and
  // its earlier siblings below it.
  if (printLive_) {
    currentCompileMetric_->print(*out_);
    out_->flush();
  }
}

void ParsingMetricsCollectorListener::startPhase(const ResourceIdentifier& name, const CompilationPhaseBase& phase) {
  // endPhase makes the same test. If the two differed, the cursor would climb without having
  // descended, and later phases would hang under the wrong node.
  if (phase.chainsOnly()) return;
  currentParsingMetric_ = currentParsingMetric_->child(name, phase.kindName());
  currentParsingMetric_->timeMetric.start(clock_());
}

void ParsingMetricsCollectorListener::endPhase(const ResourceIdentifier&, const CompilationPhaseBase& phase,
                                               const PhaseOutcome&) {
  if (phase.chainsOnly()) return;
  currentParsingMetric_->timeMetric.end(clock_());
  if (currentParsingMetric_->parent) currentParsingMetric_ = currentParsingMetric_->parent;
  if (printLive_) {
    currentParsingMetric_->print(*out_);
    out_->flush();
  }
}

void ParsingMetricsCollectorListener::startResolvingResource(const ResourceIdentifier& name,
                                                             const sdk::CorvResourceResolver& resolver) {
  // The resolver is kept as a bare pointer, which does not keep it alive.
  resources_.push_back(ResourceMetrics{name, &resolver, {}});
  resources_.back().time.start(clock_());
}

void ParsingMetricsCollectorListener::endResolvingResource(const ResourceIdentifier&, const sdk::CorvResourceResolver&,
                                                           const Ref<const sdk::CorvResource>&) {
  // An end with no look-up recorded is ignored.
  if (!resources_.empty()) resources_.back().time.end(clock_());
}

}  // namespace corvane::parser
