/*
 * Rewrites a value by walking it together with a tree of updaters. The add methods grow the tree
 * and reuse equal steps, so paths with a common start share nodes; seal then files the children
 * into lists by kind, and rewriting reads only those lists. update tries the node's own terminals
 * first and otherwise descends into array elements or object members, which come back through
 * update on a child. Steps marked for creation that met nothing go through createValue and are
 * added at the end. Streamed input is rewritten as it is read, so the closures hold tree, frame
 * and context.
 */
#include "interpreted/node/updates/ValueUpdater.h"

#include <algorithm>
#include <limits>

#include "interpreted/node/FrameUse.h"
#include "interpreted/node/structure/DynamicKeyValuePairIterator.h"
#include "interpreted/node/updates/UpdaterNodes.h"
#include "model/CapturedContext.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/FunctionValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/coercion/StructureCoercers.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

const model::FunctionValue& updaterFunction(const model::ValueRef& value, const parser::LocationCapable& place,
                                            ExecutionContext& ctx) {
  // A value that is already a function skips the coercion. The reference returned here points into
  // it, so the caller keeps the value in a local until the call has returned.
  if (const model::FunctionValue* function = value ? value->asFunction() : nullptr) return *function;
  const model::ValueRef coerced = model::RuntimeTypes::get(model::TypeKind::Function).coerce(value, place, ctx);
  return model::coercedFunction(*coerced);
}

// The number as a 64-bit integer; none for a number beyond 64 bits.
std::optional<std::int64_t> integerOf(const model::Number& number) {
  if (number.isLong()) return number.toLong();
  if (number.isBigInt()) return std::nullopt;
  // Both limits are compared before toLong, so a number outside the 64-bit range is answered as
  // none and not converted.
  if (number.compare(model::Number(std::numeric_limits<std::int64_t>::min())) < 0 ||
      number.compare(model::Number(std::numeric_limits<std::int64_t>::max())) > 0) {
    return std::nullopt;
  }
  return number.toLong();
}

bool isNegative(const model::Number& number) { return number.compare(model::Number(0)) < 0; }

// Index steps by the position they select, ascending; of several at one position the first in
// index order.
using IndexTargets = std::vector<std::pair<std::int64_t, const ArrayIndexUpdater*>>;

// Two steps can name one element: in an array of 3, both 2 and -1 select position 2. The stable
// sort keeps them in the order given, and unique then leaves the first, here 2. The cursors that
// walk this list move past one target per position, so a duplicate left in would block every
// target after it.
IndexTargets byPosition(IndexTargets targets) {
  std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  targets.erase(std::unique(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                targets.end());
  return targets;
}

// The index passed to functions and conditions when a value is created. Existing elements and
// members count from 0, so -1 can't be confused with one of them.
const model::ValueRef& minusOne() {
  static const model::ValueRef value = model::NumberValue::apply(std::int64_t{-1});
  return value;
}

}  // namespace

// Building

ValueUpdater& ValueUpdater::addField(const model::QualifiedName& name, bool multi, const UpdaterExpressionElementNode& step) {
  // Cases for user.name and user.age meet in one user updater here, so the member is visited once
  // and both changes land in it. A single and a multi step of the same name stay separate nodes,
  // since they take different numbers of members. A reused node keeps the step, and so the
  // location, of the path that first added it.
  for (const Ref<ValueUpdater>& child : children_) {
    auto* field = core::dynCast<FieldUpdater>(child.get());
    if (field && field->multi() == multi && field->name().matches(name)) return *field;
  }
  children_.push_back(makeRef<FieldUpdater>(name, multi, step));
  return *children_.back();
}

ValueUpdater& ValueUpdater::addFieldUpdater(const model::QualifiedName& name, const UpdaterExpressionElementNode& step) {
  return addField(name, false, step);
}

ValueUpdater& ValueUpdater::addMultiFieldUpdater(const model::QualifiedName& name,
                                                 const UpdaterExpressionElementNode& step) {
  return addField(name, true, step);
}

