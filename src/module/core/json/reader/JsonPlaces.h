#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

#include "core/ObjectBlocks.h"
#include "model/capabilities/LocationCapabilities.h"
#include "module/core/json/reader/JsonLocation.h"

namespace corvane::module {

// The places of the values one JSON read builds. A value names its place by the input offset;
// its JsonLocation is made only when it is asked for. Places are handed out from blocks of 254,
// each block kept alive by the values that name its places, so that a value's place costs no
// allocation of its own. A place is its offset alone: blocks are aligned to their size, so a
// place finds its block, and the block the input, from its own address. Used by the one thread
// of the read.
class JsonPlaces final {
 public:
  // Over a reader that can seek back (stream null), or a forward-only read.
  JsonPlaces(std::string name, Ref<SourceReader> reader, Ref<const JsonStreamPosition> stream)
      : input_(makeRef<Input>(std::move(name), std::move(reader), std::move(stream))) {}

  [[gnu::always_inline]] model::LocationProvider provider(std::int64_t offset) {
    if (used_ == kBlock) [[unlikely]] nextBlock();
    Place& place = block_.get()->places[used_++];
    place.offset = offset;
    return model::LocationProvider::within(block_.take(), place);
  }

 private:
  static constexpr std::size_t kBlockBytes = 4096;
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
  struct Place final : parser::LocationCapable {
    std::int64_t offset = 0;
    parser::LocationRef location() const override;
  };
  struct alignas(kBlockBytes) Block final : RefCounted {
    explicit Block(Ref<const Input> in) : input(std::move(in)) {}
    Ref<const Input> input;
    std::array<Place, (kBlockBytes - sizeof(RefCounted) - sizeof(Ref<const Input>)) / sizeof(Place)> places;
  };
  static constexpr std::size_t kBlock = std::tuple_size_v<decltype(Block::places)>;
  static_assert(sizeof(Block) == kBlockBytes);

  Ref<const Input> input_;
  HandleBank<Block> block_;
  std::size_t used_ = kBlock;  // places used in the current block (none yet)
};

inline parser::LocationRef JsonPlaces::Place::location() const {
  const auto* block = reinterpret_cast<const Block*>(reinterpret_cast<std::uintptr_t>(this) & ~(std::uintptr_t(kBlockBytes) - 1));
  const Input& input = *block->input;
  if (input.stream) return JsonLocation::atStream(input.name, input.stream, offset);
  return JsonLocation::atReader(input.name, input.reader, offset);
}

}  // namespace corvane::module
