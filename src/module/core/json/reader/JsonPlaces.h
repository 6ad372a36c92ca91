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

  // The place of the value that blocks makes next: while they place objects in blocks, the offset
  // alone, the input found through the value's block (see keepWith); else as provider. A copy of
  // the provider out of its value makes the location at once.
  [[gnu::always_inline]] model::LocationProvider nextValuePlace(std::int64_t offset, const ObjectBlocks& blocks) {
    if (blocks.nextInBlock()) [[likely]] {
      // A sized block is not found from an address inside it: the input itself names the place.
      if (blocks.sizedBlocks()) return model::LocationProvider::inBlock(*input_, offset);
      return model::LocationProvider::inBlock(kBlockPlaces, offset);
    }
    return provider(offset);
  }
  // nextValuePlace for blocks that place every object in sized blocks.
  [[gnu::always_inline]] model::LocationProvider sizedPlace(std::int64_t offset) const noexcept {
    return model::LocationProvider::inBlock(*input_, offset);
  }
  // What sizedPlace's providers ask: the read's input.
  const model::BlockPlaces& sizedPlaces() const noexcept { return *input_; }
  // The owner of sizedPlaces, for other blocks whose values name places in it (keepWith).
  static Ref<const RefCounted> keeperOf(const model::BlockPlaces& sized) { return Ref<const Input>(&static_cast<const Input&>(sized)); }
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
  // The input; also the places of values in sized blocks, each of which keeps it.
  struct Input final : RefCounted, model::BlockPlaces {
    Input(std::string n, Ref<SourceReader> r, Ref<const JsonStreamPosition> s)
        : name(std::move(n)), reader(std::move(r)), stream(std::move(s)) {}
    parser::LocationRef locationAt(const void*, std::int64_t offset) const override {
      return JsonPlaces::locationAt(*this, offset);
    }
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
  // The places of values in object blocks that keep the input.
  struct InputBlockPlaces final : model::BlockPlaces {
    parser::LocationRef locationAt(const void* inBlock, std::int64_t offset) const override {
      return JsonPlaces::locationAt(*static_cast<const Input*>(ObjectBlocks::keptWith(inBlock)), offset);
    }
  };
  static constexpr InputBlockPlaces kBlockPlaces{};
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