ValueUpdater& ValueUpdater::addAttributeUpdater(const model::QualifiedName& name,
                                                const UpdaterExpressionElementNode& step) {
  for (const Ref<ValueUpdater>& child : children_) {
    auto* attribute = core::dynCast<AttributeUpdater>(child.get());
    if (attribute && attribute->name().matches(name)) return *attribute;
  }
  children_.push_back(makeRef<AttributeUpdater>(name, step));
  return *children_.back();
}

ValueUpdater& ValueUpdater::addIndexUpdater(const model::Number& index, const UpdaterExpressionElementNode& step) {
  for (const Ref<ValueUpdater>& child : children_) {
    auto* indexed = core::dynCast<ArrayIndexUpdater>(child.get());
    // Only equal numbers share a node. 2 and -1 stay apart even if they select the same element,
    // as that depends on the array's size and is settled by byPosition.
    if (indexed && indexed->index() == index) return *indexed;
  }
  children_.push_back(makeRef<ArrayIndexUpdater>(index, step));
  return *children_.back();
}

TerminalUpdater& ValueUpdater::addTerminalUpdater(const ValueNode& function, const ValueNode* condition) {
  // Terminals are not merged: each case adds its own, and their order among the children is the
  // order in which update tries them.
  auto terminal = makeRef<TerminalUpdater>(function, condition);
  children_.push_back(terminal);
  return *terminal;
}

// Call once, after all steps are added and marked: a second call would append every child to the
// lists again. The lists hold plain pointers into children_, which keeps the ownership.
void ValueUpdater::seal() {
  for (const Ref<ValueUpdater>& child : children_) {
    child->seal();
    switch (child->updaterClass()) {
      case UpdaterClass::Terminal: {
        const auto* terminal = core::cast<TerminalUpdater>(child.get());
        terminals_.push_back(terminal);
        if (terminal->forceCreate()) terminalsForceCreate_.push_back(terminal);
        break;
      }
      case UpdaterClass::Field: {
        const auto* field = core::cast<FieldUpdater>(child.get());
        // The position is taken before the push, so it is the index this field is about to get in
        // fields_. Positions are stored instead of pointers because updateObject looks up its
        // occurrence counts by the same index.
        if (field->forceCreate()) fieldsForceCreate_.push_back(fields_.size());
        fields_.push_back(field);
        break;
      }
      case UpdaterClass::Attribute: {
        const auto* attribute = core::cast<AttributeUpdater>(child.get());
        if (attribute->forceCreate()) attributesForceCreate_.push_back(attributes_.size());
        attributes_.push_back(attribute);
        break;
      }
      case UpdaterClass::ArrayIndex:
        indexes_.push_back(core::cast<ArrayIndexUpdater>(child.get()));
        break;
      case UpdaterClass::Root:
        break;
    }
  }
  // Non-negative indexes come first, then negative ones, each group ascending: -1, 2, 0, -3
  // becomes 0, 2, -3, -1. The last entry is therefore negative exactly when some entry is, which
  // lets updateArray test for negative indexes by looking at back() alone.
  std::stable_sort(indexes_.begin(), indexes_.end(), [](const ArrayIndexUpdater* a, const ArrayIndexUpdater* b) {
    const bool aNegative = isNegative(a->index());
    if (aNegative != isNegative(b->index())) return !aNegative;
    return a->index().compare(b->index()) < 0;
  });
  // Collected after the sort, so elements are created in sorted order and not in the order of the
  // cases.
  for (const ArrayIndexUpdater* indexed : indexes_)
    if (indexed->forceCreate()) indexesForceCreate_.push_back(indexed);
}

// Rewriting

model::ValueRef ValueUpdater::update(const model::ValueRef& value, const Ref<Frame>& frame, std::int64_t index,
                                     model::EvaluationContext& ctx) const {
  // The index is the element's position, the count of the field's earlier matches, or 0 for the
  // root and for attributes.
  if (terminals_.empty()) return doUpdate(value, frame, ctx);
  const model::ValueRef indexValue = model::NumberValue::apply(index);
  for (const TerminalUpdater* terminal : terminals_) {
    // The first terminal that accepts decides the result, and neither later terminals nor deeper
    // steps run. With cases for a and a.b, the step b is reached only when every terminal on a has
    // refused.
    if (terminal->acceptsCondition(frame, value, indexValue, ctx)) return terminal->apply(frame, value, indexValue, ctx);
  }
  return doUpdate(value, frame, ctx);
}

