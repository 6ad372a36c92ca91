/*
 * Supplies the behaviour syntax-tree nodes share whatever their class: attached annotations and
 * comments, equality, hash, text, copying, and the computed location of containers. The tree-wide
 * operations keep an explicit stack and ask each node for one shallow step through a virtual hook
 * (shallowEquals, shallowHash, describe, cloneShell, mapChildren), so a hook must queue its child
 * nodes and never descend itself. The defaults here suit a node without children. Containers cache
 * their span in an atomic pointer that owns one reference, filled by location() and emptied by
 * childrenChanged().
 */
#include "parser/ast/AstNode.h"

#include <algorithm>
#include <stdexcept>

#include "core/Casting.h"
#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/ast/CommentNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {

// constinit rules out a dynamic initialiser, so constructors in other files can read the counter
// without an initialisation check.
constinit thread_local std::uint32_t detail::nextNodeNumber = 0;

std::string_view toString(CommentType type) {
  switch (type) {
    case CommentType::LineComment:
      return "LineComment";
    case CommentType::BlockComment:
      return "BlockComment";
    case CommentType::DocComment:
      return "DocComment";
  }
  // A value that matches no case reads as a line comment.
  return "LineComment";
}

void AstNode::forEachChild(FunctionRef<void(AstNode*)>) const {}

AstNodes AstNode::children() const {
  // Counted first, so the list is one block of its final size (none for a leaf).
  std::size_t count = 0;
  forEachChild([&](AstNode*) { ++count; });
  AstNodes result;
  if (count == 0) return result;
  result.reserve(count);
  forEachChild([&](AstNode* child) { result.push_back(child); });
  return result;
}

AstNode* AstNode::annotate(AstNodeAnnotation* annotation) {
  ownState().annotations.push_back(annotation);
  return this;
}

[[gnu::flatten]] AstNode* AstNode::annotate(AstNodeAnnotation* annotation, core::Arena& arena) {
  NodeList<AstNodeAnnotation>& list = _ownNodeState(arena).annotations;
  if (list.size() == list.capacity()) {
    using List = NodeList<AstNodeAnnotation>;
    // Room grows 4, 8, 16 and so on, so repeated single calls move the list rarely. It is taken
    // before push_back, which then finds a free slot and needs no allocation of its own.
    const std::size_t wanted = list.size() < 2 ? 4 : list.size() * 2;
    list.moveInto(arena.allocate(List::roomBytes(wanted), List::kRoomAlignment), wanted);
  }
  list.push_back(annotation);
  return this;
}

AstNode* AstNode::annotate(std::span<AstNodeAnnotation* const> annotations, core::Arena& arena) {
  // Leaves before _ownNodeState, so an empty span does not give the node a record.
  if (annotations.empty()) return this;
  NodeList<AstNodeAnnotation>& list = _ownNodeState(arena).annotations;
  // The room is exact, without slack: 3 held and 2 new ask for 5. A later single annotate finds
  // the list full and doubles it to 10.
  const std::size_t wanted = list.size() + annotations.size();
  if (wanted > list.capacity()) {
    using List = NodeList<AstNodeAnnotation>;
    list.moveInto(arena.allocate(List::roomBytes(wanted), List::kRoomAlignment), wanted);
  }
  for (AstNodeAnnotation* annotation : annotations) list.push_back(annotation);
  return this;
}

CommentNode* AstNode::corvDoc() const {
  for (CommentNode* comment : _comments())
    if (comment->commentType() == CommentType::DocComment) return comment;
  return nullptr;
}

PositionRef AstNode::semanticStartPosition() const {
  // With several marks, the one attached first decides, as annotation() returns the first match.
  if (auto* mark = annotation<EnclosedMarkAnnotation>()) return mark->location()->startPosition();
  return location()->startPosition();
}

void AstNode::copyAnnotationsAndCommentsTo(AstNode& target) const {
  // Copy first: the target may be this node.
  if (!_annotations().empty()) {
    // Inserting a list into itself would read through iterators that its growth invalidates. With
    // the node as its own target, [a, b] becomes [a, b, a, b].
    std::vector<AstNodeAnnotation*> annotations = _annotations();
    auto& into = target.ownState().annotations;
    into.insert(into.end(), annotations.begin(), annotations.end());
  }
  copyCommentsTo(target);
}

void AstNode::copyAnnotationsAndCommentsTo(AstNode& target, core::Arena& arena) const {
  // Makes the record up front, so that the ownState() calls in the overload below find one already
  // in the arena. A source with nothing to copy leaves the target without a record.
  if (!_annotations().empty() || !_comments().empty()) target._ownNodeState(arena);
  copyAnnotationsAndCommentsTo(target);
}

