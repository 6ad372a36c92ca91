/*
 * Records the script calls an error passes through and turns them into the trace text. The trace
 * is created on first use with the error's own location, and addCallToStacktrace() then appends a
 * callee and its call site for each call left. messageSuffix() reads this back: locations are
 * paired with functions, repeats are folded and the lines are written. The lock covers creating
 * and copying the trace; additions and reads through the returned reference run outside it, so one
 * thread at a time may extend an error.
 */
#include "core/exception/ExecutionException.h"

#include <execinfo.h>

#include <algorithm>

#include "core/RuntimeConfigProperties.h"
#include "model/values/StringValue.h"
#include "utils/StringHelper.h"

namespace corvane::core {

namespace {

// Compares identity, so a distinct position object counts as known whatever its numbers are.
bool isUnknownPosition(const parser::Position& position) {
  return &position == &parser::UnknownPosition::instance();
}

// Names the anonymous resource by identity of its shared record.
bool isAnonymous(const parser::ResourceIdentifier& resource) {
  return &resource.name() == &parser::ResourceIdentifier::anonymous().name();
}

// Keeps at most 64 return addresses. The count is clamped at zero before the conversion, since a
// negative value would become a huge size.
std::vector<void*> captureNativeStack() {
  std::vector<void*> frames(64);
  const int n = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  frames.resize(static_cast<std::size_t>(std::max(n, 0)));
  return frames;
}

}  // namespace

parser::LocationRef orUnknown(parser::LocationRef location) {
  return location ? std::move(location) : parser::LocationRef(parser::UnknownLocation::ref());
}

// Members are initialized in declaration order, and line_ and column_ read location_, so location_
// must stay declared before them. A null location is replaced first, which lets the other methods
// dereference it freely.
CorvStackTraceElement::CorvStackTraceElement(std::string name, parser::CorvLocationRef location,
                                             std::optional<parser::ResourceIdentifier> module)
    : name_(std::move(name)),
      location_(location ? std::move(location) : parser::UnknownLocation::ref()),
      module_(std::move(module)),
      line_(location_->startPosition()->line()),
      column_(location_->startPosition()->column()) {}

std::string CorvStackTraceElement::lineColumnStyle() const {
  const std::string position = isUnknownPosition(*location_->startPosition())
                                   ? std::string("(Unknown)")
                                   : "(line: " + std::to_string(line_) + ", column: " + std::to_string(column_) + ")";
  const parser::ResourceIdentifier& resource = module_ ? *module_ : location_->resourceName();
  const std::string resourcePart = isAnonymous(resource) ? std::string() : resource.name() + "::";
  return "  at " + resourcePart + name_ + " " + position;
}

std::string CorvStackTraceElement::resourcePositionStyle(std::int32_t width) const {
  const parser::ResourceIdentifier& resource = location_->resourceName();
  const std::string resourcePart = isAnonymous(resource) ? std::string() : resource.name();
  const std::string calls = callCount_ < 2 ? std::string() : " <" + std::to_string(callCount_) + " calls>";
  return "  at '" + utils::StringHelper::rightPad(name_ + "'", width) + " in (" + resourcePart + ":" +
         std::to_string(line_) + ":" + std::to_string(column_) + ")" + calls;
}

std::string CorvStackTraceElement::stringValueText() const {
  return name_ + " (" + location_->resourceName().name() + ":" + std::to_string(line_) + ":" +
         std::to_string(column_) + ")";
}

Ref<const model::Value> CorvStackTraceElement::stringValue() const { return model::StringValue::fromUtf8(stringValueText()); }

void CorvStackTrace::addFunctionCall(std::string name, parser::CorvLocationRef location,
                                     std::optional<parser::ResourceIdentifier> module) {
  // The callee goes in before its call site; buildStackTrace() depends on this order.
  entries_.emplace_back(FunctionCall{std::move(name), std::move(module)});
  addLocation(std::move(location));
}

void CorvStackTrace::addLocation(parser::CorvLocationRef location) {
  entries_.emplace_back(location ? std::move(location) : parser::UnknownLocation::ref());
}

std::vector<CorvStackTraceElement> CorvStackTrace::buildStackTrace() const {
  std::vector<CorvStackTraceElement> frames;
  // Reading backwards, a location belongs to the function entry met last, or to main before any.
  // Entries L0, f, L1, g, L2 give main at L2, g at L1 and f at L0; the final reverse puts f at L0
  // first.
  FunctionCall current{"main", std::nullopt};
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (const auto* call = std::get_if<FunctionCall>(&*it)) {
      current = *call;
    } else {
      frames.emplace_back(current.name, std::get<parser::CorvLocationRef>(*it), current.module);
    }
  }
  std::reverse(frames.begin(), frames.end());
  return frames;
}

