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
  struct Place final : parser::LocationCapable {
    const Input* input = nullptr;
    std::int64_t offset = 0;
    parser::LocationRef location() const override {
      if (input->stream) return JsonLocation::atStream(input->name, input->stream, offset);
      return JsonLocation::atReader(input->name, input->reader, offset);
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