model::ValueRef ValueUpdater::doUpdate(const model::ValueRef& value, const Ref<Frame>& frame,
                                       model::EvaluationContext& ctx) const {
  if (model::RuntimeTypes::get(model::TypeKind::Array).accepts(*value, ctx)) return updateArray(value, frame, ctx);
  if (model::RuntimeTypes::get(model::TypeKind::Object).accepts(*value, ctx)) return updateObject(value, frame, ctx);
  // A value that is neither array nor object has nothing for deeper steps to select, so it passes
  // through unchanged.
  return value;
}

model::ValueRef ValueUpdater::updateArray(const model::ValueRef& value, const Ref<Frame>& frame,
                                          model::EvaluationContext& ctx) const {
  // Field steps don't apply to an array; without index steps the same value is returned, not a
  // copy.
  if (indexes_.empty()) return value;
  const model::ArraySeqRef seq =
      model::ArrayCoercer::coerceToArraySeq(value, model::UnknownLocationCapable::instance(), ctx);
  const model::LocationProvider here = model::LocationProvider::from(*this);
  if (!indexesForceCreate_.empty() || isNegative(indexes_.back()->index())) {
    // The size is needed (negative indexes) or the end must be reached (creation).
    const model::ArraySeqRef all = seq->materialize(ctx);
    const std::int64_t size = all->size();
    IndexTargets targets;
    // Steps that select nothing in an array of this size are left out here; those marked for
    // creation are picked up again after the loop.
    for (const ArrayIndexUpdater* indexed : indexes_)
      if (std::optional<std::int64_t> at = indexed->position(size)) targets.emplace_back(*at, indexed);
    targets = byPosition(std::move(targets));
    std::vector<model::ValueRef> values;
    values.reserve(static_cast<std::size_t>(size));
    const model::ValueIteratorRef items = all->toIterator();
    std::size_t next = 0;
    for (std::int64_t position = 0; items->hasNext(); ++position) {
      model::ValueRef item = items->next();
      // Targets are ascending and distinct, so one cursor is enough. With targets 1 and 3, it
      // waits on 1 through position 0, moves to 3 after position 1, and waits again through
      // position 2.
      if (next < targets.size() && targets[next].first == position) item = targets[next++].second->update(item, frame, position, ctx);
      values.push_back(std::move(item));
    }
    for (const ArrayIndexUpdater* indexed : indexesForceCreate_) {
      // Tested against the size before any append, so one created element doesn't make another
      // step count as present. Created elements are appended without padding: index 5 on an array
      // of 2 puts its value at position 2. A step that byPosition dropped as a duplicate still has
      // a position and creates nothing.
      if (indexed->position(size)) continue;
      if (std::optional<model::ValueRef> created = indexed->createValue(frame, ctx)) values.push_back(std::move(*created));
    }
    return makeRef<const model::DefaultArrayValue>(model::ArraySeqs::of(std::move(values)), here);
  }
  // From here on all indexes are non-negative and none is marked for creation, so the positions
  // are known without the array's size.
  IndexTargets targets;
  for (const ArrayIndexUpdater* indexed : indexes_)
    if (std::optional<std::int64_t> at = indexed->forwardPosition()) targets.emplace_back(*at, indexed);
  targets = byPosition(std::move(targets));
  if (seq->inMemorySeq()) {
    std::vector<model::ValueRef> values = *seq->toArray();
    for (const auto& [position, indexed] : targets) {
      // Targets ascend, so once one lies past the end all the rest do too.
      if (position >= static_cast<std::int64_t>(values.size())) break;
      values[static_cast<std::size_t>(position)] = indexed->update(values[static_cast<std::size_t>(position)], frame, position, ctx);
    }
    return makeRef<const model::DefaultArrayValue>(model::ArraySeqs::of(std::move(values)), here);
  }
  // A streamed array stays streamed: the elements are rewritten as they are read.
  // (An element whose update fails is updated again at the next read.)
  auto mapped = model::makeSteppedIterator<model::ValueRef>(
      seq->toIterator(), [tree = Ref<const ValueUpdater>(this), targets = std::move(targets), frame,
                          context = model::CapturedContext(ctx), position = std::int64_t{0},
                          next = std::size_t{0}](const model::ValueRef& item) mutable -> std::optional<model::ValueRef> {
        const bool target = next < targets.size() && targets[next].first == position;
        // The target pointers lead to children of this node; the captured tree reference keeps
        // them alive when the array is read after the update has returned. The cursor and position
        // advance only after the update call, in step with the elements read.
        model::ValueRef updated = target ? targets[next].second->update(item, frame, position, context.get()) : item;
        if (target) ++next;
        ++position;
        return updated;
      });
  return makeRef<const model::IteratorArrayValue>(std::move(mapped), here);
}

