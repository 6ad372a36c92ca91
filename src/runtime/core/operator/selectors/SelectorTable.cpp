/*
 * Maps a selector operator's identifier to the operator classes tried for it, and picks one of
 * them for the given operands. SelectorTable scans the rows and makes instances, whose row
 * functions read the location and key flags from a SelectorSite. BinarySelectorSet and
 * UnarySelectorSet hold the instances of one site and choose among them, first by types that
 * accept the operands as they are, then by coercion. A BinarySelectorSet fills up step by step:
 * its constructor only looks at rows, the first selection makes the first member, and the rest
 * follow when that one refuses or members() is asked. Row order is therefore behaviour: within a
 * pass the earlier row wins.
 */
#include "runtime/core/operator/selectors/SelectorTable.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "core/exception/FunctionCallExceptions.h"
#include "model/types/ObjectType.h"
#include "model/types/Type.h"
#include "model/values/NameValue.h"
#include "model/values/ObjectValue.h"
#include "runtime/core/operator/selectors/AttributeSelectorOperator.h"
#include "runtime/core/operator/selectors/DescendantsSelectorOperator.h"
#include "runtime/core/operator/selectors/FilterSelectorOperator.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"
#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ObjectKeyValueSelector.h"
#include "runtime/core/operator/selectors/RangeSelectorOperator.h"
#include "runtime/core/operator/selectors/SchemaValueSelectorOperator.h"
#include "runtime/core/operator/selectors/TemporalValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"

