/*
 * Applies compiled ICU patterns to UTF-16 text so that a running match can be stopped by an
 * interrupt or a spent time budget. newState builds the ICU matcher over an alias of the caller's
 * text and registers the state as its watch. An exception raised in keepMatching is parked in
 * failure, and the engine is told to stop. find, matches and lookingAt therefore call rethrow
 * straight after the engine returns, and only then advanced, which moves the position of the next
 * find. split is built on find alone, and the two services differ only in whether cpuLimitService
 * is set before the first match.
 */
#include "model/service/PatternService.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <exception>
#include <stdexcept>

#include "core/Immortal.h"
#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/ThreadHandle.h"

namespace corvane::model {

// Watches its matches: a time-limited matcher checks the execution's budget, and every matcher
// stops when its thread is interrupted.
struct PatternMatcher::State final : platform::MatchWatch {
  platform::RegexRef pattern;  // kept while the matcher lives
  icu::UnicodeString text;     // a read-only alias of the caller's text
  // Declared after pattern and text, so it is destroyed before them; the ICU matcher refers to
  // both while it lives.
  std::unique_ptr<icu::RegexMatcher> matcher;
  // Set for a time-limited matcher.
  Ref<CpuLimitService> cpuLimitService;
  parser::LocationRef location;
  std::shared_ptr<ThreadHandle> thread;
  std::exception_ptr failure;
  // Where the next find starts: the end of the last match, one unit further after an empty one.
  std::int32_t nextStart = 0;

  // Records where the next find starts after a match (or none).
  bool advanced(bool found) {
    if (found) {
      UErrorCode status = U_ZERO_ERROR;
      // A match over 2 to 5 makes the next find start at 5, an empty match at 3 makes it start at
      // 4; without the extra unit find would return the same empty match for ever.
      nextStart = platform::Regex::nextSearchStart(matcher->start(status), matcher->end(status));
    }
    return found;
  }

  bool keepMatching() noexcept override {
    try {
      // The budget comes first, so its error wins when the thread has been interrupted as well.
      if (cpuLimitService) cpuLimitService->check(location.get());
      if (thread->isInterrupted()) throw core::ExecutionInterruptedException(core::orUnknown(location));
      return true;
    } catch (...) {
      // The method is noexcept, so an exception let out here would terminate the process.
      failure = std::current_exception();
      return false;
    }
  }

  // Throws what a callback stopped the engine for, or the engine's own failure.
  void rethrow(UErrorCode status) {
    // The parked exception goes before the status: a stop asked for by keepMatching also leaves
    // ICU with a failure status, which would otherwise surface as a plain runtime_error.
    if (failure) {
      // Emptied before throwing, so that a later call on this matcher does not raise the old
      // exception again.
      std::exception_ptr pending = std::exchange(failure, nullptr);
      std::rethrow_exception(pending);
    }
    if (U_FAILURE(status))
      throw std::runtime_error(std::string("Regular expression matching failed: ") + u_errorName(status));
  }
};

namespace {

// A watched matcher of the pattern over the text.
std::unique_ptr<PatternMatcher::State> newState(const platform::Regex& pattern, std::u16string_view text,
                                                const parser::LocationCapable& locationSource) {
  // Kept on the heap because its address must not change: the ICU matcher refers to state->text,
  // and the watch is the state itself.
  auto state = std::make_unique<PatternMatcher::State>();
  state->pattern = platform::RegexRef(&pattern);
  state->text = icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
  state->thread = ThreadHandle::current();
  // Taken now (ICU's matcher costs far more): the source need not outlive the matcher.
  state->location = locationSource.location();
  UErrorCode status = U_ZERO_ERROR;
  state->matcher.reset(pattern.icuPattern().matcher(state->text, status));
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("Regular expression matcher failed: ") + u_errorName(status));
  platform::watchMatches(*state->matcher, *state);
  return state;
}

}  // namespace

PatternMatcher::PatternMatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}
PatternMatcher::~PatternMatcher() = default;

bool PatternMatcher::find() {
  // After an empty match at the end of a 3-unit text nextStart is 4, for which ICU would report an
  // index error. A start equal to the length is still searched, as an empty match may lie there.
  if (state_->nextStart > state_->text.length()) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool found = state_->matcher->find(state_->nextStart, status);
  state_->rethrow(status);
  return state_->advanced(found);
}