model::ValueRef ValueUpdater::updateObject(const model::ValueRef& value, const Ref<Frame>& frame,
                                           model::EvaluationContext& ctx) const {
  const model::ObjectSeqRef seq = model::RuntimeTypes::get(model::TypeKind::Object)
                                      .coerce(value, *value, ctx)
                                      ->evaluate(ctx)
                                      .as<model::ObjectSeqRef>();
  const model::LocationProvider here = model::LocationProvider::from(*this);
  // The count of members each field updater took in this pass; -1 for none yet.
  std::vector<std::int64_t> occurrences(fields_.size(), -1);
  // The first updater in case order that matches and is still open takes the member; the others
  // don't see it. A single step closes after its first match, a multi step stays open. With steps
  // a and then multi a, the members a, a, a go to the single step with index 0 and to the multi
  // step with indexes 0 and 1.
  auto rewrite = [this](const model::KeyValuePair& pair, const Ref<Frame>& at, std::vector<std::int64_t>& counts,
                        model::EvaluationContext& context) {
    // Materialized because the key is read here for its name and used again in the pair that is
    // returned.
    const model::ValueRef key = pair.key()->materialize(context);
    const model::QualifiedName name = key->evaluate(context).as<model::QualifiedName>();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if ((fields_[i]->multi() || counts[i] < 0) && fields_[i]->name().matches(name)) {
        // (Counted once updated: a member whose update fails is updated as that one again.)
        model::KeyValuePair updated = fields_[i]->updateKeyValuePair(key, at, pair.value(), counts[i] + 1, context);
        ++counts[i];
        return updated;
      }
    }
    return model::KeyValuePair(key, pair.value());
  };
  // Which members are missing is known only once all have been read, so creation gives up
  // streaming and builds the whole object.
  if (!fieldsForceCreate_.empty()) {
    // Created members follow every existing one.
    std::vector<model::KeyValuePair> pairs;
    pairs.reserve(16);
    const model::PairIteratorRef members = seq->materialize(ctx)->toIterator(ctx);
    while (members->hasNext()) pairs.push_back(rewrite(members->next(), frame, occurrences, ctx));
    for (std::size_t position : fieldsForceCreate_) {
      // Any match counts as present, even if the update below it left the value as it was.
      if (occurrences[position] >= 0) continue;
      if (std::optional<model::KeyValuePair> created = fields_[position]->createKeyValuePair(frame, ctx))
        pairs.push_back(std::move(*created));
    }
    return makeRef<const model::ObjectSeqObjectValue>(model::ObjectSeqs::of(std::move(pairs)), here);
  }
  // A dynamic object's members stay flattenable when the result is spread into another object.
  model::PairIteratorRef mapped = mapPairs(
      seq->toIterator(ctx), [tree = Ref<const ValueUpdater>(this), occurrences = std::move(occurrences), frame,
                             context = model::CapturedContext(ctx), rewrite](const model::KeyValuePair& pair) mutable {
        // The counts live in the closure and carry over from one pair to the next. The copied
        // rewrite holds a bare this, which stays valid through the tree reference captured beside
        // it.
        return rewrite(pair, frame, occurrences, context.get());
      });
  return makeRef<const model::IteratorObjectValue>(std::move(mapped), here);
}

