#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "core/ObjectBlocks.h"
#include "model/capabilities/LocationCapabilities.h"
#include "module/core/json/reader/JsonLocation.h"

namespace corvane::module {

// The places of the values one JSON read builds. A value names its place by the input offset;
// its JsonLocation is made only when it is asked for. Places are handed out from blocks, each
// kept alive by the values that name its places, so that a value's place costs no allocation of
// its own: the first of 8, each next one twice as large up to 256, so that a short document's
// few places take no more. Used by the one thread of the read.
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
    if (used_ == room_) [[unlikely]] nextBlock();
    Place& place = block_.get()->places()[used_++];
    place.input = input_.get();
    place.offset = offset;
    return model::LocationProvider::within(block_.take(), place);
  }

 private:
  static constexpr std::size_t kFirstBlock = 8;
  static constexpr std::size_t kBlock = 256;
  [[gnu::noinline]] void nextBlock() {
    room_ = room_ == 0 ? kFirstBlock : std::min(2 * room_, kBlock);
    block_.reset(Block::make(input_, room_));
    used_ = 0;
  }
  // The input; also the places of values in sized blocks, each of which keeps it. Of a text in
  // memory it keeps the text alone, a reader made for each location asked for: the values of a
  // short text keep no reader.
  struct Input final : RefCounted, model::BlockPlaces {
    Input(std::string n, Ref<SourceReader> r, Ref<const JsonStreamPosition> s) : name(std::move(n)), stream(std::move(s)) {
      if (const auto* inMemory = core::dynCast<StringSourceReader>(r.get())) {
        text = inMemory->sharedText();
      } else {
        reader = std::move(r);
      }
    }
    parser::LocationRef locationAt(const void*, std::int64_t offset) const override {
      return JsonPlaces::locationAt(*this, offset);
    }
    std::string name;
    Ref<SourceReader> reader;
    model::TextRef text;  // for a reader of a text in memory, instead of it
    Ref<const JsonStreamPosition> stream;
  };
  static parser::LocationRef locationAt(const Input& input, std::int64_t offset) {
    if (input.stream) return JsonLocation::atStream(input.name, input.stream, offset);
    if (input.text) return JsonLocation::atReader(input.name, makeRef<StringSourceReader>(input.text), offset);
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
  // A block's places stand in the room after it, one allocation for both.
  struct Block final : RefCounted {
    static Ref<Block> make(Ref<const Input> in, std::size_t places) {
      void* room = ::operator new(sizeof(Block) + places * sizeof(Place));
      return Ref<Block>(::new (room) Block(std::move(in), places));
    }
    // The room goes with the block.
    static void operator delete(void* memory) noexcept { ::operator delete(memory); }
    ~Block() override { std::destroy_n(places(), count); }
    Place* places() noexcept { return reinterpret_cast<Place*>(this + 1); }
    Ref<const Input> input;
    std::size_t count;

   private:
    Block(Ref<const Input> in, std::size_t places) : input(std::move(in)), count(places) {
      std::uninitialized_default_construct_n(this->places(), count);
    }
  };
  static_assert(sizeof(Block) % alignof(Place) == 0);

  Ref<const Input> input_;
  HandleBank<Block> block_;
  std::size_t room_ = 0;  // places in the current block (none yet)
  std::size_t used_ = 0;  // of them used
};

}  // namespace corvane::module
