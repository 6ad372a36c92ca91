/*
 * Collects errors and warnings in two separate lists and renders them as text. A report goes
 * through error or warning into Entries::add, which looks up the entries with the same location
 * hash and appends only when none matches. Merging replays another collector through the same
 * path, so duplicates between the two are dropped as well.
 */
#include "parser/MessageCollector.h"

#include <algorithm>

namespace corvane::parser {

namespace {

std::size_t locationHash(const CorvLocationRef& location) { return location ? location->hashCode() : 0; }

bool sameLocation(const CorvLocationRef& a, const CorvLocationRef& b) {
  // The pointer test makes two nulls equal; a null against an object fails the second half without
  // being dereferenced.
  return a.get() == b.get() || (a && b && a->equals(*b));
}

bool sameMessage(const MessageRef& a, const MessageRef& b) {
  return a.get() == b.get() || (a && b && a->equals(*b));
}

}  // namespace

bool MessageEntry::operator==(const MessageEntry& other) const {
  return sameLocation(location, other.location) && sameMessage(message, other.message);
}

std::size_t MessageEntry::hashCode() const {
  return mixHash(locationHash(location), message ? message->hashCode() : 0);
}

std::string MessageEntry::toString() const {
  return "(" + (location ? location->toString() : std::string("null")) + "," +
         (message ? message->toString() : std::string("null")) + ")";
}

void MessageCollector::Entries::add(MessageRef message, CorvLocationRef location) {
  // The key leaves out the message, which may still grow after it was reported, so the index stays
  // valid. Different locations can share a hash, hence the full comparison below.
  std::size_t hash = locationHash(location);
  auto [from, to] = byLocation.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    const MessageEntry& held = entries[it->second];
    if (sameMessage(held.message, message) && sameLocation(held.location, location)) return;
  }
  // Taken before push_back, size() is the position the new entry will get, 0 for the first.
  // Positions survive a reallocation of the vector; pointers would not.
  byLocation.emplace(hash, entries.size());
  entries.push_back({std::move(location), std::move(message)});
}

MessageCollector& MessageCollector::error(MessageRef message, CorvLocationRef location) {
  errors_.add(std::move(message), std::move(location));
  return *this;
}

MessageCollector& MessageCollector::warning(MessageRef message, CorvLocationRef location) {
  warnings_.add(std::move(message), std::move(location));
  return *this;
}

MessageCollector& MessageCollector::mergeWith(const MessageCollector& other) {
  if (&other == this) return *this;
  // Owners are taken over first, so no copied message is held here without the memory it refers
  // to.
  for (const auto& owner : other.retained_) retain(owner);
  for (const MessageEntry& e : other.errors_.entries) error(e.message, e.location);
  for (const MessageEntry& e : other.warnings_.entries) warning(e.message, e.location);
  return *this;
}

void MessageCollector::retain(std::shared_ptr<const void> owner) {
  if (!owner || std::find(retained_.begin(), retained_.end(), owner) != retained_.end()) return;
  retained_.push_back(std::move(owner));
}

void MessageCollector::foreachErrorMessage(const std::function<void(Message&)>& visit) const {
  for (const MessageEntry& e : errors_.entries)
    if (e.message) visit(*e.message);
}

std::string MessageCollector::toMessageString(const MessageEntry& entry) {
  const CorvLocation& location = entry.location ? *entry.location : UnknownLocation::instance();
  return entry.message ? Message::toMessageString(location, *entry.message) : std::string();
}

std::string MessageCollector::errorMessageString() const {
  std::string out;
  for (std::size_t i = 0; i < errors_.entries.size(); ++i) {
    // An entry without a message renders as an empty string yet keeps its separator.
    if (i > 0) out += '\n';
    out += toMessageString(errors_.entries[i]);
  }
  return out;
}

}  // namespace corvane::parser