// Follows only children marked for creation. An empty result means that nothing accepted, and the
// caller then adds no member; this differs from a function that answers null, which does create
// one.
std::optional<model::ValueRef> ValueUpdater::createValue(const Ref<Frame>& frame, model::EvaluationContext& ctx) const {
  const model::ValueRef& null = model::NullValue::instance();
  for (const TerminalUpdater* terminal : terminalsForceCreate_) {
    // Conditions and functions see null as the current value, since there is none yet.
    if (terminal->acceptsCondition(frame, null, minusOne(), ctx)) return terminal->apply(frame, null, minusOne(), ctx);
  }
  std::vector<model::KeyValuePair> pairs;
  for (std::size_t position : fieldsForceCreate_) {
    if (std::optional<model::KeyValuePair> pair = fields_[position]->createKeyValuePair(frame, ctx))
      pairs.push_back(std::move(*pair));
  }
  std::vector<model::ValueRef> values;
  for (const ArrayIndexUpdater* indexed : indexesForceCreate_) {
    if (std::optional<model::ValueRef> created = indexed->createValue(frame, ctx)) values.push_back(std::move(*created));
  }
  if (!values.empty()) {
    // One missing value can't become both an object and an array. A created element came from
    // indexesForceCreate_, so front() exists when this is reached.
    if (!pairs.empty()) throw runtime::AmbiguousBranchTypeFoundException(indexesForceCreate_.front()->location());
    return model::ValueRef(makeRef<const model::DefaultArrayValue>(model::ArraySeqs::of(std::move(values))));
  }
  if (!pairs.empty()) return model::ObjectValues::of(std::move(pairs));
  return std::nullopt;
}

// The kinds

parser::LocationRef RootUpdater::location() const { return cases_->location(); }
parser::LocationRef FieldUpdater::location() const { return step_->location(); }
parser::LocationRef AttributeUpdater::location() const { return step_->location(); }
parser::LocationRef ArrayIndexUpdater::location() const { return step_->location(); }
// Terminals are the place given to the coercions in apply and acceptsCondition, which therefore
// report an unknown location.
parser::LocationRef TerminalUpdater::location() const { return parser::UnknownLocation::ref(); }

model::KeyValuePair FieldUpdater::updateKeyValuePair(const model::ValueRef& key, const Ref<Frame>& frame,
                                                     const model::ValueRef& value, std::int64_t count,
                                                     model::EvaluationContext& ctx) const {
  model::ValueRef newKey = updateAttributes(key, frame, ctx);
  const auto* wrapper = core::dynCast<model::AttributeDelegateValue>(value.get());
  // The value is wrapped with the key as it was before the attribute updates, not with newKey. An
  // existing wrapper is opened first, so repeated updates don't nest one wrapper in another.
  auto wrapped = makeRef<const model::AttributeDelegateValue>(wrapper ? wrapper->wrapped() : value, key);
  return model::KeyValuePair(std::move(newKey), update(wrapped, frame, count, ctx));
}

model::ValueRef FieldUpdater::updateAttributes(const model::ValueRef& key, const Ref<Frame>& frame,
                                               model::EvaluationContext& ctx) const {
  if (attributes_.empty()) return key;
  const model::QualifiedName name = key->evaluate(ctx).as<model::QualifiedName>();
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  const auto* capable = dynamic_cast<const model::AttributesCapable*>(key.get());
  if (!capable) return makeRef<const model::DefaultKeyValue>(name);
  std::vector<std::int64_t> occurrences(attributes_.size(), -1);
  std::vector<model::NameValuePair> attributes;
  attributes.reserve(16);
  if (const model::ValueRef present = capable->attributes(ctx)) {
    const auto items = present->evaluate(ctx).as<model::NameSeqRef>()->toIterator();
    while (items->hasNext()) {
      const model::NameValuePair attribute = items->next();
      const model::ValueRef attributeName = attribute.name()->materialize(ctx);
      const model::QualifiedName qname = attributeName->evaluate(ctx).as<model::QualifiedName>();
      model::ValueRef attributeValue = attribute.value();
      for (std::size_t i = 0; i < attributes_.size(); ++i) {
        // Attributes have no multi form: each updater takes its first match, and a later attribute
        // of the same name is copied as it is.
        if (occurrences[i] < 0 && attributes_[i]->name().matches(qname)) {
          occurrences[i] = 0;
          attributeValue = attributes_[i]->update(attributeValue, frame, 0, ctx);
          break;
        }
      }
      attributes.emplace_back(attributeName, std::move(attributeValue));
    }
  }
  for (std::size_t position : attributesForceCreate_) {
    // Attributes found above were already updated, so only those that never matched are created,
    // after the existing ones.
    if (occurrences[position] >= 0) continue;
    if (std::optional<model::NameValuePair> created = attributes_[position]->createAttribute(frame, ctx))
      attributes.push_back(std::move(*created));
  }
  auto newAttributes = makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(attributes)));
  return makeRef<const model::DefaultKeyValue>(name, std::move(newAttributes));
}

