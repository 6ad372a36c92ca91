#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/Message.h"
#include "parser/location/CorvLocation.h"

namespace corvane::parser {

// One reported diagnostic with its location (a located message). Equal when both locations and
// both messages are (null equals only null).
struct MessageEntry {
  CorvLocationRef location;
  MessageRef message;

  bool operator==(const MessageEntry& other) const;
  std::size_t hashCode() const;
  // "(location,message)" with the two renderings.
  std::string toString() const;
};

// The errors and warnings of one compilation, phase run or trial check, in order of acceptance.
// A report is dropped when an entry with an equal message (its own equality: structural for
// record diagnostics, identity for DefaultMessage) at an equal location is already held. Used by
// one thread at a time.
class MessageCollector {
 public:
  MessageCollector& error(MessageRef message, CorvLocationRef location);
  MessageCollector& warning(MessageRef message, CorvLocationRef location);

  bool hasErrors() const noexcept { return !errors_.entries.empty(); }
  const std::vector<MessageEntry>& errorMessages() const noexcept { return errors_.entries; }
  const std::vector<MessageEntry>& warningMessages() const noexcept { return warnings_.entries; }

  // Re-reports the other collector's errors, then its warnings, by the same rule.
  MessageCollector& mergeWith(const MessageCollector& other);

  void foreachErrorMessage(const std::function<void(Message&)>& visit) const;

  // Keeps something the messages refer to (the arena of a tree whose nodes diagnostics hold)
  // alive as long as this collector; merging passes it on.
  void retain(std::shared_ptr<const void> owner);

  // Every error rendered by toMessageString, joined by "\n".
  std::string errorMessageString() const;
  static std::string toMessageString(const MessageEntry& entry);

 private:
  struct Entries {
    std::vector<MessageEntry> entries;
    std::unordered_multimap<std::size_t, std::size_t> byLocation;  // location hash -> entry
    void add(MessageRef message, CorvLocationRef location);
  };
  Entries errors_;
  Entries warnings_;
  std::vector<std::shared_ptr<const void>> retained_;
};

}  // namespace corvane::parser