void AstNode::copyCommentsTo(AstNode& target) const {
  if (_comments().empty()) return;
  // A separate copy for the same reason as with the annotations: the target may be this node.
  std::vector<CommentNode*> comments = _comments();
  auto& into = target.ownState().comments;
  into.insert(into.end(), comments.begin(), comments.end());
}

std::optional<std::string_view> literalValueOf(const AstNode* node) {
  if (node == nullptr) return std::nullopt;
  // Tests for presence, not length: an empty literal is returned as an empty text and does not
  // fall through to the interface.
  if (std::optional<std::string_view> text = node->literalText()) return text;
  if (const auto* literal = core::dynCast<const LiteralValueAstNode>(node)) return literal->literalValue();
  return std::nullopt;
}

const AnnotationNodes* codeAnnotationsOf(const AstNode* node) {
  return core::dynCast<const AnnotationCapableNode>(node) ? &node->_codeAnnotations() : nullptr;
}

bool setCodeAnnotationsOf(AstNode* node, AnnotationNodes annotations) {
  if (!core::dynCast<AnnotationCapableNode>(node)) return false;
  node->_codeAnnotations(std::move(annotations));
  // Runs after the new annotations are in place, so a container drops the span computed with the
  // old ones.
  node->childrenChanged();
  return true;
}

// The class's name for a text, not a class test.
std::string AstNode::productPrefix() const { return simpleClassName(typeid(*this)); }

// A class with node fields must override this, else deepCopy would leave its copy pointing at the
// originals.
void AstNode::mapChildren(FunctionRef<AstNode*(AstNode*)>) {}

void AstNode::update(AstNode*, AstNode*) {
  throw std::logic_error(productPrefix() + " cannot replace its children");
}

bool AstNode::shallowEquals(const AstNode& other, detail::EqualityWork&) const { return this == &other; }

// Hashes the address to match the identity test of shallowEquals. A class that overrides one must
// override the other, or equal nodes could hash differently.
void AstNode::shallowHash(detail::HashSink& sink) const { sink.mix(std::hash<const void*>()(this)); }

void AstNode::describe(detail::TextSink& sink) const {
  sink.text(productPrefix());
  sink.text("()");
}

bool AstNode::equals(const AstNode& other) const {
  detail::EqualityWork work{{this, &other}};
  while (!work.empty()) {
    // Copies the pair out, because pop_back ends its life and shallowEquals may grow the list.
    auto [a, b] = work.back();
    work.pop_back();
    // Settles shared subtrees without a walk, and pairs of two nulls. A pair with one null must be
    // refused by shallowEquals, since a and b are dereferenced next.
    if (a == b) continue;
    if (!a->shallowEquals(*b, work)) return false;
  }
  return true;
}

std::size_t AstNode::hashCode() const {
  // The hash of the pre-order sequence of the nodes' shallow hashes; equal trees give equal
  // sequences.
  detail::HashSink sink;
  std::vector<const AstNode*> stack{this};
  std::size_t count = 0;
  while (!stack.empty()) {
    const AstNode* node = stack.back();
    stack.pop_back();
    sink.pending.clear();
    node->shallowHash(sink);
    // Pushed in reverse so the first child is popped first: pending [A, B] leaves A on top, and
    // its whole subtree is hashed before B.
    stack.insert(stack.end(), sink.pending.rbegin(), sink.pending.rend());
    ++count;
  }
  return mixHash(sink.hash, count);
}

std::string AstNode::toString() const {
  std::string out;
  using Item = std::variant<std::string, const AstNode*>;
  std::vector<Item> stack;
  detail::TextSink sink;
  auto expand = [&](const AstNode* node) {
    sink.items.clear();
    node->describe(sink);
    // Last item first, so the stack yields them in print order: for "F(", x, ")" the closing text
    // goes in first and "F(" ends on top.
    for (auto it = sink.items.rbegin(); it != sink.items.rend(); ++it) stack.push_back(std::move(*it));
  };
  expand(this);
  while (!stack.empty()) {
    // Moved out before the pop, as expand pushes onto the same stack and could reallocate it.
    Item item = std::move(stack.back());
    stack.pop_back();
    if (auto* text = std::get_if<std::string>(&item)) {
      out += *text;
    } else {
      expand(std::get<const AstNode*>(item));
    }
  }
  return out;
}

namespace {

// A copy in `arena` stores the original's location as the original does; a location the original
// borrows is then kept alive by that arena too.
void copyLocationInto(AstNode& copy, const AstNode& original, core::Arena& arena) {
  if (const CorvLocation* borrowed = original._borrowedLocation()) arena.hold(*borrowed);
  copy._copyLocationFrom(original);
}

}  // namespace

