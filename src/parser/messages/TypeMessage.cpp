/*
 * Builds a type diagnostic's text on demand: errorMessage() first, then the added details under
 * one hint, then the trace, whose entries run again on every message() call.
 */
#include "parser/messages/TypeMessage.h"

namespace corvane::parser {

std::string TypeMessage::message() const {
  std::vector<std::string> texts;
  texts.reserve(trace_.size());
  // An empty entry still takes a slot, so the entries after it keep their depth.
  for (const TraceEntry& entry : trace_) texts.push_back(entry ? entry() : std::string());
  return compose(errorMessage(), details_, texts);
}

TypeMessage& TypeMessage::addDetail(std::string detail) {
  details_.push_back(std::move(detail));
  return *this;
}

TypeMessage& TypeMessage::addTrace(TraceEntry entry) {
  trace_.push_back(std::move(entry));
  return *this;
}

std::string TypeMessage::compose(std::string_view errorMessage, const std::vector<std::string>& details,
                                 const std::vector<std::string>& traceTexts) {
  std::string out(errorMessage);
  if (!details.empty()) {
    out += " Hint: ";
    for (std::size_t i = 0; i < details.size(); ++i) {
      if (i > 0) out += '\n';
      out += details[i];
    }
  }
  for (std::size_t i = 0; i < traceTexts.size(); ++i) {
    out += "\n\t|";
    // Depth grows with position: entry 0 starts with "|-- From: ", entry 1 with "|---- From: ".
    for (std::size_t d = 0; d <= i; ++d) out += "--";
    out += " From: ";
    out += traceTexts[i];
  }
  return out;
}

}  // namespace corvane::parser
