#pragma once

// Which members of a list may cover one another under the lenient structural equality of
// `TypeHelper::dedupTypes`, told without comparing every pair. Each member made of plain parts
// (objects of distinct plain names, arrays, texts, numbers, booleans, Any, the kinds compared by
// kind alone, names and keys of a name without attributes) is flattened into tokens, the properties of an object in the order of their
// names; its form is the tokens without their literals. A member covers a plain one only when the
// other fits its form (its Any standing for a whole part) with the same literals where the form
// has literals, so the members of one form are filed by those literals: a plain member is offered
// the members of the forms it fits filed under its own literals there, and the members that are
// not plain. Hashes only join more members: every member that may cover is offered.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ts/Types.h"

namespace corvane::ts {

// A number literal as a key two literals share exactly when they are the same number: the text as
// written when it is an integer in its one form without trailing zero, else the decimal's form
// without trailing zeros (in `made`), else, for a text that is no decimal, the text as written
// under a tag of its own.
struct NumberLiteralKey {
  char tag = 'n';  // 'x': no decimal number, matched as written
  std::string_view text;
};
NumberLiteralKey numberLiteralKey(std::string_view written, std::string& made);

// An integer written in its one form (no sign but a minus, no leading zero): two such texts other
// than "-0" are the same number exactly when they are the same text.
bool canonicalInteger(std::string_view text);

// Lists of at most this many members are compared pair by pair: their index would cost more than
// it saves.
inline constexpr std::size_t kComparedPairwise = 16;

class MemberCoverIndex final {
 public:
  MemberCoverIndex() = default;
  // The members, each added in order.
  explicit MemberCoverIndex(const Types& members);

  // Files one more member; its number is the count of those before it.
  void add(const CorvType& member);

  // Whether `type` is made of plain parts alone: then `mayCover` offers the members that may cover
  // it, not every member.
  bool plain(const CorvType& type);

  // Offers `covers` the members that may cover `type` (any member may cover a type not made of
  // plain parts), until it answers true; whether it did.
  template <class Covers>
  bool mayCover(const CorvType& type, const Covers& covers) {
    return offer(type, covers, false);
  }

  // Offers `takes` the plain members of the forms that `type` fits with its objects taken as open,
  // filed under its literals there, until it answers true; whether it did. A closed object (a
  // literal's) is assignable to an open one of the same properties, which covers it in no form.
  template <class Takes>
  bool mayTakeAsOpen(const CorvType& type, const Takes& takes) {
    return offer(type, takes, true);
  }

  // Offers `covers` the members after `at` that may cover it, then the kept ones that may, until
  // it answers true; whether it did. Asked for the members in their order (each list of members
  // after the one asked is read from where the last question left it).
  template <class Covers>
  bool coveredByLaterOrKept(std::size_t at, const Covers& covers) {
    const auto asked = static_cast<std::uint32_t>(at);
    while (unplainLater_ < unplain_.size() && unplain_[unplainLater_] <= asked) ++unplainLater_;
    const Member& member = members_[at];
    if (!member.plain) {
      for (std::size_t each = at + 1; each < members_.size(); ++each) {
        if (covers(each)) return true;
      }
      for (std::uint32_t each : kept_) {
        if (covers(each)) return true;
      }
      return false;
    }
    bucketsFor(member);
    for (std::uint32_t bucket : found_) {
      std::uint32_t& later = buckets_[bucket].later;
      while (later != kNone && later <= asked) later = members_[later].nextInBucket;
      for (std::uint32_t each = later; each != kNone; each = members_[each].nextInBucket) {
        if (covers(each)) return true;
      }
    }
    for (std::size_t i = unplainLater_; i < unplain_.size(); ++i) {
      if (covers(unplain_[i])) return true;
    }
    for (std::uint32_t bucket : found_) {
      for (std::uint32_t each = buckets_[bucket].firstKept; each != kNone; each = members_[each].nextKept) {
        if (covers(each)) return true;
      }
    }
    for (std::uint32_t each : unplainKept_) {
      if (covers(each)) return true;
    }
    return false;
  }

