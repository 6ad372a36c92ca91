/*
 * References answer for the types they stand for: they hand on metadata, compare themselves
 * without resolving, and look up their target on first need. The metadata rules go from one
 * reference to the next through resolveType(), and a per-thread stack of the references being read
 * stops them on a loop; active() has to be asked before a ReadingTarget is made. The two ref()
 * methods compute their answer once, under the resolver's lock, and publish it through an atomic
 * pointer. Chains of references are walked by followChain, which leaves the end it found on each
 * holder passed, so later walks can stop early.
 */
#include "ts/ReferenceTypes.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/ThreadArming.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "ts/TypeSteps.h"
#include "ts/printer/CorvTypeEmitter.h"

namespace corvane::ts {

namespace {

// The references whose target a metadata rule is reading on this thread, and, once they are
// more than a few (a long chain of references read through), the same filed by identity, so that
// asking for one does not scan them all at every link. A reference met again answers as if its own
// list were present and empty. Made with the thread's first read, behind one thread-local pointer
// (the library's static TLS is small).
struct ReadingTargets {
  static constexpr std::size_t kFiledPast = 32;
  std::vector<const CorvType*> stack;
  std::unordered_set<const CorvType*> filed;  // the stack's entries while it is past kFiledPast
  // How often a read met a reference it was already reading.
  std::size_t cut = 0;
};
thread_local std::unique_ptr<ReadingTargets> threadReadingTargets;
[[maybe_unused]] const bool readingTargetsArmed = core::addThreadArm([]() noexcept { (void)&threadReadingTargets; });

ReadingTargets& readingTargets() {
  if (!threadReadingTargets) threadReadingTargets = std::make_unique<ReadingTargets>();
  return *threadReadingTargets;
}

// Keeps the rule that filed holds exactly the stack's entries while there are more than 32 of
// them, and is empty otherwise. Objects must die in reverse order of their making, since the
// destructor drops whatever is last on the stack. A reference must not be entered twice: filed
// holds it once, so the inner exit would remove it for the outer one too.
class ReadingTarget {
 public:
  explicit ReadingTarget(const CorvType* reference) : targets_(readingTargets()) {
    targets_.stack.push_back(reference);
    // The 33rd entry files all 33 at once; the 34th and later ones are filed singly.
    if (targets_.stack.size() == ReadingTargets::kFiledPast + 1) {
      targets_.filed.insert(targets_.stack.begin(), targets_.stack.end());
    } else if (targets_.stack.size() > ReadingTargets::kFiledPast) {
      targets_.filed.insert(reference);
    }
  }
  ~ReadingTarget() {
    // Mirrors the constructor: leaving with 33 entries brings the stack back to 32, where active()
    // scans it again, so the whole set is emptied. This runs before pop_back because the size and
    // the last entry are still needed.
    if (targets_.stack.size() == ReadingTargets::kFiledPast + 1) {
      targets_.filed.clear();
    } else if (targets_.stack.size() > ReadingTargets::kFiledPast) {
      targets_.filed.erase(targets_.stack.back());
    }
    targets_.stack.pop_back();
  }
  ReadingTarget(const ReadingTarget&) = delete;
  ReadingTarget& operator=(const ReadingTarget&) = delete;

  // Not a pure question: each hit raises the cut count, so ask once per read. A thread that has
  // read nothing yet gets false without its state being made.
  static bool active(const CorvType* reference) {
    if (!threadReadingTargets) return false;
    ReadingTargets& targets = *threadReadingTargets;
    const bool found = targets.stack.size() > ReadingTargets::kFiledPast
                           ? targets.filed.count(reference) != 0
                           : std::find(targets.stack.begin(), targets.stack.end(), reference) != targets.stack.end();
    if (found) ++targets.cut;
    return found;
  }

  // The count never goes down, so a caller can compare it before and after a read to learn whether
  // a loop cut that read short.
  static std::size_t cut() noexcept { return threadReadingTargets ? threadReadingTargets->cut : 0; }

