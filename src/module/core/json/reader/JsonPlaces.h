#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/ObjectBlocks.h"
#include "model/capabilities/LocationCapabilities.h"
#include "module/core/json/reader/JsonLocation.h"

namespace corvane::module {

// The places of the values one JSON read builds. A value names its place by the input offset;
// its JsonLocation is made only when it is asked for. Places are handed out from blocks of 256,
// each block kept alive by the values that name its places, so that a value's place costs no
// allocation of its own. Used by the one thread of the read.
class JsonPlaces final {
 public:
  // Over a reader that can seek back (stream null), or a forward-only read.
  JsonPlaces(std::string name, Ref<SourceReader> reader, Ref<const JsonStreamPosition> stream)
      : input_(makeRef<Input>(std::move(name), std::move(reader), std::move(stream))) {}

  // The place of a scalar value of kind V that blocks makes next: while they place objects in
  // blocks, a place beside the value in its block that finds the input through the block (see
  // keepWith), named without a handle (the value's block outlives the value); else as provider.
  // Only for values whose provider is not copied out of them (containers copy theirs when they
  // materialize).
  template <class V>
  [[gnu::always_inline]] model::LocationProvider scalarProvider(std::int64_t offset, ObjectBlocks& blocks) {
    if (blocks.nextInBlock()) [[likely]] return model::LocationProvider::of(blocks.makeLastingBefore<BlockPlace, V>(offset));
    return provider(offset);
  }
  // Blocks that place scalars with their places (above) keep the read's input.
  void keepWith(ObjectBlocks& blocks) const noexcept { blocks.keepWithEachBlock(input_); }

  [[gnu::always_inline]] model::LocationProvider provider(std::int64_t offset) {
    if (used_ == kBlock) [[unlikely]] nextBlock();
    Place& place = block_.get()->places[used_++];
    place.input = input_.get();
    place.offset = offset;
    return model::LocationProvider::within(block_.take(), place);
  }

 private:
  static constexpr std::size_t kBlock = 256;
  [[gnu::noinline]] void nextBlock() {
    block_.reset(makeRef<Block>(input_));
    used_ = 0;
  }
  struct Input final : RefCounted {
    Input(std::string n, Ref<SourceReader> r, Ref<const JsonStreamPosition> s)
        : name(std::move(n)), reader(std::move(r)), stream(std::move(s)) {}
    std::string name;
    Ref<SourceReader> reader;
    Ref<const JsonStreamPosition> stream;
  };
  static parser::LocationRef locationAt(const Input& input, std::int64_t offset) {
    if (input.stream) return JsonLocation::atStream(input.name, input.stream, offset);
    return JsonLocation::atReader(input.name, input.reader, offset);
  }
  struct Place final : parser::LocationCapable {
    const Input* input = nullptr;
    std::int64_t offset = 0;
    parser::LocationRef location() const override { return locationAt(*input, offset); }
  };
  // A place in an object block that keeps the input.
  struct BlockPlace final : parser::LocationCapable {
    explicit BlockPlace(std::int64_t at) noexcept : offset(at) {}
    std::int64_t offset;
    const core::RefCounted* countedSelf() const noexcept override { return nullptr; }
    parser::LocationRef location() const override {
      return locationAt(*static_cast<const Input*>(ObjectBlocks::keptWith(this)), offset);
    }
  };
  struct Block final : RefCounted {
    explicit Block(Ref<const Input> in) : input(std::move(in)) {}
    Ref<const Input> input;
    std::array<Place, kBlock> places;
  };

  Ref<const Input> input_;
  HandleBank<Block> block_;
  std::size_t used_ = kBlock;  // places used in the current block (none yet)
};

}  // namespace corvane::module