namespace corvane::runtime {

namespace {

using BinarySelectorRef = Ref<const BinarySelectorOperator>;
using UnarySelectorRef = Ref<const UnarySelectorOperator>;

// Which bracket keys a row serves (the dynamic selector has one set for number literals).
enum class KeyForm : std::uint8_t { Any, NumberLiteral, NotNumberLiteral };

// The lookups match op by address, so a caller has to pass the grammar's own identifier object; an
// equal copy would find no row. make builds a new instance on each call and also serves as the
// row's identity: BinarySelectorSet compares it to recognise the object-name member.
struct BinaryRow {
  const grammar::BinaryOpIdentifier* op;
  KeyForm form;
  BinarySelectorRef (*make)(const SelectorSite&);
};

// A unary selector has no key, so there is no key form here and the identifier alone picks the
// rows.
struct UnaryRow {
  const grammar::UnaryOpIdentifier* op;
  UnarySelectorRef (*make)(const SelectorSite&);
};

template <class S>
BinarySelectorRef located(const SelectorSite& site) {
  return makeRef<const S>(site.location);
}
template <class S>
BinarySelectorRef withNameKey(const SelectorSite& site) {
  return makeRef<const S>(site.location, site.nameKey);
}
template <class S>
BinarySelectorRef withStringKey(const SelectorSite& site) {
  return makeRef<const S>(site.location, site.stringKey);
}
// The kind is a template argument, not a parameter, so that each instantiation has the plain
// signature that BinaryRow::make points to.
template <TypeKind K>
BinarySelectorRef temporalOf(const SelectorSite& site) {
  return makeRef<const TemporalValueSelectorOperator>(site.location, K);
}
// A set may hold several of these with different kinds: the dynamic set for keys that are not
// number literals ends with one for Number and then one for Name.
template <TypeKind K>
BinarySelectorRef overNull(const SelectorSite& site) {
  return makeRef<const NullSelectorOperator>(site.location, K);
}
template <class S>
UnarySelectorRef unaryLocated(const SelectorSite& site) {
  return makeRef<const S>(site.location);
}
// Unlike the other row functions, this one passes the flag before the location, so S needs a
// constructor in that order.
template <class S>
UnarySelectorRef withIncludeThis(const SelectorSite& site) {
  return makeRef<const S>(site.includeThis, site.location);
}

using grammar::DynamicSelectorOpId;
using grammar::ValueSelectorOpId;
// Only the dynamic selector's rows use the two other forms; for the remaining identifiers
// SelectorSite::numberKey does not change the set.
constexpr KeyForm kAny = KeyForm::Any;
constexpr KeyForm kNumber = KeyForm::NumberLiteral;
constexpr KeyForm kOther = KeyForm::NotNumberLiteral;

// The sets in dispatch order: the rows of one identifier and key form, top to bottom. The value
// selector tries a receiver's name form first, the dynamic selector its string form.
constexpr BinaryRow kBinaryRows[] = {
    {&ValueSelectorOpId, kAny, withNameKey<ObjectNameValueSelectorOperator>},
    {&ValueSelectorOpId, kAny, withStringKey<ObjectStringValueSelectorOperator>},
    {&ValueSelectorOpId, kAny, withNameKey<ArrayNameValueSelectorOperator>},
    {&ValueSelectorOpId, kAny, withStringKey<ArrayStringValueSelectorOperator>},
    {&ValueSelectorOpId, kAny, temporalOf<TypeKind::LocalDate>},
    {&ValueSelectorOpId, kAny, temporalOf<TypeKind::DateTime>},
    {&ValueSelectorOpId, kAny, temporalOf<TypeKind::LocalDateTime>},
    {&ValueSelectorOpId, kAny, temporalOf<TypeKind::Time>},
    {&ValueSelectorOpId, kAny, temporalOf<TypeKind::LocalTime>},
    {&ValueSelectorOpId, kAny, located<PeriodValueSelectorOperator>},
    {&ValueSelectorOpId, kAny, overNull<TypeKind::Name>},

    {&DynamicSelectorOpId, kNumber, located<ArrayIndexSelectorOperator>},
    {&DynamicSelectorOpId, kNumber, located<ObjectIndexSelectorOperator>},
    {&DynamicSelectorOpId, kNumber, located<StringIndexSelectorOperator>},
    {&DynamicSelectorOpId, kNumber, located<BinaryIndexSelectorOperator>},
    {&DynamicSelectorOpId, kNumber, overNull<TypeKind::Number>},

    {&DynamicSelectorOpId, kOther, withStringKey<ObjectStringValueSelectorOperator>},
    {&DynamicSelectorOpId, kOther, withNameKey<ObjectNameValueSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<ObjectIndexSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<ArrayIndexSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<StringIndexSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<BinaryIndexSelectorOperator>},
    {&DynamicSelectorOpId, kOther, withStringKey<ArrayStringValueSelectorOperator>},
    {&DynamicSelectorOpId, kOther, withNameKey<ArrayNameValueSelectorOperator>},
    {&DynamicSelectorOpId, kOther, temporalOf<TypeKind::LocalDate>},
    {&DynamicSelectorOpId, kOther, temporalOf<TypeKind::DateTime>},
    {&DynamicSelectorOpId, kOther, temporalOf<TypeKind::LocalDateTime>},
    {&DynamicSelectorOpId, kOther, temporalOf<TypeKind::Time>},
    {&DynamicSelectorOpId, kOther, temporalOf<TypeKind::LocalTime>},
    {&DynamicSelectorOpId, kOther, located<PeriodValueSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<ArrayRangeSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<BinaryRangeSelectorOperator>},
    {&DynamicSelectorOpId, kOther, located<StringRangeSelectorOperator>},
    {&DynamicSelectorOpId, kOther, overNull<TypeKind::Number>},
    {&DynamicSelectorOpId, kOther, overNull<TypeKind::Name>},

    // Range nodes come only from modules in the binary form.
    {&grammar::RangeSelectorOpId, kAny, located<ArrayRangeSelectorOperator>},
    {&grammar::RangeSelectorOpId, kAny, located<StringRangeSelectorOperator>},
    {&grammar::RangeSelectorOpId, kAny, overNull<TypeKind::Range>},

    {&grammar::MultiValueSelectorOpId, kAny, located<KeyMultiValueSelectorOperator>},
    {&grammar::MultiValueSelectorOpId, kAny, located<ArrayMultiValueSelectorOperator>},
    {&grammar::MultiValueSelectorOpId, kAny, overNull<TypeKind::Name>},

    {&grammar::ObjectKeyValueSelectorOpId, kAny, located<ObjectStringKeyValueSelectorOperator>},
    {&grammar::ObjectKeyValueSelectorOpId, kAny, located<ObjectNameKeyValueOperator>},
    {&grammar::ObjectKeyValueSelectorOpId, kAny, located<ObjectIndexKeyOperator>},
    {&grammar::ObjectKeyValueSelectorOpId, kAny, located<ArrayObjectNameFilterOperator>},
    {&grammar::ObjectKeyValueSelectorOpId, kAny, overNull<TypeKind::Name>},

    {&grammar::FilterSelectorOpId, kAny, located<ArrayFilterSelectorOperator>},
    {&grammar::FilterSelectorOpId, kAny, located<ObjectFilterSelectorOperator>},
    {&grammar::FilterSelectorOpId, kAny, overNull<TypeKind::Function>},

    {&grammar::AttributeValueSelectorOpId, kAny, withNameKey<AttributeValueSelectorOperator>},
    {&grammar::MultiAttributeValueSelectorOpId, kAny, located<AttributeMultiValueSelectorOperator>},
    {&grammar::SchemaValueSelectorOpId, kAny, located<SchemaValueSelectorOperator>},
};

// Only the descendants selector has two rows, the array one tried before the object one; the other
// identifiers give a set of one member.
constexpr UnaryRow kUnaryRows[] = {
    {&grammar::AllSchemaSelectorOpId, unaryLocated<AllSchemaSelectorOperator>},
    {&grammar::DescendantsSelectorOpId, withIncludeThis<ArrayDescendantsSelectorOperator>},
    {&grammar::DescendantsSelectorOpId, withIncludeThis<ObjectDescendantsSelectorOperator>},
    {&grammar::NamespaceSelectorOpId, unaryLocated<NamespaceSelectorOperator>},
    {&grammar::AllAttributesSelectorOpId, unaryLocated<AllAttributesSelectorOperator>},
};

// For x[2] numberKey is true, so a NumberLiteral row gives true == true and serves, while a
// NotNumberLiteral row gives false == true and does not.
bool servesKey(KeyForm form, const SelectorSite& site) noexcept {
  return form == KeyForm::Any || (form == KeyForm::NumberLiteral) == site.numberKey;
}

// The numbers of the rows' identifiers (grammar::kBinaryOpIds, kUnaryOpIds), one bit each: the
// translation asks for every operator and chain link.
template <class Rows>
constexpr std::uint64_t numbersOf(const Rows& rows) {
  std::uint64_t numbers = 0;
  // Rows that share an identifier set the same bit again, which changes nothing. Identifiers
  // numbered 3 and 5 would give 8 | 32 = 40.
  for (const auto& row : rows) numbers |= std::uint64_t{1} << row.op->number();
  return numbers;
}
constexpr std::uint64_t kBinarySelectorNumbers = numbersOf(kBinaryRows);
constexpr std::uint64_t kUnarySelectorNumbers = numbersOf(kUnaryRows);
// Shifting a 64-bit value by 64 or more is undefined, so the masks hold only while the numbers
// stay within 0 to 63. A longer identifier list stops the build here.
static_assert(std::size(grammar::kBinaryOpIds) <= 64 && std::size(grammar::kUnaryOpIds) <= 64);

}  // namespace

bool SelectorTable::isSelector(const grammar::BinaryOpIdentifier& op) noexcept {
  // With a mask of 40, number 5 gives 40 >> 5 = 1, a selector, and number 4 gives 40 >> 4 = 2,
  // whose low bit is 0.
  return (kBinarySelectorNumbers >> op.number()) & 1;
}

bool SelectorTable::isSelector(const grammar::UnaryOpIdentifier& op) noexcept {
  return (kUnarySelectorNumbers >> op.number()) & 1;
}

std::vector<Ref<const BinarySelectorOperator>> SelectorTable::binary(const grammar::BinaryOpIdentifier& op,
                                                                     const SelectorSite& site, std::size_t from) {
  std::vector<BinarySelectorRef> set;
  std::size_t at = 0;
  for (const BinaryRow& row : kBinaryRows) {
    // The order of the tests matters: at goes up only for rows that belong to the set, so from
    // counts members and not table rows. For x[2] and from = 1, the array index row is passed over
    // at 0, and the object, string, binary and null rows are made.
    if (row.op == &op && servesKey(row.form, site) && at++ >= from) set.push_back(row.make(site));
  }
  return set;
}

Ref<const BinarySelectorOperator> SelectorTable::firstBinary(const grammar::BinaryOpIdentifier& op,
                                                             const SelectorSite& site) {
  for (const BinaryRow& row : kBinaryRows) {
    if (row.op == &op && servesKey(row.form, site)) return row.make(site);
  }
  return nullptr;
}

namespace {
// The row of a site's first member, null for none.
const BinaryRow* firstRow(const grammar::BinaryOpIdentifier& op, const SelectorSite& site) {
  for (const BinaryRow& row : kBinaryRows) {
    if (row.op == &op && servesKey(row.form, site)) return &row;
  }
  return nullptr;
}
}  // namespace

std::vector<Ref<const UnarySelectorOperator>> SelectorTable::unary(const grammar::UnaryOpIdentifier& op,
                                                                   const SelectorSite& site) {
  std::vector<UnarySelectorRef> set;
  for (const UnaryRow& row : kUnaryRows) {
    if (row.op == &op) set.push_back(row.make(site));
  }
  return set;
}

// The key flags can stay at their defaults: the rows of this identifier serve any key form, and
// their functions read only the location.
std::vector<Ref<const BinarySelectorOperator>> ObjectKeyValueSelector::value(const parser::LocationRef& location) {
  return SelectorTable::binary(grammar::ObjectKeyValueSelectorOpId, SelectorSite{location});
}

std::vector<Ref<const BinarySelectorOperator>> FilterSelectorOperator::value(const parser::LocationRef& location) {
  return SelectorTable::binary(grammar::FilterSelectorOpId, SelectorSite{location});
}

std::vector<Ref<const UnarySelectorOperator>> DescendantsSelectorOperator::value(bool includeThis,
                                                                                   const parser::LocationRef& location) {
  SelectorSite site{location};
  // Has to be set before the table is asked, since the rows hand the flag to the constructors of
  // the members.
  site.includeThis = includeThis;
  return SelectorTable::unary(grammar::DescendantsSelectorOpId, site);
}

BinarySelectorSet::BinarySelectorSet(const grammar::BinaryOpIdentifier& op, SelectorSite site)
    : op_(&op), site_(std::move(site)) {
  // Reads site_ because the parameter has been moved from. Only the row is looked up; no member is
  // made, so the location may still be missing at this point.
  if (const BinaryRow* row = firstRow(op, site_)) {
    hasFirst_ = true;
    // True for the value selector, whose first row is this function, and false for the dynamic
    // selector, which starts with a string or an index row. The casts to
    // ObjectNameValueSelectorOperator rely on this flag, so another first row for the value
    // selector turns the short path off.
    objectNameFirst_ = row->make == &withNameKey<ObjectNameValueSelectorOperator>;
  }
  plainObject_ = &model::ObjectType::instance();
}

BinarySelectorSet::~BinarySelectorSet() {
  // first_ is a raw pointer that owns one count, so it must be given back by hand; the references
  // in all_ release their own.
  if (const BinarySelectorOperator* made = first_.load(std::memory_order_acquire)) made->release();
}

parser::LocationRef BinarySelectorSet::location() const {
  // The site's own location wins over the place, and the place is asked only when a location is
  // needed, as its node may get one after the set is made.
  if (site_.location || !site_.place) return core::orUnknown(site_.location);
  return core::orUnknown(site_.place->location());
}

SelectorSite BinarySelectorSet::locatedSite() const {
  // Works on a copy, so that a const set shared by threads is not written to.
  SelectorSite located = site_;
  located.location = location();
  return located;
}

const BinarySelectorOperator* BinarySelectorSet::makeFirst() const {
  BinarySelectorRef made = SelectorTable::firstBinary(*op_, locatedSite());
  const BinarySelectorOperator* expected = nullptr;
  // The release half lets threads that load first_ with acquire see a fully built member. The
  // strong form is needed: a spurious failure would leave expected null, and null would be
  // returned for a set that has a first member.
  if (first_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return made.detach();  // the set's count
  }
  // The failed exchange has put the winner into expected; the instance made here is dropped with
  // its reference on return.
  return expected;  // another selection's, published first
}

const std::vector<Ref<const BinarySelectorOperator>>& BinarySelectorSet::members() const {
  if (const auto* made = all_.get()) return *made;
  std::vector<BinarySelectorRef> all;
  if (const BinarySelectorOperator* first = this->first()) {
    // Starts at 1 because the first member may already be in use: the published instance is put in
    // front instead of a second one being made. For the object key selector that is four new
    // members behind the first.
    all = SelectorTable::binary(*op_, locatedSite(), 1);
    all.insert(all.begin(), BinarySelectorRef(first));
  }
  // A set without rows publishes an empty list, so later calls do not build it again. The result
  // is read back from all_, as the local list has been moved from.
  all_.publish(std::move(all));
  return *all_.get();
}

bool BinarySelectorSet::firstTakesKey(const BinarySelectorOperator& first, const ValueRef& rhs,
                                      EvaluationContext& ctx) const {
  // Looked up on each call, since the type installed for a kind can change; a kept key counts only
  // under the same type object.
  const model::Type& keyType = model::RuntimeTypes::get(first.keyKind());
  const TakenKey* taken = takenKey_.get();
  if (taken && taken->key == rhs && taken->type.get() == &keyType) return true;
  if (!keyType.accepts(*rhs, ctx)) return false;
  // Only the first name key that passes is kept. Later different names, and keys of other kinds,
  // go through accepts each time. plainObjectMember reads this entry, and can rely on first_ being
  // set because the caller has already made the member.
  if (!taken && core::isa<model::NameValue>(rhs.get())) takenKey_.publish(TakenKey{rhs, model::TypeRef(&keyType)});
  return true;
}

bool BinarySelectorSet::isPure(EvaluationContext& ctx) const {
  const std::vector<BinarySelectorRef>& all = members();
  // all_of is true for an empty list, so the extra test keeps a set without members from counting
  // as pure.
  return !all.empty() && std::all_of(all.begin(), all.end(), [&](const BinarySelectorRef& m) { return m->isPure(ctx); });
}

// Tries the short path for plain objects, then the first member, then the others, and only then
// coercion. A refusal on the short path is not an error; it falls through to the general tests.
Selection BinarySelectorSet::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  // A receiver whose type is the plain Object type passes the receiver test of the object-name
  // member (its own base type is an object type): only the key is tested.
  const BinarySelectorOperator* first = this->first();
  // The flag is set only when a first row exists, so first is not null inside this block.
  if (objectNameFirst_) {
    const model::Type& receiverType = model::RuntimeTypes::get(first->receiverKind());
    // Compares the type installed now with the plain Object type kept by the constructor; if
    // another is installed, the general tests decide.
    if (&receiverType == plainObject_) {
      // The plain object class has that type (it does not answer another): its sequence goes to
      // the member without the type's question or a copy of the content.
      if (lhs->valueKind() == model::ValueKind::ObjectSeqObjectValue) {
        if (firstTakesKey(*first, rhs, ctx)) {
          return static_cast<const ObjectNameValueSelectorOperator&>(*first).selectIn(
              *static_cast<const model::ObjectSeqObjectValue&>(*lhs).seq(), rhs, ctx);
        }
      } else if (lhs->valueType(ctx).get() == &receiverType && firstTakesKey(*first, rhs, ctx)) {
        // Other value classes can also have this type, but their content is not known to be a
        // sequence, so the member gets the value itself.
        return first->select(lhs, rhs, ctx);
      }
    }
  }
  // The first member alone, before the others are made.
  if (first && first->L()->accepts(*lhs, ctx) && first->R()->accepts(*rhs, ctx)) return first->select(lhs, rhs, ctx);
  const std::vector<BinarySelectorRef>& all = members();
  // Member 0 has just refused these operands, so the loop starts at 1; with an empty set it does
  // not run.
  for (std::size_t at = 1; at < all.size(); ++at) {
    const BinarySelectorRef& member = all[at];
    if (member->L()->accepts(*lhs, ctx) && member->R()->accepts(*rhs, ctx)) return member->select(lhs, rhs, ctx);
  }
  // Coercion begins again at the first member, and only after all have refused the operands as
  // they are. A later member that accepts them directly thus beats an earlier one that would have
  // to convert.
  for (const BinarySelectorRef& member : all) {
    std::optional<ValueRef> left = member->L()->tryCoerce(lhs, ctx);
    if (!left) continue;
    std::optional<ValueRef> right = member->R()->tryCoerce(rhs, ctx);
    // Both operands must convert for the same member. When only the left one does, its converted
    // value is dropped and the next member starts from the original lhs.
    if (right) return member->select(*left, *right, ctx);
  }
  // Lists each member's parameter types in dispatch order. The error carries the original
  // operands, not converted ones.
  std::vector<std::vector<model::TypeRef>> signatures;
  for (const BinarySelectorRef& member : all) signatures.push_back({member->L(), member->R()});
  throw core::UnexpectedFunctionCallTypesException(location(), op_->toString(), {lhs, rhs}, std::move(signatures));
}

// Unlike the binary set, this one makes its members at once and does not ask SelectorSite::place,
// so the location has to be in the site already.
UnarySelectorSet::UnarySelectorSet(const grammar::UnaryOpIdentifier& op, SelectorSite site)
    : op_(&op), location_(core::orUnknown(site.location)), members_(SelectorTable::unary(op, site)) {}

Selection UnarySelectorSet::select(const ValueRef& rhs, EvaluationContext& ctx) const {
  // Two passes, as in the binary set: a member that accepts the operand unchanged comes before any
  // coercion, even if it stands later in the set.
  for (const UnarySelectorRef& member : members_) {
    if (member->R()->accepts(*rhs, ctx)) return member->select(rhs, ctx);
  }
  for (const UnarySelectorRef& member : members_) {
    if (std::optional<ValueRef> operand = member->R()->tryCoerce(rhs, ctx)) return member->select(*operand, ctx);
  }
  std::vector<std::vector<model::TypeRef>> signatures;
  for (const UnarySelectorRef& member : members_) signatures.push_back({member->R()});
  throw core::UnexpectedFunctionCallTypesException(location_, op_->toString(), {rhs}, std::move(signatures));
}

}  // namespace corvane::runtime
