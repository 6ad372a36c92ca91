#include "parser/ast/CorvLocationCapable.h"

namespace corvane::parser {

namespace {
// A record in `arena` whose annotation list starts in the record's own place, holding `annotations`.
template <class State, class Annotations>
State* arenaState(core::Arena& arena, const Annotations& annotations) {
  auto* state = arena.make<State>();
  state->annotations.useStorage(state->firstAnnotation);
  for (AstNodeAnnotation* annotation : annotations) state->annotations.push_back(annotation);
  return state;
}
}  // namespace

void CorvLocationCapable::store(const CorvLocation* location, bool counted) {
  if (word_ & kShared) unshare();
  if (word_ & kState) {
    if (location && !counted) location->retain();
    reinterpret_cast<NodeState*>(word_ & ~kTags)->location = CorvLocationRef::adopt(location);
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

void CorvLocationCapable::makeState(core::Arena& arena) {
  auto* state = arenaState<ArenaNodeState>(arena, std::initializer_list<AstNodeAnnotation*>{});
  adoptLocationInto(*state);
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
