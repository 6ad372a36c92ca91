#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/ObjectBlocks.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/SubTextCharSequence.h"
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
  JsonPlaces(std::string_view name, Ref<SourceReader> reader, Ref<const JsonStreamPosition> stream)
      : input_(Input::make(name, std::move(reader), std::move(stream))) {}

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
  // The input; also the places of values in sized blocks, each of which keeps it: one object of
  // the read's name, in the room after it, and what a location is made from. A forward-only read's
  // position; of a text in memory, the text alone, a reader made for each location asked for (the
  // values of a short text keep no reader, and their strings may stand in the text:
  // InMemoryJsonParser), and of a run of a text (a line of a text split) the whole text and where
  // the run stands, not the run's own object; else the reader. A short text's values thus keep some
  // fifty bytes beside their block.
  struct Input final : RefCounted, model::BlockPlaces {
    static Ref<const Input> make(std::string_view name, Ref<SourceReader> reader, Ref<const JsonStreamPosition> stream) {
      void* room = ::operator new(sizeof(Input) + name.size());
      return Ref<const Input>(::new (room) Input(name, std::move(reader), std::move(stream)));
    }
    // The room goes with the input.
    static void operator delete(void* memory) noexcept { ::operator delete(memory); }

    parser::LocationRef locationAt(const void*, std::int64_t offset) const override {
      return JsonPlaces::locationAt(*this, offset);
    }
    std::string name() const { return std::string(reinterpret_cast<const char*>(this + 1), nameLength); }
    enum class Kind : std::uint8_t { Reader, Text, Run, Stream };
    // The text read (of a run, made again over the whole text's units).
    model::TextRef textRead() const {
      const model::TextRef text(static_cast<const model::CharSequence*>(source.get()));
      if (kind == Kind::Text) return text;
      return model::SubTextCharSequence::of(text, text->wholeUnits().substr(runStart, runLength));
    }
    Ref<const RefCounted> source;  // as kind says: the reader, the text (of a run, its whole), the position
    std::uint32_t runStart = 0;
    std::uint32_t runLength = 0;
    std::uint32_t nameLength;
    Kind kind = Kind::Reader;

   private:
    Input(std::string_view name, Ref<SourceReader> reader, Ref<const JsonStreamPosition> stream)
        : nameLength(static_cast<std::uint32_t>(name.size())) {
      std::memcpy(static_cast<void*>(reinterpret_cast<char*>(this) + sizeof(Input)), name.data(), name.size());
      if (stream) {
        source = std::move(stream);
        kind = Kind::Stream;
      } else if (const auto* inMemory = core::dynCast<StringSourceReader>(reader.get())) {
        const model::TextRef& read = inMemory->sharedText();
        if (const auto* run = core::dynCast<model::SubTextCharSequence>(read.get())) {
          runStart = static_cast<std::uint32_t>(run->units().data() - run->whole()->wholeUnits().data());
          runLength = static_cast<std::uint32_t>(run->units().size());
          source = run->whole();
          kind = Kind::Run;
        } else {
          source = read;
          kind = Kind::Text;
        }
      } else {
        source = std::move(reader);
      }
    }
  };
  static parser::LocationRef locationAt(const Input& input, std::int64_t offset) {
    switch (input.kind) {
      case Input::Kind::Stream:
        return JsonLocation::atStream(
            input.name(), Ref<const JsonStreamPosition>(static_cast<const JsonStreamPosition*>(input.source.get())), offset);
      case Input::Kind::Text:
      case Input::Kind::Run:
        return JsonLocation::atReader(input.name(), makeRef<StringSourceReader>(input.textRead()), offset);
      case Input::Kind::Reader:
        break;
    }
    // (A reader's functions are not const: the input holds it as it was handed over.)
    auto* reader = const_cast<SourceReader*>(static_cast<const SourceReader*>(input.source.get()));
    return JsonLocation::atReader(input.name(), Ref<SourceReader>(reader), offset);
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