 private:
  ReadingTargets& targets_;
};

std::vector<Metadata> annotationEntries(const std::vector<Metadata>& entries) {
  std::vector<Metadata> found;
  for (const auto& entry : entries) {
    if (entry.fromAnnotation == SchemaNodeOrigin::AnnotationSchemaNode) found.push_back(entry);
  }
  return found;
}

}  // namespace

std::size_t ReferenceType::metadataReadsCut() noexcept { return ReadingTarget::cut(); }

// Without a stored list the target's is answered. A stored list with no annotation entries hides
// the target's, even when it is empty. With annotation entries, those come first and the target's
// follow, while the reference's other entries are left out: own entries a (annotation) and b over
// a target with c give a, c.
std::vector<Metadata> ReferenceType::metadata() const {
  enterTypeStep();
  if (!storedMetadata()) {
    if (ReadingTarget::active(this)) return {};
    ReadingTarget reading(this);
    return resolveType()->metadata();
  }
  std::vector<Metadata> annotations = annotationEntries(*storedMetadata());
  if (annotations.empty()) return *storedMetadata();
  // On a loop the annotations found so far are still answered; only the target's share is missing.
  if (!ReadingTarget::active(this)) {
    ReadingTarget reading(this);
    for (auto& entry : resolveType()->metadata()) annotations.push_back(std::move(entry));
  }
  return annotations;
}

// Unlike metadata(), nothing is merged: a stored list, even an empty one, is the whole answer.
std::vector<MetadataConstraint> ReferenceType::metadataConstraints() const {
  enterTypeStep();
  if (storedMetadataConstraints()) return *storedMetadataConstraints();
  if (ReadingTarget::active(this)) return {};
  ReadingTarget reading(this);
  return resolveType()->metadataConstraints();
}

void ReferenceType::copyMetadataTo(CorvType& target) const {
  enterTypeStep();
  if (&target == this) return;
  const auto& own = storedMetadata();
  // A reference receives only what is stored on this one, and the target behind this one is not
  // read for it.
  if (target.isReference()) {
    if (own) {
      for (const auto& entry : *own) target.withMetadata(entry);
    }
    return;
  }
  if (!own) {
    if (ReadingTarget::active(this)) return;
    ReadingTarget reading(this);
    resolveType()->copyMetadataTo(target);
    return;
  }
  std::vector<Metadata> annotations = annotationEntries(*own);
  if (annotations.empty()) {
    for (const auto& entry : *own) target.withMetadata(entry);
    return;
  }
  // The target's entries are applied first and the reference's own annotations last, the reverse
  // of the order in which metadata() lists them.
  if (!ReadingTarget::active(this)) {
    ReadingTarget reading(this);
    resolveType()->copyMetadataTo(target);
  }
  for (const auto& entry : annotations) target.withMetadata(entry);
}

void ReferenceType::copyMetadataConstraintsTo(CorvType& target) const {
  enterTypeStep();
  if (&target == this) return;
  const auto& own = storedMetadataConstraints();
  // An empty stored list copies nothing and still keeps the target's constraints from being read.
  if (own || target.isReference()) {
    if (own) {
      for (const auto& constraint : *own) target.withMetadataConstraint(constraint);
    }
    return;
  }
  if (ReadingTarget::active(this)) return;
  ReadingTarget reading(this);
  resolveType()->copyMetadataConstraintsTo(target);
}

std::string SimpleReferenceType::referenceTypeName() const { return CorvTypeEmitter::labelOf(*this); }

std::string SimpleReferenceType::referenceName() const {
  // With a loader l and a label T the name is l!T; without a loader it is just T.
  const auto& loader = refName_->loader();
  return loader ? *loader + "!" + referenceTypeName() : referenceTypeName();
}

bool SimpleReferenceType::equals(const CorvType& other) const {
  if (&other == this) return true;
  const auto* reference = other.as<SimpleReferenceType>();
  if (!reference || reference->typeRef_ != typeRef_) return false;
  if (!(refName_->identifier() == reference->refName_->identifier())) return false;
  // No type arguments and an empty list of them count as different. The target is never resolved
  // for the comparison.
  if (typeParams_.has_value() != reference->typeParams_.has_value()) return false;
  return !typeParams_ || equalTypes(*typeParams_, *reference->typeParams_);
}

std::size_t SimpleReferenceType::hashCode() const {
  std::size_t h = std::hash<std::string>{}(refName_->name());
  if (typeParams_) h = h * 31 + hashTypes(*typeParams_);
  return h * 31 + std::hash<const void*>{}(typeRef_);
}

namespace {

// Marks a reference as resolving while it lives, so that a resolution that meets the reference
// again answers Any instead of recursing.
class ResolvingMark {
 public:
  explicit ResolvingMark(bool& flag) : flag_(flag) { flag_ = true; }
  ResolvingMark(const ResolvingMark&) = delete;
  ResolvingMark& operator=(const ResolvingMark&) = delete;
  // Runs on an exception too, so a failed resolution leaves the reference ready to be tried again.
  ~ResolvingMark() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

const CorvType* DefaultTypeReference::ref() const {
  // The acquire load pairs with the release store below, so a finished answer is read without the
  // lock. The second load can be relaxed because the lock already orders it after the store of
  // whichever thread held it before.
  if (const auto* known = referenced_.load(std::memory_order_acquire)) return known;
  enterTypeStep();
  std::lock_guard lock(resolver_->typeLock());
  if (const auto* known = referenced_.load(std::memory_order_relaxed)) return known;
  TypeArena& arena = resolver_->typeArena();
  // The mark is cleared before the lock is released, so finding it set means this same thread came
  // back in while resolving; the lock has to admit its holder again. This Any is not stored: the
  // outer call still publishes the real answer.
  if (resolving_) return arena.make<AnyType>();
  const ResolvingMark resolving(resolving_);
  const CorvType* declared = resolver_->resolveType(*refName_, typeArguments_);
  // Stored before referenced_, so a thread that sees the final answer also sees this one. It may
  // be null, in which case the answer becomes Any.
  resolved_.store(declared, std::memory_order_release);
  const CorvType* answer = declared ? CorvTypeCloneHelper::copy(arena, *declared, refName_->location())
                                    : static_cast<const CorvType*>(arena.make<AnyType>());
  referenced_.store(answer, std::memory_order_release);
  return answer;
}

std::string TypeSelectorType::referenceTypeName() const { return CorvTypeEmitter::labelOf(*this); }

bool TypeSelectorType::equals(const CorvType& other) const {
  if (&other == this) return true;
  const auto* selector = other.as<TypeSelectorType>();
  return selector && selector->typeRef_ == typeRef_ && selector->keyName_ == keyName_ &&
         selector->namespacePrefix_ == namespacePrefix_ && equalTypes(referencedType_, selector->referencedType_);
}

// Leaves out the namespace prefix and the referenced types: selectors differing only there share a
// hash and are told apart by equals.
std::size_t TypeSelectorType::hashCode() const {
  return std::hash<std::string>{}(keyName_) * 31 + std::hash<const void*>{}(typeRef_);
}

const CorvType* TypeSelectorReference::ref() const {
  if (const auto* known = resolved_.load(std::memory_order_acquire)) return known;
  enterTypeStep();
  std::lock_guard lock(resolver_->typeLock());
  if (const auto* known = resolved_.load(std::memory_order_relaxed)) return known;
  TypeArena& arena = resolver_->typeArena();
  // A selection out of the type it stands for (`type S = S.x`) meets itself again while it selects.
  if (resolving_) return arena.make<AnyType>();
  const ResolvingMark resolving(resolving_);
  std::optional<std::string> uri;
  if (namespacePrefix_) uri = resolver_->resolveNamespace(*namespacePrefix_);
  Types kept;
  for (const auto* pair : selectPropertyPairs(referencedType_, keyName_)) {
    const auto* key = pair->key()->as<KeyType>();
    const auto* name = key ? key->name()->as<NameType>() : nullptr;
    if (!name || !name->value()) continue;
    const auto& ns = name->value()->ns;
    // Without a prefix only keys that have no namespace match. A prefix that resolves to no uri
    // matches no key, so the selection ends as Any.
    const bool matches = namespacePrefix_ ? (ns && uri && *ns == *uri) : !ns;
    if (matches) kept.push_back(pair->value());
  }
  const CorvType* answer;
  if (kept.empty()) {
    answer = arena.make<AnyType>();
  } else if (kept.size() == 1) {
    answer = CorvTypeCloneHelper::copy(arena, *kept.front(), location_);
  } else {
    // Selecting a from {a: String} | {a: Number} keeps two values and gives their union, in member
    // order.
    answer = arena.make<UnionType>(std::move(kept));
  }
  resolved_.store(answer, std::memory_order_release);
  return answer;
}

// Null comes back as null, and so does a chain that closes on itself or whose resolution gives
// null. When chainEnd has no answer, the links are walked one by one, remembered by identity.
const CorvType* dereference(const CorvType* type) {
  if (!type || !type->isReference()) return type;
  if (const CorvType* end = chainEnd(*type)) return end;
  std::unordered_set<const CorvType*> seen;
  while (type && type->isReference()) {
    if (!seen.insert(type).second) return nullptr;
    type = static_cast<const ReferenceType*>(type)->resolveType();
  }
  return type;
}

namespace {

// What the holders of a chain that closes on itself keep (never freed).
const CorvType* closedChain() {
  // Recognised by its address alone, so it must stay a single object.
  static const CorvType* const marker = new AnyType();
  return marker;
}

}  // namespace

ChainEnd followChain(const CorvType& type) {
  // The references passed, each with whether it is a plain alias.
  std::vector<std::pair<const TypeRef*, bool>> passed;
  // Links are told apart by holder, so two reference objects sharing one holder count as the same
  // link.
  std::unordered_set<const TypeRef*> seen;
  const CorvType* current = &type;
  bool restPlain = true;
  while (current->isReference()) {
    const auto& reference = static_cast<const ReferenceType&>(*current);
    const TypeRef* holder = reference.typeRef();
    if (!holder) return {};
    const auto* simple = reference.as<SimpleReferenceType>();
    const bool plain = simple && !simple->typeParams();
    bool knownPlain = false;
    if (const CorvType* known = holder->keptChainEnd(knownPlain)) {
      // This holder already keeps its end, so null stands in for it; its plainness still counts
      // for the references before it.
      passed.emplace_back(nullptr, plain);
      restPlain = knownPlain;
      current = known;
      break;
    }
    if (!seen.insert(holder).second) {
      current = closedChain();
      break;
    }
    const CorvType* next = reference.resolveType();
    // Giving up here keeps nothing on the holders passed, so an answer that may still change is
    // not recorded as an end.
    if (!next || !holder->answerSettled()) return {};
    passed.emplace_back(holder, plain);
    current = next;
  }
  // Back from the end: each holder keeps whether the references after its own are plain.
  for (auto step = passed.rbegin(); step != passed.rend(); ++step) {
    // For a plain reference r1 to a reference r2 with type arguments to an object, r2's holder
    // keeps true, since nothing follows it, then r1's keeps false because of r2.
    if (step->first) step->first->keepChainEnd(current, restPlain);
    restPlain = restPlain && step->second;
  }
  // The holders keep the marker, so a later walk reaching one stops at once, but callers get an
  // empty result for a loop.
  if (current == closedChain()) return {};
  return {current, restPlain};
}

// Matches the local name only; the namespace is left to the caller. References, unions and
// intersections are looked through, but property values are not entered.
std::vector<const KeyValuePairType*> selectPropertyPairs(const CorvType* type, std::string_view localName) {
  std::vector<const KeyValuePairType*> found;
  std::unordered_set<const CorvType*> seen;
  std::vector<const CorvType*> pending{type};
  // Depth first, members in order: the stack holds them reversed.
  while (!pending.empty()) {
    const CorvType* current = pending.back();
    pending.pop_back();
    // A type reached twice gives its properties once, which also ends the walk on recursive types.
    if (!current || !seen.insert(current).second) continue;
    if (current->isReference()) {
      pending.push_back(static_cast<const ReferenceType*>(current)->resolveType());
    } else if (const auto* object = current->as<ObjectType>()) {
      for (const auto* property : object->properties()) {
        const auto* key = property->key()->as<KeyType>();
        const auto* name = key ? key->name()->as<NameType>() : nullptr;
        if (name && name->value() && name->value()->name == localName) found.push_back(property);
      }
    } else if (const auto* members = current->as<UnionType>()) {
      for (auto it = members->of().rbegin(); it != members->of().rend(); ++it) pending.push_back(*it);
    } else if (const auto* intersection = current->as<IntersectionType>()) {
      for (auto it = intersection->of().rbegin(); it != intersection->of().rend(); ++it) pending.push_back(*it);
    }
  }
  return found;
}

}  // namespace corvane::ts
