#pragma once

// Which members of a list may cover one another under the lenient structural equality of
// `TypeHelper::dedupTypes`, told without comparing every pair. Each member made of plain parts
// (objects of distinct plain names, arrays, texts, numbers, booleans, Any, the kinds compared by
// kind alone, names and keys of a name without attributes), as it stands or behind its references
// (which the equality follows), is flattened into tokens, the properties of an object in the order
// of their names; its form is the tokens without their literals. A member covers a plain one only
// when the other fits its form (its Any standing for a whole part) with the same literals where the
// form has literals, so the members of one form are filed by those literals: a plain member is
// offered the members of the forms it fits filed under its own literals there, and the members
// that are not plain. Hashes only join more members: every member that may cover is offered.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// A text, number or boolean literal, as it stands or behind its references, as a key that two such
// literals share when they may be the same value (numbers by value, whatever way each is written);
// false for any other type.
bool literalKey(const CorvType& type, std::string& key);

// The members of a union as its indexes read them: each behind its references, with the members of
// a union found there in its place, each such leaf with the number of the member it stands in. A
// union met again (a cycle, or a union two members share) and a cycle of references stand as the
// leaf they were met at, which is no plain part.
struct UnionLeaves {
  Types leaves;
  std::vector<std::uint32_t> owners;
};
UnionLeaves unionLeaves(const Types& members);

// Whether an algebraic intersection meets the type without a reference, a guard or a pair met
// again: leaves, arrays, unions of them and objects keyed by plain names (neither attributes nor a
// name of every namespace), within a budget of parts.
bool meetsPlainly(const CorvType& type);

// Which members of a long list surely refuse a value, or surely meet a type in Nothing, for a
// literal it holds. Each member is read as its leaves (`unionLeaves`), and a leaf is filed by its
// literals: a text, number or boolean literal under itself, an object under the literal of each of
// its properties whose value is one (the first property of each name), at that name. Assignability
// compares such literals by kind and text, and the intersection rules meet two of them in Nothing
// unless they are the same (numbers by value); numbers are filed by value, which joins more leaves,
// never fewer. So a leaf refuses a value that is another literal, or an object whose property
// answering to the name of a literal property of the leaf (the first, as the object check pairs
// them) holds another literal, in every check, and the constraint collection finds no solution
// with it. A leaf meets in Nothing a type of literals alone without its own, and, when both are
// made of plain parts (`meetsPlainly`), an object whose required property of the name of a literal
// property of the leaf holds another literal (that pair of properties is Nothing). A member refuses
// a value, or meets a type in Nothing, when each of its leaves does (one without leaves, an empty
// union, never).
class LiteralRefusals final {
 public:
  explicit LiteralRefusals(const Types& members);

  // The members that may take `value`, in order: those with a leaf its literals do not tell apart.
  // Null when none is told apart: every member may.
  const std::vector<std::uint32_t>* mayTake(const CorvType& value);
  // The members that may meet `type` in more than Nothing, in order, when it is of literals alone
  // or (with `objects`) an object of plain parts with a required literal property; null when that
  // leaves no member out.
  const std::vector<std::uint32_t>* mayMeet(const CorvType& type, bool objects);
  // The members' leaves, each with the number of its member.
  const UnionLeaves& leaves() const { return leaves_; }
  // Whether the index would file a leaf of this type, as it stands or behind its references, under
  // a literal (a union's leaves aside).
  static bool files(const CorvType& type);

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // A leaf filed under one literal at a place, linked to the next leaf of its bucket.
  struct Filing {
    std::uint32_t leaf;
    std::uint32_t place;
    std::uint32_t bucket;
    std::uint32_t next = kNone;
  };
  // The leaves filed under one literal at a place, in order.
  struct Bucket {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t count = 1;
  };
  // Where the leaves' literals are read: the leaf itself (the first place, without a name), or a
  // property of a name. The leaves filed nowhere at the place (and, for the intersection, with the
  // leaves not made of plain parts) are made when first asked.
  struct Place {
    std::optional<parser::QName> name;
    std::unordered_map<std::string, std::uint32_t> byLiteral;
    std::vector<std::uint32_t> filed;
    std::optional<std::vector<std::uint32_t>> others;
    std::optional<std::vector<std::uint32_t>> plainOthers;
  };
  // The literal of a type at a place it told, as a bucket (none when no leaf holds it).
  struct Told {
    std::uint32_t place;
    std::uint32_t bucket;
  };

  void file(std::uint32_t leaf, std::uint32_t place, const std::string& key);
  const std::vector<std::uint32_t>& othersAt(Place& place, bool plainOnly);
  // Which leaves filed at a property are made of plain parts, read when an intersection first asks.
  void readPlainness();
  // The leaves that the told literals leave in, read from the place of them that leaves the fewest
  // and then each checked against the others (with `plainOnly`, only the leaves of plain parts are
  // told apart), as members into `found_`.
  void offer(bool plainOnly);
  // The members of the leaves in `leavesFound_` (in order) into `found_`.
  void ownersOfLeaves();

  UnionLeaves leaves_;
  std::size_t members_ = 0;
  bool leavesAreMembers_ = false;  // each member its own one leaf
  std::vector<std::uint32_t> leafless_;
  std::vector<Place> places_;
  std::unordered_map<parser::QName, std::uint32_t> placeOf_;
  std::vector<Bucket> buckets_;
  std::vector<Filing> filings_;
  std::vector<std::uint32_t> firstFiling_;  // per leaf, then one past the last
  std::vector<std::uint8_t> plain_;          // per leaf
  bool plainRead_ = false;
  std::vector<Told> told_;
  std::vector<std::uint32_t> toldAt_;  // per place, the bucket it was told, or kNone
  std::vector<std::uint32_t> leavesFound_;
  std::vector<std::uint32_t> found_;
};

// The members that the index of each place may take the value at that place with (by their
// numbers, in order) into `taken`; false when no index tells them apart: every member may.
bool mayTakeAtEveryPlace(std::vector<LiteralRefusals>& places, std::span<const CorvType* const> values,
                         std::vector<std::uint32_t>& taken);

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
