#include "parser/ast/CorvLocationCapable.h"

namespace corvane::parser {

namespace {
// Every record in an arena: its location may be borrowed (no count held) from the node that made
// it, whose owner keeps that location as long as the arena (see `_locationSpanBorrowed`).
template <class Base>
struct ArenaRecord : Base {
  bool borrowsLocation = false;
  ~ArenaRecord() {
    if (borrowsLocation) (void)this->location.detach();
  }
};

// A record in `arena` whose annotation list starts in the record's own place, holding `annotations`.
template <class State, class Annotations>
ArenaRecord<State>* arenaState(core::Arena& arena, const Annotations& annotations) {
  auto* state = arena.make<ArenaRecord<State>>();
  state->annotations.useStorage(state->firstAnnotation);
  for (AstNodeAnnotation* annotation : annotations) state->annotations.push_back(annotation);
  return state;
}
}  // namespace

void CorvLocationCapable::store(const CorvLocation* location, bool counted) {
  if (word_ & kShared) unshare();
  if (word_ & kState) {
    auto* state = reinterpret_cast<NodeState*>(word_ & ~kTags);
    if ((word_ & kArenaState) == kArenaState) {
      auto* record = static_cast<ArenaRecord<ArenaNodeState>*>(state);
      if (record->borrowsLocation) (void)record->location.detach();
      record->borrowsLocation = false;
    }
    if (location && !counted) location->retain();
    state->location = CorvLocationRef::adopt(location);
    return;
  }
  if (word_ & kCounted) reinterpret_cast<const CorvLocation*>(word_ & ~kTags)->release();
  word_ = reinterpret_cast<std::uintptr_t>(location) | (counted && location ? kCounted : 0);
}

void CorvLocationCapable::adoptLocationInto(NodeState& state) {
  const auto* location = reinterpret_cast<const CorvLocation*>(word_ & ~kTags);
  state.location = (word_ & kCounted) ? CorvLocationRef::adopt(location) : CorvLocationRef(location);
}

void CorvLocationCapable::makeState() {
  auto* state = new NodeState();
  adoptLocationInto(*state);
  word_ = reinterpret_cast<std::uintptr_t>(state) | kState;
}

// Flattened: the arena's allocation and the record's construction in line (a node's first
// annotation makes one, several hundred a compile).
[[gnu::flatten]] void CorvLocationCapable::makeState(core::Arena& arena) {
  auto* state = arenaState<ArenaNodeState>(arena, std::initializer_list<AstNodeAnnotation*>{});
  if (!(word_ & kCounted) && word_ != 0) {
    // Borrowed: the owner that keeps it for this node keeps it for the arena's objects too.
    state->location = CorvLocationRef::adopt(reinterpret_cast<const CorvLocation*>(word_));
    state->borrowsLocation = true;
  } else {
    adoptLocationInto(*state);
  }
  word_ = reinterpret_cast<std::uintptr_t>(static_cast<NodeState*>(state)) | kArenaState;
}

CorvLocationCapable::SharedState CorvLocationCapable::SharedState::make(core::Arena& arena,
                                                                        const CorvLocationRef& location,
                                                                        std::initializer_list<AstNodeAnnotation*> annotations) {
  auto* state = arenaState<ArenaNodeState>(arena, annotations);
  state->location = location;
  return SharedState(state);
}

void CorvLocationCapable::unshare() {
  const auto* shared = reinterpret_cast<const NodeState*>(word_ & ~kTags);
  auto* state = new NodeState(*shared);
  if (begin_ < 0) state->location = nullptr;
  word_ = reinterpret_cast<std::uintptr_t>(state) | kState;
}

void CorvLocationCapable::unshare(core::Arena& arena) {
  const auto* shared = reinterpret_cast<const NodeState*>(word_ & ~kTags);
  auto* state = arenaState<ArenaNodeState>(arena, shared->annotations);
  state->comments = shared->comments;
  state->code = shared->code;
  if (begin_ >= 0) state->location = shared->location;
  word_ = reinterpret_cast<std::uintptr_t>(static_cast<NodeState*>(state)) | kArenaState;
}

void CorvLocationCapable::dropWord() noexcept {
  if ((word_ & kArenaState) == kArenaState) {
    // The arena destroys the record (a shared one after every object that uses it).
  } else if (word_ & kState) {
    delete reinterpret_cast<NodeState*>(word_ & ~kTags);
  } else if (word_ & kCounted) {
    reinterpret_cast<const CorvLocation*>(word_ & ~kTags)->release();
  }
  word_ = 0;
}

}  // namespace corvane::parser
