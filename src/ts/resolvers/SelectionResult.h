#pragma once

#include <string>

#include "ts/CorvType.h"

namespace corvane::ts {

// The outcome of one selection step: Matched (the part exists, with this type), NoMatch (nothing
// found; `definitelyAbsent` when the part cannot exist, as in a closed object) or Unknown (not
// decidable statically). A small value: Matched and NoMatch compare by their field (types by
// record equality), Unknown equals only Unknown.
class SelectionResult {
 public:
  enum class Outcome : unsigned char { Matched, NoMatch, Unknown };

  static SelectionResult matched(const CorvType* type) noexcept { return {Outcome::Matched, type, false}; }
  static SelectionResult noMatch(bool definitelyAbsent) noexcept { return {Outcome::NoMatch, nullptr, definitelyAbsent}; }
  static SelectionResult unknown() noexcept { return {Outcome::Unknown, nullptr, false}; }

  Outcome outcome() const noexcept { return outcome_; }
  bool hasResult() const noexcept { return outcome_ == Outcome::Matched; }
  // The matched type; null for NoMatch and Unknown.
  const CorvType* maybeResult() const noexcept { return type_; }
  bool isNoMatch() const noexcept { return outcome_ == Outcome::NoMatch; }
  bool isUnknown() const noexcept { return outcome_ == Outcome::Unknown; }
  bool definitelyAbsent() const noexcept { return definitelyAbsent_; }

  friend bool operator==(const SelectionResult& a, const SelectionResult& b) {
    if (a.outcome_ != b.outcome_) return false;
    if (a.outcome_ == Outcome::Matched) return equalTypes(a.type_, b.type_);
    return a.definitelyAbsent_ == b.definitelyAbsent_;
  }
  // "Matched(String)", "NoMatch(true)", "Unknown".
  std::string toString() const {
    switch (outcome_) {
      case Outcome::Matched: return "Matched(" + (type_ ? type_->toString() : std::string("null")) + ")";
      case Outcome::NoMatch: return definitelyAbsent_ ? "NoMatch(true)" : "NoMatch(false)";
      case Outcome::Unknown: break;
    }
    return "Unknown";
  }

 private:
  SelectionResult(Outcome outcome, const CorvType* type, bool definitelyAbsent) noexcept
      : type_(type), outcome_(outcome), definitelyAbsent_(definitelyAbsent) {}

  const CorvType* type_;
  Outcome outcome_;
  bool definitelyAbsent_;
};

}  // namespace corvane::ts