bool PatternMatcher::matches() {
  UErrorCode status = U_ZERO_ERROR;
  const bool found = state_->matcher->matches(status);
  state_->rethrow(status);
  return state_->advanced(found);
}

bool PatternMatcher::lookingAt() {
  UErrorCode status = U_ZERO_ERROR;
  const bool found = state_->matcher->lookingAt(status);
  state_->rethrow(status);
  // A match over 0 to 2 moves the next find to 2, just as if find had made it.
  return state_->advanced(found);
}

void PatternMatcher::reset() {
  state_->matcher->reset();
  // ICU's reset does not touch nextStart; left alone, the next find would carry on from the old
  // place.
  state_->nextStart = 0;
}

std::int32_t PatternMatcher::groupCount() const { return state_->matcher->groupCount(); }

std::int32_t PatternMatcher::start(std::int32_t group) const {
  UErrorCode status = U_ZERO_ERROR;
  // Asking before any match, or for a group above groupCount, makes ICU set an error status, which
  // rethrow turns into a runtime_error.
  const std::int32_t at = state_->matcher->start(group, status);
  state_->rethrow(status);
  return at;
}

std::int32_t PatternMatcher::end(std::int32_t group) const {
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t at = state_->matcher->end(group, status);
  state_->rethrow(status);
  return at;
}

std::optional<std::u16string_view> PatternMatcher::group(std::int32_t group) const {
  const std::int32_t from = start(group);
  if (from < 0) return std::nullopt;
  const std::int32_t to = end(group);
  // The buffer is the caller's own memory, so the view stays valid after the matcher is gone. A
  // group that matched the empty text gives an empty view, not nullopt.
  return std::u16string_view(reinterpret_cast<const char16_t*>(state_->text.getBuffer()) + from,
                             static_cast<std::size_t>(to - from));
}

std::vector<std::u16string_view> PatternService::split(const platform::Regex& pattern, std::u16string_view text,
                                                       const parser::LocationCapable& locationSource,
                                                       EvaluationContext& context) const {
  const std::unique_ptr<PatternMatcher> m = matcher(pattern, text, locationSource, context);
  std::vector<std::u16string_view> pieces;
  std::size_t index = 0;
  bool cut = false;
  while (m->find()) {
    const auto start = static_cast<std::size_t>(m->start());
    const auto end = static_cast<std::size_t>(m->end());
    if (!cut && start == 0 && end == 0) continue;  // an empty match at the very start cuts nothing
    // With a comma as the pattern, "a,b,," matches at 1, 3 and 4 and gives "a", "b" and "", then
    // an empty rest; the two empty pieces at the end are dropped below.
    pieces.emplace_back(text.substr(index, start - index));
    index = end;
    cut = true;
  }
  // Returned before the dropping of empty pieces, so an empty text without a match gives one empty
  // piece, while "," split at commas gives no pieces at all.
  if (!cut) return {text};
  pieces.emplace_back(text.substr(index));
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

const Ref<DefaultPatternService>& DefaultPatternService::instance() {
  static const Ref<DefaultPatternService> service = core::immortal(new DefaultPatternService());
  return service;
}

std::unique_ptr<PatternMatcher> DefaultPatternService::matcher(const platform::Regex& pattern, std::u16string_view text,
                                                               const parser::LocationCapable& locationSource,
                                                               EvaluationContext&) const {
  // The constructor is private and open to this class as a friend; std::make_unique could not call
  // it.
  return std::unique_ptr<PatternMatcher>(new PatternMatcher(newState(pattern, text, locationSource)));
}

const Ref<CpuLimitedPatternService>& CpuLimitedPatternService::instance() {
  static const Ref<CpuLimitedPatternService> service = core::immortal(new CpuLimitedPatternService());
  return service;
}

std::unique_ptr<PatternMatcher> CpuLimitedPatternService::matcher(const platform::Regex& pattern,
                                                                  std::u16string_view text,
                                                                  const parser::LocationCapable& locationSource,
                                                                  EvaluationContext& context) const {
  auto state = newState(pattern, text, locationSource);
  // newState leaves this null, which makes keepMatching skip the budget; it has to be set before
  // the matcher is handed out.
  state->cpuLimitService = context.serviceManager().cpuLimitService();
  return std::unique_ptr<PatternMatcher>(new PatternMatcher(std::move(state)));
}

}  // namespace corvane::model
