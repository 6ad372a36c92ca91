/*
 * Describes a place inside a type as a chain of steps that prints as text such as a[*].b.
 * ObjectSelectionPath holds its last step and a link to the path before it; ArgumentSelectionPath
 * holds the path up to a parameter list, one argument, and an ObjectSelectionPath for the steps
 * inside that argument. Every extension makes a new path in the arena and leaves the old one
 * unchanged, so paths share their beginnings, and a linked path must live as long as those built
 * on it.
 */
#include "ts/SelectionPath.h"

#include "core/ClassIdentity.h"
#include "ts/printer/CorvTypeEmitter.h"

namespace corvane::ts {

namespace {
std::string presentable(const CorvType& type) { return CorvTypeEmitter::toPresentableString(type, "", "", 40); }
}  // namespace

// The links run from the last step to the first, so the list is filled from its end: for a[*].b, b
// goes to index 2 and a to index 0.
std::vector<ObjectSelectionPath::Step> ObjectSelectionPath::elements() const {
  std::vector<Step> steps(size_);
  std::size_t at = size_;
  for (const ObjectSelectionPath* path = this; path && path->size_ > 0; path = path->before_) steps[--at] = path->last_;
  return steps;
}

// An empty path is not linked, so a chain starts at its first real step.
const ObjectSelectionPath* ObjectSelectionPath::withStep(TypeArena& arena, std::string text, Kind kind) const {
  return arena.make<ObjectSelectionPath>(size_ > 0 ? this : nullptr, Step{std::move(text), kind});
}

const SelectionPath* ObjectSelectionPath::returnType(TypeArena& arena, std::size_t parameterCount,
                                                     const CorvType& result) const {
  std::string text = "(";
  // Two parameters give (_,_) and none gives ().
  for (std::size_t i = 0; i < parameterCount; ++i) text += i == 0 ? "_" : ",_";
  return withStep(arena, text + ") -> " + presentable(result), Kind::RETURN_TYPE);
}

const SelectionPath* ObjectSelectionPath::arg(TypeArena& arena, std::string name, const CorvType* type,
                                              std::int32_t index) const {
  return arena.make<ArgumentSelectionPath>(this, std::move(name), type, index, arena.make<ObjectSelectionPath>());
}

std::string ObjectSelectionPath::toString() const {
  const std::vector<Step> steps = elements();
  std::string text;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Only a field after another step gets a dot; [*] and return types follow directly.
    if (i > 0 && steps[i].second == Kind::FIELD) text += ".";
    text += steps[i].first;
  }
  return text;
}

bool ObjectSelectionPath::equals(const SelectionPath& other) const {
  const auto* path = core::sameClass<ObjectSelectionPath>(other);
  if (!path || path->size_ != size_) return false;
  for (const ObjectSelectionPath *a = this, *b = path; a && b && a->size_ > 0; a = a->before_, b = b->before_) {
    // Both chains have the same length here, so once they meet in one shared path the remaining
    // steps are the same.
    if (a == b) return true;
    if (a->last_ != b->last_) return false;
  }
  return true;
}

const SelectionPath* ArgumentSelectionPath::field(TypeArena& arena, std::string name) const {
  return arena.make<ArgumentSelectionPath>(previousPath_, name_, corvType_, argumentIndex_,
                                           childExpression_->withStep(arena, std::move(name), Kind::FIELD));
}

const SelectionPath* ArgumentSelectionPath::itemArray(TypeArena& arena) const {
  return arena.make<ArgumentSelectionPath>(previousPath_, name_, corvType_, argumentIndex_,
                                           childExpression_->withStep(arena, "[*]", Kind::ARRAY));
}

// The result replaces the argument's type and is kept by address, so it must outlive the new path.
const SelectionPath* ArgumentSelectionPath::returnType(TypeArena& arena, std::size_t parameterCount,
                                                       const CorvType& result) const {
  const auto* child = static_cast<const ObjectSelectionPath*>(childExpression_->returnType(arena, parameterCount, result));
  return arena.make<ArgumentSelectionPath>(previousPath_, name_, &result, argumentIndex_, child);
}

const SelectionPath* ArgumentSelectionPath::arg(TypeArena& arena, std::string name, const CorvType* type,
                                                std::int32_t index) const {
  return arena.make<ArgumentSelectionPath>(this, std::move(name), type, index, arena.make<ObjectSelectionPath>());
}

// With the previous path map, index 1, name f, a type printed as String and the child a, this
// gives map(_, f: String.a). A null type leaves nothing between the colon and the child.
std::string ArgumentSelectionPath::toString() const {
  std::string text = previousPath_->toString() + "(";
  for (std::int32_t i = 0; i < argumentIndex_; ++i) text += "_, ";
  text += name_ + ": " + (corvType_ ? presentable(*corvType_) : std::string());
  if (!childExpression_->isEmpty()) text += "." + childExpression_->toString();
  return text + ")";
}

bool ArgumentSelectionPath::equals(const SelectionPath& other) const {
  const auto* path = core::sameClass<ArgumentSelectionPath>(other);
  return path && path->name_ == name_ && path->argumentIndex_ == argumentIndex_ &&
         path->previousPath_->equals(*previousPath_) && equalTypes(path->corvType_, corvType_) &&
         path->childExpression_->equals(*childExpression_);
}

}  // namespace corvane::ts
