/*
 * Compares and hashes parse results by content, and builds a scope navigator on demand behind a
 * lock. Copies of the navigator-bearing result point at one slot, so whichever copy asks first
 * builds for the rest.
 */
#include "parser/phase/ParsingResults.h"

namespace corvane::parser {

bool ParsingContentInput::operator==(const ParsingContentInput& other) const {
  // Two null resources are equal through the pointer test; one null against a resource is not.
  const bool sameResource = resource == other.resource || (resource && other.resource && resource->equals(*other.resource));
  return sameResource && nameIdentifier == other.nameIdentifier &&
         (input == other.input || (input && other.input && input->equals(*other.input)));
}

bool ParsingResult::operator==(const ParsingResult& other) const {
  return input_ == other.input_ &&
         (astNode_ == other.astNode_ || (astNode_ && other.astNode_ && astNode_->equals(*other.astNode_)));
}

std::size_t ParsingResult::hashCode() const {
  // Leaves the resource out, which equality does compare: results differing only there share a
  // hash.
  std::size_t h = input_.nameIdentifier.hashCode();
  if (input_.input) h = h * 31 + input_.input->hashCode();
  if (astNode_) h = h * 31 + astNode_->hashCode();
  return h;
}

ParsingResultWithDummyScopeNavigator::ParsingResultWithDummyScopeNavigator(const ParsingResult& parsed,
                                                                           Provider provider)
    : ParsingResult(parsed), slot_(std::make_shared<Slot>()) {
  slot_->provider = std::move(provider);
}

std::shared_ptr<scope::ScopesNavigator> ParsingResultWithDummyScopeNavigator::scopesNavigator() const {
  if (!slot_->built.load(std::memory_order_acquire)) {
    std::lock_guard guard(slot_->mutex);
    if (!slot_->built.load(std::memory_order_relaxed)) {
      // If the provider throws, built stays false and the provider stays in place.
      slot_->navigator = slot_->provider();
      slot_->built.store(true, std::memory_order_release);
      slot_->provider = nullptr;
    }
  }
  return slot_->navigator;
}

}  // namespace corvane::parser