  // The member stays in the list: later members may be covered by it.
  void keep(std::size_t at);

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // A part of a member in pre-order. `leaf`: 0 a part of its form alone, 1 a text, number or
  // boolean without literal, 2 one with a literal (`literal`), 3 Any.
  struct Token {
    std::uint64_t shape = 0;
    std::uint64_t literal = 0;
    std::uint32_t end = 0;  // past the part's last token
    std::uint8_t leaf = 0;
  };
  struct Member {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint64_t shape = 0;     // of the tokens' shapes
    std::uint64_t formHash = 0;  // of the tokens' shapes and literal places
    std::uint32_t bucket = kNone;
    std::uint32_t nextInBucket = kNone;
    std::uint32_t nextKept = kNone;  // in its bucket
    bool plain = false;
  };
  struct Form {
    std::uint32_t representative;  // the first member of the form, whose tokens other members fit
    std::uint32_t nextOfHash = kNone;
    std::uint32_t nextOfShape = kNone;
  };
  // The members of a form filed under the same literals, in list order, each linked to the next.
  struct Bucket {
    std::uint32_t first = kNone;
    std::uint32_t last = kNone;
    std::uint32_t later = kNone;  // the first member after the one last asked about
    std::uint32_t firstKept = kNone;
    std::uint32_t lastKept = kNone;
  };

  // The members `mayCover` offers, or with `asOpen` those of the forms the type fits with its
  // objects open, without the members not plain.
  template <class Covers>
  bool offer(const CorvType& type, const Covers& covers, bool asOpen) {
    Member member;
    const bool described = describe(type, member, asOpen);
    if (described) bucketsFor(member);
    tokens_.resize(member.first);
    if (!described) {
      if (asOpen) return false;
      for (std::size_t each = 0; each < members_.size(); ++each) {
        if (covers(each)) return true;
      }
      return false;
    }
    for (std::uint32_t bucket : found_) {
      for (std::uint32_t each = buckets_[bucket].first; each != kNone; each = members_[each].nextInBucket) {
        if (covers(each)) return true;
      }
    }
    if (asOpen) return false;
    for (std::uint32_t each : unplain_) {
      if (covers(each)) return true;
    }
    return false;
  }

  // The member's tokens appended and its form told (with `asOpen`, every object as an open one);
  // false (tokens left to drop) when it is not made of plain parts.
  bool describe(const CorvType& type, Member& member, bool asOpen = false);
  bool flatten(const CorvType& type, int& budget, bool asOpen);
  bool sameForm(const Member& a, const Member& b) const;
  // The literals of `member` at the literal places of `form`'s tokens, mixed in order; false when
  // the member does not fit the form.
  bool project(const Member& form, const Member& member, std::uint64_t& literals) const;
  std::uint32_t formOf(std::uint32_t at, std::uint64_t formHash);
  // The buckets of the forms the member fits (one without Any of its shape, or one with), filed
  // under its literals there, into `found_`.
  void bucketsFor(const Member& member);
  void bucketInto(std::uint32_t form, const Member& member);
  static std::uint64_t bucketKey(std::uint32_t form, std::uint64_t literals);

  std::vector<Token> tokens_;
  std::vector<Member> members_;
  std::vector<Form> forms_;
  std::unordered_map<std::uint64_t, std::uint32_t> formsByHash_;   // the first form of a hash of form and places
  std::unordered_map<std::uint64_t, std::uint32_t> formsByShape_;  // the first form without Any of a shape
  std::vector<std::uint32_t> wildcards_;                           // the forms with an Any
  std::unordered_map<std::uint64_t, std::uint32_t> bucketOf_;
  std::vector<Bucket> buckets_;
  std::vector<std::uint32_t> unplain_;
  std::size_t unplainLater_ = 0;  // the first of them after the member last asked about
  std::vector<std::uint32_t> unplainKept_;
  std::vector<std::uint32_t> kept_;
  std::vector<std::uint32_t> found_;
};

}  // namespace corvane::ts
