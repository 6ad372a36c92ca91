#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/Message.h"
#include "parser/messages/StaticTypes.h"

namespace corvane::parser {

// A type diagnostic: its own text (errorMessage) is followed by hints (details) and by the trace
// of the types an enclosing check passed through on the way out. Trace and details grow after
// the diagnostic is built, also after it was reported; they never take part in equality. Used
// by the thread that owns the diagnostic's collector.
class TypeMessage : public Message {
 public:
  // A deferred trace text, produced each time the diagnostic's text is built.
  using TraceEntry = std::function<std::string()>;

  virtual std::string errorMessage() const = 0;
  virtual const ts::CorvType* expectedType() const = 0;
  virtual const ts::CorvType* actualType() const = 0;

  // errorMessage, then " Hint: " and the details joined by "\n" when there are any, then one
  // "\n\t|-- From: " line per trace entry, with one more "--" per entry.
  std::string message() const final;

  const TypeMessage* asTypeMessage() const noexcept final { return this; }
  TypeMessage* asTypeMessage() noexcept final { return this; }

  TypeMessage& addDetail(std::string detail);
  TypeMessage& addTrace(TraceEntry entry);

  const std::vector<std::string>& details() const noexcept { return details_; }
  void details(std::vector<std::string> details) { details_ = std::move(details); }
  const std::vector<TraceEntry>& trace() const noexcept { return trace_; }
  void trace(std::vector<TraceEntry> trace) { trace_ = std::move(trace); }

  static std::string compose(std::string_view errorMessage, const std::vector<std::string>& details,
                             const std::vector<std::string>& traceTexts);

 private:
  std::vector<std::string> details_;
  std::vector<TraceEntry> trace_;
};

}  // namespace corvane::parser