// Copies each node as a shell, then swaps the shell's children for copies until none is pending.
// No map from originals to copies is kept, so a node held by two fields of incomplete shells
// becomes two copies.
AstNode* AstNode::deepCopy(core::Arena& arena, bool withRootState) const {
  std::vector<AstNode*> pending;
  auto copyOne = [&](const AstNode* original, bool withState) {
    Shell shell = original->cloneShell(arena);
    if (withState) {
      original->copyAnnotationsAndCommentsTo(*shell.copy, arena);
      copyLocationInto(*shell.copy, *original, arena);
    }
    // A complete shell already has new children; queuing it would copy them a second time.
    if (!shell.complete) pending.push_back(shell.copy);
    return shell.copy;
  };
  AstNode* root = copyOne(this, withRootState);
  while (!pending.empty()) {
    AstNode* copy = pending.back();
    pending.pop_back();
    // The copy's node fields still point at the originals: replace each by its own copy.
    copy->mapChildren([&](AstNode* original) { return copyOne(original, true); });
  }
  return root;
}

AstNode* AstNode::cloneAst(core::Arena& arena) const { return deepCopy(arena, true); }

AstNode* AstNode::doClone(core::Arena& arena) const { return deepCopy(arena, false); }

AstNode* AstNode::copyNode(core::Arena& arena) const {
  AstNode* copy = cloneShell(arena).copy;
  copyAnnotationsAndCommentsTo(*copy, arena);
  copyLocationInto(*copy, *this, arena);
  return copy;
}

// ---- Containers

ContainerNode::~ContainerNode() {
  if (const CorvLocation* span = span_.load(std::memory_order_acquire)) span->release();
}

void ContainerNode::childrenChanged() {
  // The exchange hands the old reference to exactly one caller, so it is released once even when
  // two threads drop the span.
  if (const CorvLocation* span = span_.exchange(nullptr, std::memory_order_acq_rel)) span->release();
}

CorvLocationRef ContainerNode::cachedSpan() const { return CorvLocationRef(span_.load(std::memory_order_acquire)); }

// Threads may compute the same span at once. The first to swap out the null gives its reference to
// span_; a later one keeps the existing span and releases its own.
void ContainerNode::publish(CorvLocationRef span) const {
  const CorvLocation* raw = span.detach();
  const CorvLocation* expected = nullptr;
  if (!span_.compare_exchange_strong(expected, raw, std::memory_order_acq_rel)) raw->release();
}

// Children with an unknown location are skipped. For children at 12..20, 5..9 and unknown, the
// start comes from the second and the end from the first, giving 5..20 with the resource name of
// the first known child. With no known child the result is the unknown location, not null, so it
// is cached too.
CorvLocationRef ContainerNode::spanOfChildren() const {
  const UnknownLocation& unknown = UnknownLocation::instance();
  CorvLocationRef first, start, end;
  forEachChild([&](AstNode* child) {
    CorvLocationRef location = child->location();
    if (unknown.equals(*location)) return;
    if (!first) {
      first = start = end = location;
      return;
    }
    if (location->startIndex() < start->startIndex()) start = location;
    if (location->endIndex() > end->endIndex()) end = location;
  });
  if (!first) return UnknownLocation::ref();
  return CorvLocation::between(*start, *end, first->resourceName());
}

CorvLocationRef ContainerNode::location() const {
  if (hasStoredLocation()) return _location();
  if (CorvLocationRef span = cachedSpan()) return span;
  // Resolve nested containers first, without recursion: a container is computed once all the
  // containers among its children that need a span have theirs.
  std::vector<const ContainerNode*> stack{this};
  while (!stack.empty()) {
    const ContainerNode* top = stack.back();
    bool waiting = false;
    top->forEachChild([&](AstNode* child) {
      auto* container = core::dynCast<const ContainerNode>(child);
      if (container && !container->hasStoredLocation() && !container->hasSpan()) {
        stack.push_back(container);
        waiting = true;
      }
    });
    // The container stays on the stack below its children and is examined again once they have
    // spans.
    if (waiting) continue;
    stack.pop_back();
    // A container standing in two places can be on the stack twice; the second time its span
    // exists already.
    if (!top->hasSpan()) top->publish(top->spanOfChildren());
  }
  return cachedSpan();
}

namespace detail {

// A null replacement is reported as "nothing" at the unknown location; otherwise the error points
// at the replacement's own location.
void throwWrongNodeKind(const AstNode* replacement, std::string_view expected, std::string_view field,
                        std::string_view record) {
  // The class's name for a text, not a class test.
  std::string found = replacement ? simpleClassName(typeid(*replacement)) : std::string("nothing");
  throw CorvRuntimeException("Cannot put " + found + " into the field " + std::string(field) + " of " +
                                 std::string(record) + ": expected " + std::string(expected),
                             replacement ? LocationRef(replacement->location()) : LocationRef(UnknownLocation::ref()));
}

}  // namespace detail

}  // namespace corvane::parser
