#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grammar/GrammarDefect.h"
#include "grammar/MemoTable.h"
#include "grammar/Recovery.h"
#include "grammar/SourceText.h"
#include "grammar/Tracer.h"
#include "grammar/ValueStack.h"

namespace corvane::grammar {

struct ParseOptions {
  // Deepest nesting of rule invocations (every rule and combinator counts one level). Reaching it
  // stops the parse with a located FailureKind::TooDeep. A level takes about 150 bytes of native
  // stack in an optimised build, so the default needs under 4 MB.
  std::uint32_t maxRuleDepth = 24000;
  // Native stack the parse may use; capped further by what the running thread has left.
  std::size_t maxStackBytes = std::size_t{16} << 20;
  // Most expected alternatives reported for a failure.
  std::uint32_t expectedLimit = 24;
  // Packrat caching of the rules marked `memo`; off only to compare against.
  bool memoise = true;
  // After a cut, the traced run records failures from the cut on (and reads the text before it
  // as the normal run does); off only to compare against.
  bool traceFromCut = true;
  // Asked once every `pollStride` rule invocations, in both runs: the compilation's time limit,
  // which ends the parse by throwing. None asks nothing.
  void (*poll)(void* pollContext) = nullptr;
  void* pollContext = nullptr;
  // 2^16 invocations: about a quarter of a millisecond of parsing, some 30 ns of asking a stride.
  std::uint64_t pollStride = std::uint64_t{1} << 16;
};

namespace detail {

// Thrown to end a run: a cut that fired, a fatal rule, or the depth limit.
struct StopRun {
  enum class Kind { Cut, Fatal, TooDeep } kind;
  std::size_t byteOffset;
  std::string_view text;  // the fatal rule's text
};

std::uint32_t nextMemoSlot();

}  // namespace detail

// The state every rule of a grammar works on: the text and its positions, the run's mode, the
// depth guard, the trace recorder and the recovery log. A grammar's own state (its value type,
// builders, tables) derives from ParseContext<V>.
class ParseContextBase {
 public:
  ParseContextBase(const SourceText& source, const SourcePositions& positions, ParseOptions options = {});
  ParseContextBase(const ParseContextBase&) = delete;
  ParseContextBase& operator=(const ParseContextBase&) = delete;
  virtual ~ParseContextBase() = default;

  const SourceText& source() const { return source_; }
  std::string_view text() const { return source_.text(); }
  const SourcePositions& positions() const { return positions_; }
  const ParseOptions& options() const { return options_; }

  // True during the traced re-run that collects the expected alternatives.
  bool tracing() const { return tracing_; }
  // Where the traced run starts recording: no failure before this byte offset can be the furthest
  // one (after a cut there, for example), so the traced run may read text that ends before it as
  // the normal run does. 0 outside the traced run.
  std::size_t traceFrom() const { return tracing_ ? traceFrom_ : 0; }
  void setTraceFrom(std::size_t offset) { traceFrom_ = offset; }
  // True when a traced-run shortcut that read up to `end` hides no failure that could be reported.
  bool beforeTrace(const char* end) const { return offsetOf(end) < traceFrom_; }

  // The furthest byte offset at which this run met a failure the traced run would record (or a
  // shortcut looked): every terminal and shortcut moves it, so that a memoised call of the normal
  // run knows how far its failures lie and the traced run after a cut can replay it where they all
  // lie before the trace starts.
  std::size_t reach() const { return reach_; }
  void setReach(std::size_t offset) { reach_ = offset; }
  [[gnu::always_inline]] void noteReach(std::size_t offset) {
    if (offset > reach_) reach_ = offset;
  }
  // A rule of our own failed at byte `offset`, wanting `item`.
  void failedAt(std::size_t offset, std::string_view item) {
    noteReach(offset);
    if (tracing_) tracer_.fail(offset, item);
  }
  // Whether this traced run replays what the normal run before it cached (see MemoTable): the
  // normal run's cache and nodes are kept for it.
  bool replaysNormalRun() const { return replaysNormalRun_; }
  void setReplaysNormalRun(bool on) { replaysNormalRun_ = on; }

  // The byte offset of the cursor (valid while a run is going on).
  std::size_t cursor() const { return static_cast<std::size_t>(*current_ - text().data()); }
  std::size_t offsetOf(const char* at) const { return static_cast<std::size_t>(at - text().data()); }
  std::uint32_t utf16Index(std::size_t byteOffset) const {
    return identity_ ? static_cast<std::uint32_t>(byteOffset) : positions_.utf16Index(byteOffset);
  }
  std::uint32_t cursorIndex() const { return utf16Index(cursor()); }
  Span span(std::size_t beginByte, std::size_t endByte) const { return {utf16Index(beginByte), utf16Index(endByte)}; }
  Span span(const char* begin, const char* end) const { return span(offsetOf(begin), offsetOf(end)); }
  // The span of the text a PEGTL action matched.
  template <class ActionInput>
  Span spanOf(const ActionInput& in) const {
    return span(in.begin(), in.end());
  }
  TextPosition positionAt(std::size_t byteOffset) const;

  // The span error recovery gives a placeholder at the cursor: from just after the last
  // character before the cursor that is not white space, to the cursor.
  Span errorSpan() const;

  const std::vector<Recovery>& recoveries() const { return recoveries_; }
  void recordRecovery(std::string_view message, Span span) {
    recoveries_.push_back({std::string(message), span});
    recoveryCount_ = recoveries_.size();
  }