std::vector<CorvStackTraceElement> CorvStackTrace::compactStacktrace(const std::vector<CorvStackTraceElement>& frames) {
  std::vector<CorvStackTraceElement> folded;
  for (const CorvStackTraceElement& frame : frames) {
    // Only the first folded frame is compared, so its repeats are counted even when they are not
    // adjacent: A, A, B, A, B becomes A with count 3, B, B. Equality ignores the count, so folding
    // goes on after it has been raised.
    if (!folded.empty() && folded.front() == frame) {
      folded.front().setCallCount(folded.front().callCount() + 1);
    } else {
      folded.emplace_back(frame.name(), frame.location(), frame.module());
    }
  }
  return folded;
}

std::string CorvStackTrace::stacktrace() const {
  const std::vector<CorvStackTraceElement> frames = buildStackTrace();
  if (frames.empty()) return {};
  const std::vector<CorvStackTraceElement> folded = compactStacktrace(frames);
  // With more than 15 folded frames the outermost ones are cut off. The lines do not show call
  // counts.
  const std::size_t lines = std::min({kMaxLines, frames.size(), folded.size()});
  std::string text = "\nTrace:\n";
  for (std::size_t i = 0; i < lines; ++i) {
    if (i > 0) text += '\n';
    text += folded[i].lineColumnStyle();
  }
  return text;
}

bool ExecutionException::fillStacktraceEnabled() {
  static const bool enabled = RuntimeConfigProperties::FILL_STACKTRACE();
  return enabled;
}

ExecutionException::ExecutionException() { fillInStackTrace(); }

ExecutionException::~ExecutionException() = default;

ExecutionException::ExecutionException(const ExecutionException& other)
    : parser::LocatableException(other), nativeStack_(other.nativeStack_) {
  // The copy gets its own lock and its own trace, so calls recorded on one error do not appear in
  // the other.
  std::lock_guard guard(other.traceLock_);
  if (other.trace_) trace_ = std::make_unique<CorvStackTrace>(*other.trace_);
}

ExecutionException& ExecutionException::operator=(const ExecutionException& other) {
  if (this == &other) return *this;
  // The other error's lock is released before this one's is taken. Holding both could deadlock two
  // threads that assign the same two errors in opposite directions.
  std::unique_ptr<CorvStackTrace> copy;
  {
    std::lock_guard guard(other.traceLock_);
    if (other.trace_) copy = std::make_unique<CorvStackTrace>(*other.trace_);
  }
  std::lock_guard guard(traceLock_);
  trace_ = std::move(copy);
  nativeStack_ = other.nativeStack_;
  return *this;
}

ExecutionException& ExecutionException::fillInStackTrace() {
  if (fillStacktraceEnabled()) nativeStack_ = captureNativeStack();
  return *this;
}

void ExecutionException::initialEntries(CorvStackTrace& trace) const {
  parser::LocationRef own = location();
  // An error at any other kind of location starts with an empty trace, and has no trace text until
  // a call is recorded.
  if (auto* source = core::dynCast<parser::CorvLocation>(own.get())) {
    trace.addLocation(parser::CorvLocationRef(source));
  }
}

CorvStackTrace& ExecutionException::corvStacktrace() const {
  // The lock is held while the virtual location() runs, so an override must not ask for the trace.
  // The trace is stored only once complete; if filling it throws, the next call starts afresh.
  std::lock_guard guard(traceLock_);
  if (!trace_) {
    auto trace = std::make_unique<CorvStackTrace>();
    initialEntries(*trace);
    trace_ = std::move(trace);
  }
  return *trace_;
}

std::string ExecutionException::messageSuffix() const { return corvStacktrace().stacktrace(); }

void ExecutionException::addCallToStacktrace(parser::CorvLocationRef location, std::string functionName,
                                             std::optional<parser::ResourceIdentifier> module) {
  corvStacktrace().addFunctionCall(std::move(functionName), std::move(location), std::move(module));
}

InternalExecutionException::InternalExecutionException(bool captureStack) {
  if (captureStack) fillInStackTrace();
}

InternalExecutionException& InternalExecutionException::fillInStackTrace() {
  if (ExecutionException::fillStacktraceEnabled()) nativeStack_ = captureNativeStack();
  return *this;
}

std::string ExecutionTimeOutException::message() const {
  return "Execution took: " + std::to_string(executionTime_) + "ms, which exceeds the max time: " +
         std::to_string(maxTime_) + "ms";
}

}  // namespace corvane::core
