/*
 * Narrows which members of a list need a full comparison with another type by filing the members
 * under keys. One index splits nested unions into leaves, files each under the literal it is or
 * holds in a property, and answers a query with ascending member positions, or null when the query
 * tells nothing. The other writes a member as a run of tokens, groups runs alike but for their
 * literals into forms, and buckets members by form and literals. Both keep their answers in
 * buffers that the next query overwrites, so an answer must be read or copied before asking again,
 * and queries on one object cannot run at the same time.
 */
#include "ts/MemberCoverIndex.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/math/BigDecimal.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"
#include "ts/TypeSteps.h"

namespace corvane::ts {

// Accepts an optional minus and digits without a leading zero: "-12" and "0" pass, "007", "1.5"
// and a lone "-" do not. "-0" passes too; numberLiteralKey sends both zeros on to the decimal
// parse.
bool canonicalInteger(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty() || (text.front() == '0' && text.size() > 1)) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Spellings of one number get one key, so 12, 12.0 and 12.00 are filed together. The answered text
// is a view into either `written` or `made`, so both must outlive the key.
NumberLiteralKey numberLiteralKey(std::string_view written, std::string& made) {
  if (canonicalInteger(written)) {
    if (written.back() != '0') return NumberLiteralKey{'n', written};
    // A whole number of trailing zeros, not zero itself: its digits without them, to a negative
    // scale, as the stripped decimal prints.
    const bool negative = written.front() == '-';
    std::string_view digits = written.substr(negative ? 1 : 0);
    const std::size_t last = digits.find_last_not_of('0');
    // Zero has no digit to keep and falls through to the parse. For "1200", last is 1, so the
    // digits kept are "12" and the scale is -(4 - 1 - 1) = -2.
    if (last != std::string_view::npos) {
      made = platform::decimalText(negative, digits.substr(0, last + 1),
                                   -static_cast<std::int64_t>(digits.size() - last - 1));
      return NumberLiteralKey{'n', made};
    }
  }
  if (auto parsed = platform::BigDecimal::tryParse(written)) {
    made = parsed->stripTrailingZeros().toString();
    return NumberLiteralKey{'n', made};
  }
  // Text that does not parse as a decimal is keyed by its spelling, under its own tag so that it
  // cannot equal the key of a parsed number.
  return NumberLiteralKey{'x', written};
}

namespace {

// Sensitive to order, so the same tokens in another order generally give another hash.
std::uint64_t mixed(std::uint64_t hash, std::uint64_t value) {
  return hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

std::uint64_t textHash(char tag, std::string_view text) {
  return mixed(static_cast<unsigned char>(tag), std::hash<std::string_view>()(text));
}

enum Tag : std::uint64_t { kObject = 1, kProperty, kArray, kLeaf, kAny, kName, kKey };

constexpr std::uint8_t kNoLiteral = 1;
constexpr std::uint8_t kLiteral = 2;
constexpr std::uint8_t kWildcard = 3;

// The most tokens a member takes; a larger one (a type sharing its parts many times over, whose
// tokens would repeat them) is compared with every member.
constexpr int kTokens = 1024;

// The name of a property's key when it is a plain name (no attributes, no reference), else null.
const NameType* plainName(const KeyValuePairType& pair) {
  const auto* key = pair.key()->as<KeyType>();
  return key && key->attrs().empty() ? key->name()->as<NameType>() : nullptr;
}

// A total order of names (a pattern's absent name first), so two objects of the same names list
// them alike.
bool nameBefore(const std::optional<parser::QName>& a, const std::optional<parser::QName>& b) {
  // Two absent names compare as neither before the other, which std::sort needs for equal
  // elements.
  if (!a || !b) return !a && b;
  if (a->name != b->name) return a->name < b->name;
  return a->ns < b->ns;
}

}  // namespace

// Splits nested unions with an explicit stack instead of recursion. Members [A|B, C] give leaves
// [A, B, C] with owners [0, 0, 1]. Owners come out ascending, and an empty union adds no leaf; the
// refusals' merges rely on both.
UnionLeaves unionLeaves(const Types& members) {
  UnionLeaves found;
  found.leaves.reserve(members.size());
  found.owners.reserve(members.size());
  std::unordered_set<const UnionType*> opened;
  std::vector<const CorvType*> open;
  for (std::size_t owner = 0; owner < members.size(); ++owner) {
    open.push_back(members[owner]);
    while (!open.empty()) {
      enterTypeStep();
      const CorvType* met = open.back();
      open.pop_back();
      const CorvType* type = met->isReference() ? dereference(met) : met;
      const auto* union_ = type ? type->as<UnionType>() : nullptr;
      // A union is opened once across all members, which ends a union that contains itself. Met
      // again, it is kept unopened as a leaf, and since it has no literal key, no literal rules it
      // out.
      if (union_ && opened.insert(union_).second) {
        // Pushed in reverse, so that the stack hands the parts back in their written order.
        open.insert(open.end(), union_->of().rbegin(), union_->of().rend());
        continue;
      }
      found.leaves.push_back(type && !union_ ? type : met);
      found.owners.push_back(static_cast<std::uint32_t>(owner));
    }
  }
  return found;
}

// The first character separates the kinds: the string 1 becomes "s1" and the number 1 becomes
// "n1", so they never share a key. A false answer leaves `key` as it was.
bool literalKey(const CorvType& type, std::string& key) {
  const CorvType* target = type.isReference() ? dereference(&type) : &type;
  if (!target) return false;
  switch (target->kind()) {
    case TypeKind::String: {
      const auto& value = target->as<StringType>()->value();
      if (!value) return false;
      key = "s" + *value;
      return true;
    }
    case TypeKind::Boolean: {
      const auto& value = target->as<BooleanType>()->value();
      if (!value) return false;
      key = *value ? "bt" : "bf";
      return true;
    }
    case TypeKind::Number: {
      const auto& value = target->as<NumberType>()->value();
      if (!value) return false;
      std::string made;
      const NumberLiteralKey number = numberLiteralKey(*value, made);
      key = std::string(1, number.tag) + std::string(number.text);
      return true;
    }
    default: return false;
  }
}

namespace {

constexpr int kPlainParts = 1024;

// The budget is shared by the whole walk, not given to each branch, so a type that repeats its
// parts many times ends in false rather than in a long search. Callers treat false as "cannot be
// ruled out".
bool meetsPlainlyWithin(const CorvType& type, int& budget) {
  if (--budget < 0) return false;
  enterTypeStep();
  switch (type.kind()) {
    case TypeKind::Array: return meetsPlainlyWithin(*type.as<ArrayType>()->of(), budget);
    case TypeKind::Union:
      return std::all_of(type.as<UnionType>()->of().begin(), type.as<UnionType>()->of().end(),
                         [&](const CorvType* member) { return meetsPlainlyWithin(*member, budget); });
    case TypeKind::Object:
      for (const KeyValuePairType* property : type.as<ObjectType>()->properties()) {
        const NameType* name = plainName(*property);
        if (!name || (name->value() && name->value()->matchesAllNs)) return false;
        if (!meetsPlainlyWithin(*property->value(), budget)) return false;
      }
      return true;
    case TypeKind::String:
    case TypeKind::Number:
    case TypeKind::Boolean:
    case TypeKind::Any:
    case TypeKind::Nothing: return true;
    default: return TypeHelper::isSimpleKind(type.kind());
  }
}

// Calls `each` with every property of the object that is the first of its name, in order.
template <class Each>
void forFirstOfEachName(const ObjectType& object, const Each& each) {
  const Properties& properties = object.properties();
  // The names met before, in place for an object of a few properties.
  std::unordered_set<parser::QName> names;
  // Up to eight properties are checked pairwise against the earlier ones; beyond that a set keeps
  // the check from growing with the square of their number.
  const bool filed = properties.size() > 8;
  for (std::size_t at = 0; at < properties.size(); ++at) {
    const parser::QName* name = ObjectTypeHelper::nameOf(*properties[at]);
    if (!name) continue;
    if (filed ? !names.insert(*name).second
              : std::any_of(properties.begin(), properties.begin() + static_cast<std::ptrdiff_t>(at),
                            [&](const KeyValuePairType* earlier) {
                              const parser::QName* other = ObjectTypeHelper::nameOf(*earlier);
                              return other && *other == *name;
                            })) {
      continue;
    }
    each(*name, *properties[at]);
  }
}

// Must differ from kNone, which in toldAt_ means the query said nothing about the place, and from
// every real bucket position.
constexpr std::uint32_t kAbsent = UINT32_MAX - 1;  // told a literal no leaf holds there

}  // namespace

bool meetsPlainly(const CorvType& type) {
  int budget = kPlainParts;
  return meetsPlainlyWithin(type, budget);
}

// Looks at the type itself and one level of properties. A union is not opened here, so a union of
// literals answers false.
bool LiteralRefusals::files(const CorvType& type) {
  const CorvType* target = dereference(&type);
  if (!target) return false;
  std::string key;
  if (literalKey(*target, key)) return true;
  const auto* object = target->as<ObjectType>();
  return object && std::any_of(object->properties().begin(), object->properties().end(),
                               [&](const KeyValuePairType* property) {
                                 return ObjectTypeHelper::nameOf(*property) && literalKey(*property->value(), key);
                               });
}

// Place 0 stands for the value itself and each further place for one property name. Leaves are
// filed in ascending order, which keeps each place's list and each bucket's chain ascending for
// the merges in othersAt and offer.
LiteralRefusals::LiteralRefusals(const Types& members) : leaves_(unionLeaves(members)), members_(members.size()) {
  const std::size_t count = leaves_.leaves.size();
  firstFiling_.reserve(count + 1);
  plain_.assign(count, 0);
  places_.emplace_back();
  std::string key;
  for (std::size_t at = 0; at < count; ++at) {
    enterTypeStep();
    const auto leaf = static_cast<std::uint32_t>(at);
    // Recorded before any early continue, so a leaf without filings gets an empty range. With the
    // closing entry after the loop, the filings of a leaf run from firstFiling_[leaf] up to
    // firstFiling_[leaf + 1].
    firstFiling_.push_back(static_cast<std::uint32_t>(filings_.size()));
    const CorvType& type = *leaves_.leaves[at];
    if (literalKey(type, key)) {
      file(leaf, 0, key);
      continue;
    }
    const CorvType* target = dereference(&type);
    const auto* object = target ? target->as<ObjectType>() : nullptr;
    if (!object) continue;
    forFirstOfEachName(*object, [&](const parser::QName& name, const KeyValuePairType& property) {
      if (!literalKey(*property.value(), key)) return;
      const auto [found, added] = placeOf_.try_emplace(name, static_cast<std::uint32_t>(places_.size()));
      if (added) places_.emplace_back().name = name;
      file(leaf, found->second, key);
    });
  }
  firstFiling_.push_back(static_cast<std::uint32_t>(filings_.size()));
  toldAt_.assign(places_.size(), kNone);
  // A member without leaves (an empty union) is told apart by no literal.
  std::size_t next = 0;
  for (std::uint32_t member = 0; member < members.size(); ++member) {
    if (next < count && leaves_.owners[next] == member) {
      while (next < count && leaves_.owners[next] == member) ++next;
    } else {
      leafless_.push_back(member);
    }
  }
  // With as many leaves as members and no member without one, each member has exactly one leaf, so
  // leaf positions already are member positions.
  leavesAreMembers_ = count == members.size() && leafless_.empty();
}

// Done at the first query that needs it, since the check walks whole objects and mayTake never
// asks for it. Leaves that are literals themselves, or are filed nowhere, keep 0.
void LiteralRefusals::readPlainness() {
  if (plainRead_) return;
  plainRead_ = true;
  for (std::uint32_t leaf = 0; leaf < leaves_.leaves.size(); ++leaf) {
    // The leaves filed at a property: objects behind their references.
    if (firstFiling_[leaf] == firstFiling_[leaf + 1] || filings_[firstFiling_[leaf]].place == 0) continue;
    plain_[leaf] = meetsPlainly(*dereference(leaves_.leaves[leaf])) ? 1 : 0;
  }
}

// Appends to the chain of the literal's bucket at this place. A leaf may be filed at a place once
// at most, and leaves must come in ascending order; the constructor ensures both.
void LiteralRefusals::file(std::uint32_t leaf, std::uint32_t place, const std::string& key) {
  const auto filing = static_cast<std::uint32_t>(filings_.size());
  const auto [found, added] = places_[place].byLiteral.try_emplace(key, static_cast<std::uint32_t>(buckets_.size()));
  if (added) {
    buckets_.push_back(Bucket{filing, filing});
  } else {
    Bucket& bucket = buckets_[found->second];
    filings_[bucket.last].next = filing;
    bucket.last = filing;
    ++bucket.count;
  }
  filings_.push_back(Filing{leaf, place, found->second});
  places_[place].filed.push_back(leaf);
}

// The leaves that a literal told at this place cannot rule out, built once for each mode and kept.
// Of four leaves with 1 and 3 filed here, the others are 0 and 2; with `plainOnly` and leaf 3 not
// plain, they are 0, 2 and 3.
const std::vector<std::uint32_t>& LiteralRefusals::othersAt(Place& place, bool plainOnly) {
  std::optional<std::vector<std::uint32_t>>& others = plainOnly ? place.plainOthers : place.others;
  if (others) return *others;
  if (plainOnly) readPlainness();
  others.emplace();
  std::size_t next = 0;
  for (std::uint32_t leaf = 0; leaf < leaves_.leaves.size(); ++leaf) {
    if (next < place.filed.size() && place.filed[next] == leaf) {
      ++next;
      if (!plainOnly || plain_[leaf]) continue;
    }
    others->push_back(leaf);
  }
  return *others;
}

// Leaves in leavesFound_ those leaves that no told literal contradicts; told_ must not be empty.
// For leaves {k: "a"}, {k: "b"} and {k: string} told k = "a", the bucket gives leaf 0 and the
// others leaf 2, so leaf 1 is refused.
void LiteralRefusals::offer(bool plainOnly) {
  if (plainOnly) readPlainness();
  // The told place that leaves the fewest leaves in.
  const Told* best = &told_.front();
  const bool several = told_.size() > 1;
  if (several) {
    std::size_t fewest = SIZE_MAX;
    for (const Told& told : told_) {
      // Only an estimate for choosing where to start: with `plainOnly`, a leaf that is not plain
      // can count both here and in its bucket. The choice affects the work done, not the answer.
      const std::size_t in = othersAt(places_[told.place], plainOnly).size() +
                             (told.bucket == kAbsent ? 0 : buckets_[told.bucket].count);
      if (in < fewest) {
        fewest = in;
        best = &told;
      }
    }
    for (const Told& told : told_) toldAt_[told.place] = told.bucket;
  }
  // A leaf is left in unless a told place holds another literal of it.
  const auto in = [&](std::uint32_t leaf) {
    // With a single told place, the walk below already yields exactly the leaves left in. A leaf
    // that is not plain may not be refused by its literals in the `plainOnly` mode.
    if (!several || (plainOnly && !plain_[leaf])) return true;
    for (std::uint32_t f = firstFiling_[leaf]; f < firstFiling_[leaf + 1]; ++f) {
      const std::uint32_t told = toldAt_[filings_[f].place];
      if (told != kNone && told != filings_[f].bucket) return false;
    }
    return true;
  };
  const std::vector<std::uint32_t>& others = othersAt(places_[best->place], plainOnly);
  leavesFound_.clear();
  auto other = others.begin();
  std::uint32_t filing = best->bucket == kAbsent ? kNone : buckets_[best->bucket].first;
  while (other != others.end() || filing != kNone) {
    std::uint32_t leaf;
    // Merges two ascending lists into one. On a tie the bucket's entry goes first and is skipped
    // below as not plain, then the same leaf is taken from the others, so it appears once.
    if (filing == kNone || (other != others.end() && *other < filings_[filing].leaf)) {
      leaf = *other++;
    } else {
      leaf = filings_[filing].leaf;
      filing = filings_[filing].next;
      if (plainOnly && !plain_[leaf]) continue;  // among the others already
    }
    if (in(leaf)) leavesFound_.push_back(leaf);
  }
  if (several) {
    // toldAt_ has to be all kNone between queries, or a later query would refuse leaves by
    // literals of this one. Resetting just the told entries avoids clearing the whole table.
    for (const Told& told : told_) toldAt_[told.place] = kNone;
  }
  ownersOfLeaves();
}

// Turns ascending leaves into ascending, distinct members and merges in the members without
// leaves, which no literal may refuse. With owners [0, 0, 2], leafless [1] and all three leaves
// found, the result is 0, 1, 2.
void LiteralRefusals::ownersOfLeaves() {
  if (leavesAreMembers_) {
    found_.swap(leavesFound_);
    return;
  }
  found_.clear();
  auto leafless = leafless_.begin();
  for (std::uint32_t leaf : leavesFound_) {
    const std::uint32_t owner = leaves_.owners[leaf];
    for (; leafless != leafless_.end() && *leafless < owner; ++leafless) found_.push_back(*leafless);
    if (found_.empty() || found_.back() != owner) found_.push_back(owner);
  }
  found_.insert(found_.end(), leafless, leafless_.end());
}

// Answers the members a value may still fit, or null when it tells nothing and every member has to
// be tried. An empty list is an answer too: no member is left.
const std::vector<std::uint32_t>* LiteralRefusals::mayTake(const CorvType& value) {
  const CorvType* target = value.isReference() ? dereference(&value) : &value;
  if (!target) return nullptr;
  told_.clear();
  std::string key;
  // Without a literal leaf at place 0 a literal value could rule nothing out, so it is not told
  // and the answer is null.
  if (!places_[0].filed.empty() && literalKey(*target, key)) {
    const auto bucket = places_[0].byLiteral.find(key);
    told_.push_back(Told{0, bucket == places_[0].byLiteral.end() ? kAbsent : bucket->second});
  } else if (const auto* object = target->as<ObjectType>()) {
    for (std::uint32_t at = 1; at < places_.size(); ++at) {
      // The property the object check pairs with the name: the first answering to it.
      for (const KeyValuePairType* property : object->properties()) {
        const parser::QName* name = ObjectTypeHelper::nameOf(*property);
        if (!name || !name->matchesPattern(*places_[at].name)) continue;
        if (literalKey(*property->value(), key)) {
          const auto bucket = places_[at].byLiteral.find(key);
          told_.push_back(Told{at, bucket == places_[at].byLiteral.end() ? kAbsent : bucket->second});
        }
        // The search ends at the first matching property even if its value is no literal; a later
        // property of the same name must not be used to refuse a member.
        break;
      }
    }
  }
  if (told_.empty()) return nullptr;
  offer(false);
  return &found_;
}

// Here the query is a type, not a value, so a member is refused only if the literals exclude any
// meeting of the two. Null also stands for "nothing was refused".
const std::vector<std::uint32_t>* LiteralRefusals::mayMeet(const CorvType& type, bool objects) {
  told_.clear();
  std::string key;
  if (const auto* object = type.as<ObjectType>()) {
    if (!objects || places_.size() == 1) return nullptr;
    bool plain = false;
    forFirstOfEachName(*object, [&](const parser::QName& name, const KeyValuePairType& property) {
      // An optional property may be missing, so its literal cannot exclude a member.
      if (property.optional() || !literalKey(*property.value(), key)) return;
      const auto place = placeOf_.find(name);
      if (place == placeOf_.end()) return;
      // Checked once a place tells.
      if (!plain && !(plain = meetsPlainly(*object))) return;
      const auto bucket = places_[place->second].byLiteral.find(key);
      told_.push_back(Told{place->second, bucket == places_[place->second].byLiteral.end() ? kAbsent : bucket->second});
    });
    if (!plain) told_.clear();
    if (told_.empty()) return nullptr;
    offer(true);
  } else {
    // No leaf a literal: every member may meet a literal.
    if (places_[0].filed.empty()) return nullptr;
    const UnionLeaves leaves = unionLeaves(Types{&type});
    if (leaves.leaves.empty()) return nullptr;
    // Leaves that are not literals themselves stay in whatever the query's literals are; the
    // leaves filed under each of those literals are added to them.
    leavesFound_ = othersAt(places_[0], false);
    const std::size_t others = leavesFound_.size();
    for (const CorvType* leaf : leaves.leaves) {
      // One part that is not a literal could meet several literals, so the whole query tells
      // nothing.
      if (!literalKey(*leaf, key)) return nullptr;
      const auto bucket = places_[0].byLiteral.find(key);
      if (bucket == places_[0].byLiteral.end()) continue;
      for (std::uint32_t f = buckets_[bucket->second].first; f != kNone; f = filings_[f].next) {
        leavesFound_.push_back(filings_[f].leaf);
      }
    }
    // The query may repeat a literal, and the appended chains break the order, while
    // ownersOfLeaves needs ascending leaves. One chain on its own is already ascending and
    // distinct.
    if (leaves.leaves.size() > 1 || others > 0) {
      std::sort(leavesFound_.begin(), leavesFound_.end());
      leavesFound_.erase(std::unique(leavesFound_.begin(), leavesFound_.end()), leavesFound_.end());
    }
    ownersOfLeaves();
  }
  return found_.size() < members_ ? &found_ : nullptr;
}

// Intersects the answers of the positions that tell something: {0, 2, 3} and {1, 2, 3} leave {2,
// 3}. Positions past the shorter list are ignored. On a false answer `taken` is untouched and must
// not be read as a result.
bool mayTakeAtEveryPlace(std::vector<LiteralRefusals>& places, std::span<const CorvType* const> values,
                         std::vector<std::uint32_t>& taken) {
  bool told = false;
  std::vector<std::uint32_t> both;
  for (std::size_t place = 0; place < places.size() && place < values.size(); ++place) {
    const std::vector<std::uint32_t>* may = places[place].mayTake(*values[place]);
    if (!may) continue;
    if (!told) {
      taken = *may;
      told = true;
      continue;
    }
    both.clear();
    std::set_intersection(taken.begin(), taken.end(), may->begin(), may->end(), std::back_inserter(both));
    taken.swap(both);
  }
  return told;
}

MemberCoverIndex::MemberCoverIndex(const Types& members) {
  members_.reserve(members.size());
  tokens_.reserve(members.size() * 4);
  for (const CorvType* member : members) add(*member);
}

// Appends the type's tokens to tokens_. On false a partial run may remain, which the caller has to
// cut back to member.first.
bool MemberCoverIndex::describe(const CorvType& type, Member& member, bool asOpen) {
  member.first = static_cast<std::uint32_t>(tokens_.size());
  // A reference is compared as its target, which holds no reference when it is made of plain
  // parts (a chain closing on itself is none).
  const CorvType* target = type.isReference() ? dereference(&type) : &type;
  int budget = kTokens;
  if (!target || !flatten(*target, budget, asOpen)) return false;
  member.count = static_cast<std::uint32_t>(tokens_.size()) - member.first;
  member.plain = true;
  // The shape hash leaves out whether leaves carry literals, so string and "a" share it; the form
  // hash includes that. Neither includes the literal values, so "a" and "b" share a form.
  for (std::uint32_t t = member.first; t < member.first + member.count; ++t) {
    member.shape = mixed(member.shape, tokens_[t].shape);
    member.formHash = mixed(mixed(member.formHash, tokens_[t].shape), tokens_[t].leaf);
  }
  return true;
}

// A probe: the tokens are dropped again whatever the answer, so the index keeps its members and
// buckets.
bool MemberCoverIndex::plain(const CorvType& type) {
  Member member;
  const bool described = describe(type, member);
  tokens_.resize(member.first);
  return described;
}

void MemberCoverIndex::add(const CorvType& type) {
  const auto at = static_cast<std::uint32_t>(members_.size());
  members_.emplace_back();
  Member member;
  if (!describe(type, member)) {
    tokens_.resize(member.first);
    members_[at] = member;
    unplain_.push_back(at);
    return;
  }
  // Stored before formOf, which reads the member's tokens through members_[at].
  members_[at] = member;
  const std::uint32_t form = formOf(at, member.formHash);
  std::uint64_t literals = 0;
  project(members_[forms_[form].representative], member, literals);
  const auto [found, added] = bucketOf_.try_emplace(bucketKey(form, literals), static_cast<std::uint32_t>(buckets_.size()));
  if (added) buckets_.emplace_back();
  members_[at].bucket = found->second;
  Bucket& bucket = buckets_[found->second];
  if (bucket.first == kNone) {
    bucket.first = bucket.later = at;
  } else {
    members_[bucket.last].nextInBucket = at;
  }
  bucket.last = at;
}

// Writes the type in preorder, each token's `end` pointing just past its subtree as a position in
// tokens_. For {a: string}, starting at 0, the object, the property and the string all end at 3.
// False means the type must be compared with every member.
bool MemberCoverIndex::flatten(const CorvType& type, int& budget, bool asOpen) {
  if (--budget < 0) return false;
  enterTypeStep();
  const auto at = tokens_.size();
  // The slot is reserved now and filled by index at the end, because the tokens of the parts may
  // move the vector's storage.
  tokens_.emplace_back();
  Token token;
  const auto kind = static_cast<std::uint64_t>(type.kind());
  switch (type.kind()) {
    case TypeKind::Any:
      token.shape = kAny;
      token.leaf = kWildcard;
      break;
    case TypeKind::String: {
      const auto& value = type.as<StringType>()->value();
      token.shape = mixed(kLeaf, kind);
      token.leaf = value ? kLiteral : kNoLiteral;
      if (value) token.literal = textHash('s', *value);
      break;
    }
    case TypeKind::Boolean: {
      const auto& value = type.as<BooleanType>()->value();
      token.shape = mixed(kLeaf, kind);
      token.leaf = value ? kLiteral : kNoLiteral;
      if (value) token.literal = *value ? 2 : 1;
      break;
    }
    case TypeKind::Number: {
      const auto& value = type.as<NumberType>()->value();
      token.shape = mixed(kLeaf, kind);
      token.leaf = value ? kLiteral : kNoLiteral;
      if (value) {
        std::string made;
        const NumberLiteralKey key = numberLiteralKey(*value, made);
        token.literal = textHash(key.tag, key.text);
      }
      break;
    }
    case TypeKind::Null:
    case TypeKind::Binary:
    case TypeKind::Regex:
    case TypeKind::Range:
    case TypeKind::Period:
    case TypeKind::DateTime:
    case TypeKind::LocalDateTime:
    case TypeKind::LocalDate:
    case TypeKind::LocalTime:
    case TypeKind::Time:
    case TypeKind::TimeZone:
    case TypeKind::Uri: token.shape = mixed(kLeaf, kind); break;
    case TypeKind::Name: {
      // A name is equal to a name of the same qualified name (or none, a pattern's).
      const auto& value = type.as<NameType>()->value();
      token.shape = mixed(kName, value ? value->hashCode() : 1);
      break;
    }
    case TypeKind::Key: {
      // A key of a name and no attributes, as a property's key is compared.
      const auto& key = *type.as<KeyType>();
      const auto* name = key.attrs().empty() ? key.name()->as<NameType>() : nullptr;
      if (!name) return false;
      token.shape = mixed(kKey, name->value() ? name->value()->hashCode() : 1);
      break;
    }
    case TypeKind::Array:
      token.shape = kArray;
      if (!flatten(*type.as<ArrayType>()->of(), budget, asOpen)) return false;
      break;
    case TypeKind::Object: {
      const auto& object = *type.as<ObjectType>();
      const Properties& properties = object.properties();
      // The property count is part of the shape, so objects with different numbers of properties
      // cannot line up by accident. Whether the object is closed counts unless `asOpen` is set.
      token.shape = mixed(mixed(kObject, object.close() && !asOpen ? 1 : 0), properties.size());
      // The properties by name: a name met twice makes the member one compared with every member
      // (a property of the other side may pair with either).
      std::vector<std::pair<const KeyValuePairType*, const NameType*>> named;
      named.reserve(properties.size());
      for (const KeyValuePairType* property : properties) {
        const NameType* name = plainName(*property);
        if (!name) return false;
        named.emplace_back(property, name);
      }
      // Sorting makes {a, b} and {b, a} give the same tokens, and puts equal names side by side
      // for the check below.
      std::sort(named.begin(), named.end(),
                [](const auto& a, const auto& b) { return nameBefore(a.second->value(), b.second->value()); });
      for (std::size_t i = 1; i < named.size(); ++i) {
        if (named[i - 1].second->value() == named[i].second->value()) return false;
      }
      for (const auto& [property, name] : named) {
        const auto pairAt = tokens_.size();
        if (--budget < 0) return false;
        tokens_.emplace_back();
        const auto& value = name->value();
        Token pair;
        // Optional adds 2 and repeated adds 1, so the four combinations give 0 to 3 and only equal
        // ones match.
        pair.shape = mixed(mixed(kProperty, value ? value->hashCode() : 1),
                           (property->optional() ? 2 : 0) + (property->repeated() ? 1 : 0));
        if (!flatten(*property->value(), budget, asOpen)) return false;
        pair.end = static_cast<std::uint32_t>(tokens_.size());
        tokens_[pairAt] = pair;
      }
      break;
    }
    default: return false;
  }
  token.end = static_cast<std::uint32_t>(tokens_.size());
  tokens_[at] = token;
  return true;
}

// Confirms what equal form hashes merely suggest. Literal values are left out on purpose, since a
// form gathers members that differ in them.
bool MemberCoverIndex::sameForm(const Member& a, const Member& b) const {
  if (a.count != b.count) return false;
  for (std::uint32_t i = 0; i < a.count; ++i) {
    const Token& x = tokens_[a.first + i];
    const Token& y = tokens_[b.first + i];
    if (x.shape != y.shape || x.leaf != y.leaf) return false;
  }
  return true;
}

// Lays the member's tokens over the form's and hashes the member's literals where the form has
// literals. For the form {k: "a", v: string} and the member {k: "a", v: "z"}, just k is hashed, so
// the result leads to the bucket of the wider type. `literals` is written on success only.
bool MemberCoverIndex::project(const Member& form, const Member& member, std::uint64_t& literals) const {
  std::uint64_t hash = 0;
  const std::uint32_t formEnd = form.first + form.count;
  const std::uint32_t memberEnd = member.first + member.count;
  std::uint32_t j = member.first;
  for (std::uint32_t i = form.first; i < formEnd; ++i) {
    if (j >= memberEnd) return false;
    const Token& x = tokens_[i];
    const Token& y = tokens_[j];
    if (x.leaf == kWildcard) {
      // Any covers the member's whole part there.
      j = y.end;
      continue;
    }
    if (x.shape != y.shape) return false;
    if (x.leaf == kLiteral) {
      // A form with a literal here is narrower than a member without one and cannot cover it.
      if (y.leaf != kLiteral) return false;
      hash = mixed(hash, y.literal);
    }
    ++j;
  }
  // Tokens left over in the member mean that the form did not describe all of it.
  if (j != memberEnd) return false;
  literals = hash;
  return true;
}

// Finds the form of a stored member or makes one with this member as its representative. Forms
// whose hashes collide are chained and told apart by sameForm.
std::uint32_t MemberCoverIndex::formOf(std::uint32_t at, std::uint64_t formHash) {
  const auto [first, added] = formsByHash_.try_emplace(formHash, kNone);
  std::uint32_t last = kNone;
  for (std::uint32_t form = first->second; form != kNone; form = forms_[form].nextOfHash) {
    if (sameForm(members_[forms_[form].representative], members_[at])) return form;
    last = form;
  }
  const auto form = static_cast<std::uint32_t>(forms_.size());
  forms_.push_back(Form{at});
  if (last == kNone) {
    first->second = form;
  } else {
    forms_[last].nextOfHash = form;
  }
  const Member& member = members_[at];
  bool wildcard = false;
  for (std::uint32_t t = member.first; t < member.first + member.count && !wildcard; ++t) {
    wildcard = tokens_[t].leaf == kWildcard;
  }
  if (wildcard) {
    // A form holding any covers members of other shapes, so a lookup by shape would miss it;
    // bucketsFor tries these forms each time.
    wildcards_.push_back(form);
  } else if (const auto [shaped, none] = formsByShape_.try_emplace(member.shape, form); !none) {
    // Linked in after the first form of the shape.
    forms_[form].nextOfShape = forms_[shaped->second].nextOfShape;
    forms_[shaped->second].nextOfShape = form;
  }
  return form;
}

std::uint64_t MemberCoverIndex::bucketKey(std::uint32_t form, std::uint64_t literals) {
  return mixed(mixed(0x51ed27UL, form), literals);
}

// Projects the member onto one form and looks up the bucket with the same literals. A form that
// does not fit, or has no such bucket, adds nothing.
void MemberCoverIndex::bucketInto(std::uint32_t form, const Member& member) {
  std::uint64_t literals = 0;
  if (!project(members_[forms_[form].representative], member, literals)) return;
  if (auto found = bucketOf_.find(bucketKey(form, literals)); found != bucketOf_.end()) {
    if (std::find(found_.begin(), found_.end(), found->second) == found_.end()) found_.push_back(found->second);
  }
}

// Gathers into found_ the buckets whose members may cover this one: forms of the same shape first,
// then forms with any. Members that are not plain are in no bucket and have to be compared
// separately.
void MemberCoverIndex::bucketsFor(const Member& member) {
  found_.clear();
  if (auto shaped = formsByShape_.find(member.shape); shaped != formsByShape_.end()) {
    for (std::uint32_t form = shaped->second; form != kNone; form = forms_[form].nextOfShape) bucketInto(form, member);
  }
  for (std::uint32_t form : wildcards_) bucketInto(form, member);
}

// Links a member into its bucket's chain of kept ones, in the order of the calls. It must be kept
// once at most: keeping the last one again would link it to itself and make the chain endless.
void MemberCoverIndex::keep(std::size_t at) {
  const auto index = static_cast<std::uint32_t>(at);
  kept_.push_back(index);
  Member& member = members_[at];
  if (!member.plain) {
    unplainKept_.push_back(index);
    return;
  }
  Bucket& bucket = buckets_[member.bucket];
  if (bucket.firstKept == kNone) {
    bucket.firstKept = index;
  } else {
    members_[bucket.lastKept].nextKept = index;
  }
  bucket.lastKept = index;
}

}  // namespace corvane::ts