  // The normal run's last reading of blanks that met a "/" (comments, or a "/" that starts none):
  // where that "/" stands, where the blanks ended and the furthest byte offset the reading noted.
  // Blanks read again up to that "/" (by each operator level's tail after an operand, for one)
  // end alike: the comments in them are recorded already, so the run is taken as it was.
  struct BlanksRun {
    const char* slash = nullptr;
    const char* end = nullptr;
    std::size_t reach = 0;
  };
  const BlanksRun* blanksRunAt(const char* slash) const {
    return blanksRun_.slash == slash && !tracing_ ? &blanksRun_ : nullptr;
  }
  void rememberBlanksRun(const BlanksRun& run) { blanksRun_ = run; }

  // Rule invocations since the context was made (for tests that check the cost of a parse).
  std::uint64_t ruleInvocations() const { return invocations_; }

  // Harness internals, public for the control class and the rule templates.
  bool actionsEnabled() const { return actionsOff_ == 0; }
  void suppressActions() { ++actionsOff_; }
  void restoreActions() { --actionsOff_; }
  Tracer& tracer() { return tracer_; }
  const Tracer& tracer() const { return tracer_; }
  bool memoise() const { return options_.memoise; }
  [[gnu::always_inline]] void enterRule(const char* at) {
    ++invocations_;
    if (++depth_ > options_.maxRuleDepth || reinterpret_cast<const char*>(__builtin_frame_address(0)) < stackLimit_)
        [[unlikely]] {
      tooDeep(at);
    }
    if (invocations_ >= pollAt_) [[unlikely]] pollNow();
  }
  // Entering N levels at once (a rule and the body that starts where it does): the same test
  // as entering each in turn.
  template <std::uint32_t N>
  [[gnu::always_inline]] void enterRules(const char* at) {
    invocations_ += N;
    depth_ += N;
    if (depth_ > options_.maxRuleDepth || reinterpret_cast<const char*>(__builtin_frame_address(0)) < stackLimit_)
        [[unlikely]] {
      tooDeep(at);
    }
    if (invocations_ >= pollAt_) [[unlikely]] pollNow();
  }
  template <std::uint32_t N>
  void leaveRules() {
    depth_ -= N;
  }
  // The guard of a rule that runs no other rule: the same test as entering one level.
  [[gnu::always_inline]] void checkTerminal(const char* at) {
    ++invocations_;
    if (depth_ >= options_.maxRuleDepth || reinterpret_cast<const char*>(__builtin_frame_address(0)) < stackLimit_)
        [[unlikely]] {
      tooDeep(at);
    }
  }
  // Whether N more levels fit under the depth limit: a shortcut that skips a rule going N levels
  // down lets the rule run where they do not, so that the limit stops the same text.
  template <std::uint32_t N>
  bool levelsFit() const {
    return depth_ + N <= options_.maxRuleDepth;
  }
  bool levelsFit(std::uint32_t n) const { return depth_ + n <= options_.maxRuleDepth; }
  // A rule read without the depth guard (one that runs no other rule).
  void countRule() { ++invocations_; }
  [[noreturn, gnu::noinline]] void tooDeep(const char* at) const;
  // Asks `ParseOptions::poll` and sets the next invocation count to ask at.
  [[gnu::noinline]] void pollNow();
  void leaveRule() { --depth_; }
  // Read at every rule: kept apart, so that no size is computed from the vector's ends.
  std::size_t recoveryMark() const { return recoveryCount_; }
  void rollbackRecoveries(std::size_t mark) {
    if (mark < recoveries_.size()) recoveries_.resize(mark);
    recoveryCount_ = recoveries_.size();
  }
  void appendRecoveries(const std::vector<Recovery>& more) {
    recoveries_.insert(recoveries_.end(), more.begin(), more.end());
    recoveryCount_ = recoveries_.size();
  }

  // Resets the state for a new run over the text. `current` points at the input's cursor.
  void beginRun(bool tracing, const char* const* current);
  void endRun() { current_ = &textStart_; }

 protected:
  virtual void resetRun() = 0;

 private:
  SourceText source_;
  const SourcePositions& positions_;
  bool identity_;  // positions_.identity()
  ParseOptions options_;
  const char* textStart_;
  const char* const* current_;
  bool tracing_ = false;
  std::size_t traceFrom_ = 0;
  std::size_t reach_ = 0;
  bool replaysNormalRun_ = false;
  std::uint32_t depth_ = 0;
  std::uint32_t actionsOff_ = 0;
  const char* stackLimit_ = nullptr;
  std::uint64_t invocations_ = 0;
  std::uint64_t pollAt_;  // the invocation count of the next poll; never reached without one
  BlanksRun blanksRun_;
  Tracer tracer_;
  std::vector<Recovery> recoveries_;
  std::size_t recoveryCount_ = 0;  // recoveries_.size()
};

template <class V>
class ParseContext : public ParseContextBase {
 public:
  using Value = V;
  using ParseContextBase::ParseContextBase;

  ValueStack<V>& values() { return values_; }
  const ValueStack<V>& values() const { return values_; }

  struct Mark {
    std::size_t values, recoveries;
  };
  [[gnu::always_inline]] Mark mark() const { return {values_.mark(), recoveryMark()}; }
  [[gnu::always_inline]] void rollback(const Mark& m) {
    if (m.values != values_.size() || m.recoveries != recoveryMark()) [[unlikely]] rollbackSlow(m);
  }

  MemoTable<V>& memoTable() { return memo_; }

 protected:
  void resetRun() override {
    values_.clear();
    if (!replaysNormalRun()) memo_.clear();
    memo_.expectText(text().size());
  }

 private:
  [[gnu::noinline]] void rollbackSlow(const Mark& m) {
    values_.rollback(m.values);
    rollbackRecoveries(m.recoveries);
  }

  ValueStack<V> values_;
  MemoTable<V> memo_;
};

}  // namespace corvane::grammar