std::optional<model::KeyValuePair> FieldUpdater::createKeyValuePair(const Ref<Frame>& frame,
                                                                    model::EvaluationContext& ctx) const {
  std::optional<model::ValueRef> value = createValue(frame, ctx);
  model::ValueRef attributes = createAttributes(frame, ctx);
  // A created attribute is enough to create the member; its value is then null. Without value or
  // attributes there is no member at all.
  if (!value && !attributes) return std::nullopt;
  return model::KeyValuePair(makeRef<const model::DefaultKeyValue>(name_, std::move(attributes)),
                             value ? std::move(*value) : model::NullValue::instance());
}

model::ValueRef FieldUpdater::createAttributes(const Ref<Frame>& frame, model::EvaluationContext& ctx) const {
  std::vector<model::NameValuePair> created;
  for (std::size_t position : attributesForceCreate_) {
    if (std::optional<model::NameValuePair> attribute = attributes_[position]->createAttribute(frame, ctx))
      created.push_back(std::move(*attribute));
  }
  // Null stands for no attributes, which createKeyValuePair tests before deciding whether to
  // create the member.
  if (created.empty()) return nullptr;
  return makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(created)));
}

std::optional<model::NameValuePair> AttributeUpdater::createAttribute(const Ref<Frame>& frame,
                                                                      model::EvaluationContext& ctx) const {
  std::optional<model::ValueRef> value = createValue(frame, ctx);
  if (!value) return std::nullopt;
  return model::NameValuePair(makeRef<const model::NameValue>(name_), std::move(*value));
}

std::optional<std::int64_t> ArrayIndexUpdater::position(std::int64_t size) const {
  const std::optional<std::int64_t> index = integerOf(index_);
  if (!index) return std::nullopt;
  // For a size of 3, indexes 0 to 2 stand for themselves and 3 selects nothing; -1 becomes 2, -3
  // becomes 0, and -4 selects nothing.
  if (*index >= 0) return *index < size ? index : std::nullopt;
  if (*index < -size) return std::nullopt;
  return size + *index;
}

std::optional<std::int64_t> ArrayIndexUpdater::forwardPosition() const {
  const std::optional<std::int64_t> index = integerOf(index_);
  // Negative indexes need the size and have no forward position.
  return index && *index >= 0 ? index : std::nullopt;
}

model::ValueRef TerminalUpdater::apply(const Ref<Frame>& frame, const model::ValueRef& value,
                                       const model::ValueRef& index, model::EvaluationContext& ctx) const {
  // The function node is executed in the frame the update started in, so it sees that frame's
  // variables even when a streamed result is read later. It is executed anew for each value.
  return runWithFrame(ctx, frame, [&](ExecutionContext& run) {
    const model::ValueRef function = function_->execute(run);
    return updaterFunction(function, *this, run).call(value, index, run);
  });
}

bool TerminalUpdater::acceptsCondition(const Ref<Frame>& frame, const model::ValueRef& value,
                                       const model::ValueRef& index, model::EvaluationContext& ctx) const {
  // A case without a condition accepts everything, so terminals added after it on the same path
  // are never tried.
  if (!condition_) return true;
  return runWithFrame(ctx, frame, [&](ExecutionContext& run) {
    const model::ValueRef condition = condition_->execute(run);
    const model::ValueRef answer = updaterFunction(condition, *this, run).call(value, index, run);
    return model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(answer, *this, run)->evaluate(run).truthy();
  });
}

}  // namespace corvane::interpreted
