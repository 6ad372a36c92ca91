#pragma once

// The JSON parser that builds values in memory: the whole document for the in-memory read, and
// the elements of streamed arrays for the streaming read. It reads iteratively with a stack of
// open containers, so that nesting costs no native stack; nesting deeper than the token index's
// limit (4094) fails like any syntax error.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ObjectBlocks.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/KeyValuePair.h"
#include "model/values/Value.h"
#include "module/core/json/reader/JsonPlaces.h"
#include "module/core/json/reader/JsonTokenizer.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "module/reader/NestingLimit.h"

namespace corvane::module {

// The deepest level a value may stand at; the top-level value is at 0.
inline constexpr std::int32_t kJsonMaxDepth = kMaxReadDepth;

// Whether parsers made from now on read members in place (membersInPlace); off only for the tests
// that compare it with the general way.
inline std::atomic<bool> jsonMembersInPlace{true};

template <class Cursor>
class InMemoryJsonParser : public JsonTokenizer<Cursor> {
 public:
  // A forward-only read passes the object its locations ask for the position.
  InMemoryJsonParser(std::string name, Ref<SourceReader> reader, Cursor cursor, Ref<const JsonStreamPosition> stream = nullptr);
  // A parser of a piece of an input that the cursor reads through a reader of its own
  // (ParallelJsonRead): its values name their places in input, its failures only their position
  // in failures (the whole read finds them again with their lines).
  struct PieceOf {
    Ref<const JsonStreamPosition> failures;
  };
  InMemoryJsonParser(std::string name, Ref<SourceReader> input, Cursor cursor, PieceOf piece);

  // The whole document: one value, then nothing but whitespace.
  model::ValueRef parse();
  // One complete value at the depth, containers read whole: arrays and objects over in-memory
  // sequences, strings, numbers, booleans and null; duplicate keys all kept, in order. A
  // string's place is its opening quote, a number's or container's the character after it.
  model::ValueRef retrieveNextValue(std::int32_t depth = 0);

  // A top-level array read in runs of elements (ParallelJsonRead), each run by a parser of its
  // own that may start at any element. openArray: past the opening bracket of a top-level array
  // with an element, on that element; false for any other document.
  bool openArray();
  // Where a run of elements stopped: the next element's first character, or (last) the
  // character after the array's last element, which closeArray expects to be its bracket.
  struct ElementRun {
    std::int64_t next = 0;
    bool last = false;
  };
  // The elements from the current one on, as the whole read makes them, until the next one
  // would start at or after stopAt, or stop is set, or the last one is read.
  ElementRun readElements(std::int64_t stopAt, std::vector<model::ValueRef>& into, const std::atomic<bool>* stop = nullptr);
  // The array of the elements, from its closing bracket at the current character; then, as
  // parse, nothing but whitespace.
  model::ValueRef closeArray(std::vector<model::ValueRef> elements);
  // Makes the character at the position current (a position of a seekable reader).
  void moveTo(std::int64_t position) { this->in_.seek(position); }
  std::int64_t position() const noexcept { return this->loc(); }

 protected:
  using Tokenizer = JsonTokenizer<Cursor>;

  // A string from its opening quote: its text.
  void readString(std::u16string& text);
  // A member name and the colon after it, as a key without location (keys of one read are
  // shared). slotUsed, when given, is set to the slot of recent names that holds the key (or
  // kNoSlot).
  model::ValueRef readKey(std::uint16_t* slotUsed = nullptr);
  // The scalar at the current character (the dispatch of everything but containers).
  model::ValueRef readScalar(bool numberPlaceBefore = false);
  // The number of the text (JsonNumberFormatException at the current place when it has none).
  model::Number convertNumber(std::string_view text, bool decimal);
  // The longest number converted where the cursor holds it.
  static constexpr std::size_t kInPlaceNumber = 64;
  // What a value counts for the time limit, in units.
  static constexpr std::int64_t kValueUnits = 8;
  [[noreturn]] void failDepth() { this->fail(readDepthExpected()); }

  JsonPlaces places_;
  // The values of a read held in memory, and the texts and sequences they hold, are placed in
  // shared blocks; a streamed read's in sized blocks, one group a streamed element (elements are
  // kept or dropped one at a time), and a short text's in sized blocks too, one group for the
  // document (a text of kShortText units or fewer; its first block sized as shortTextRoom says).
  static constexpr std::uint64_t kHeapFirst = 128;
  static constexpr std::size_t kShortText = 4096;
  static constexpr std::size_t kShortTextRoom = 8;
  // The first block of a short text of the units: the most the short texts read lately took (each
  // read lets a 256th of that figure go), at most twice kShortTextRoom bytes a unit (and at least
  // 512); before any, kShortTextRoom bytes a unit. The texts a job reads one after another mostly
  // have a shape or a few, each of which takes as much every time whatever its strings' lengths
  // (they stay in the text); a text that takes more goes on in a block of its own and raises the
  // figure.
  static std::size_t shortTextRoom(std::size_t units) noexcept;
  // After a short text's read: what its blocks took, for the next ones' first blocks.
  void noteShortText() noexcept;
  static constexpr std::uint64_t kNoBlocks = ~std::uint64_t(0);
  ObjectBlocks blocks_;
  // What values of many elements share (short texts met again, the empty sequences): on the heap
  // when streamed, so that no element's block is held by another's values.
  ObjectBlocks lasting_{kNoBlocks};
  ObjectBlocks& lasting() noexcept { return blocks_.sizedBlocks() ? lasting_ : blocks_; }

 private:
  // Owned handles collected as their pointers while a container is open: released when dropped,
  // adopted by the container made from them.
  template <class T>
  class HeldItems {
   public:
    HeldItems() noexcept = default;
    HeldItems(HeldItems&& other) noexcept
        : items_(std::move(other.items_)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)) {}
    HeldItems& operator=(HeldItems&& other) noexcept {
      drop();
      items_ = std::move(other.items_);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      return *this;
    }
    ~HeldItems() { drop(); }
    // The item's handles are taken only once it is held. (A list of its own, not a vector: the
    // push stays in line without the vector's out-of-line step.)
    void push(T item) {
      if (size_ == capacity_) [[unlikely]] grow();
      items_[size_++] = item;
    }
    std::span<const T> items() const noexcept { return {items_.get(), size_}; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The handles now belong to what was made from them.
    void adopted() noexcept { size_ = 0; }

   private:
    void drop() noexcept;
    [[gnu::noinline]] void grow();
    std::unique_ptr<T[]> items_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };
  static constexpr std::uint16_t kNoSlot = 0xFFFF;
  // The name at one position of the last object at a level: its slot of recent names, and (over
  // bytes, for a name of at most 12 units) the comma or brace before it, the quoted name and the
  // colon as one masked pair of words, compared with the cursor's next sixteen bytes at once. The
  // key it found is kept to tell whether the slot still holds that name.
  struct KeySlot;
  struct alignas(64) MemberShape {
    std::uint64_t lead[2] = {};
    std::uint64_t leadMask[2] = {};
    const model::Value* key = nullptr;
    KeySlot* held = nullptr;  // the slot (kNoSlot: none)
    std::uint16_t slot = kNoSlot;
    std::uint8_t span = 0;  // the bytes compared; 0: the name is compared through its slot
  };
  struct Frame {
    bool object = false;
    model::ValueRef key;
    HeldItems<const model::Value*> values;
    HeldItems<HeldPair> pairs;
    // The names of the last object at this level, by position: the name at the same position of
    // the next object is first compared with it.
    std::vector<MemberShape> shape;
  };
  // Records the name of the slot at the object's position.
  void noteShape(Frame& frame, std::size_t position, std::uint16_t slot);
  // The key of the member at the cursor, for the object of the frame.
  model::ValueRef readMemberKey(Frame& frame);
  // On an object's opening brace (lead '{') or after a member's value (lead ','): the lead and
  // the next member's name with its colon, taken at once when they stand in the cursor's buffer
  // as the name at this position of the object before (the key then in frame.key, the cursor
  // after the colon); false, nothing taken, otherwise.
  [[gnu::always_inline]] bool nextMemberInPlace(Frame& frame, char lead);
  // Over bytes, on the value of a member of the object on top (its key in frame.key): the members
  // from it on whose values are plain strings, short numbers, true, false, null or arrays of
  // those, each with the next name where it repeats the object before's (nextMemberInPlace), read
  // straight from the cursor's buffer with the cursor kept in registers, making the values and
  // places the general way makes. It stops where the buffer ends or anything else stands, nothing
  // of that step taken: kAfterItem after an item it put in the frame on top (the cursor after it,
  // the next one not taken), kAtValue on a value for the general way (an array's element, or a
  // member's with its key in frame.key); kClosed when the object is the outermost one (top 1) and
  // ends after its member (made as close makes it, into closed). top counts the open frames (an
  // array it stopped in among them).
  enum class InPlace : std::uint8_t { kAtValue, kAfterItem, kClosed };
  [[gnu::noinline]] InPlace membersInPlace(std::size_t& top, std::int64_t deepest, model::ValueRef& closed);
  // The scalar at p as membersInPlace takes it (p then after it), or null with p unmoved.
  [[gnu::always_inline]] model::ValueRef scalarInPlace(const typename Cursor::Unit*& p, const typename Cursor::Unit* end);
  // The array at p (its bracket) of plain ASCII strings without blanks, kept as its text
  // (TextArraySeq) in a streamed record, with p then after it and the cursor there; else null
  // with nothing moved.
  [[gnu::always_inline]] model::ValueRef textArray(const typename Cursor::Unit*& p, const typename Cursor::Unit* end);
  model::ValueRef close(Frame& frame);
  // The container of the held items (1 to InlineSeq::kMaxInline of them) in sized blocks, placed
  // at offset: the value, then its sequence with the items inline.
  template <class ValueKind, class InlineSeq, class Seq, class Held>
  [[gnu::always_inline]] model::ValueRef sizedContainer(Held& held, std::int64_t offset) {
    void* room = blocks_.reserveSized<const ValueKind>();
    Ref<Seq> seq;
    try {
      seq = InlineSeq::makeSized(blocks_, held.items());
    } catch (...) {
      blocks_.abandon(room);
      throw;
    }
    held.adopted();
    return blocks_.makeIn<const ValueKind>(room, typename ValueKind::WithoutSchema{}, std::move(seq), places_.sizedPlace(offset));
  }
  // A value of the read placed at offset: made inline for a streamed read's sized blocks.
  template <class T, class... Args>
  [[gnu::always_inline]] model::ValueRef made(std::int64_t offset, Args&&... args) {
    if (blocks_.sizedBlocks()) [[likely]] {
      return blocks_.makeSized<const T>(typename T::WithoutSchema{}, std::forward<Args>(args)...,
                                        places_.sizedPlace(offset));
    }
    return blocks_.make<const T>(typename T::WithoutSchema{}, std::forward<Args>(args)..., places_.nextValuePlace(offset, blocks_));
  }
  // readScalar, inlined in the parse loop.
  [[gnu::always_inline]] model::ValueRef scalar(bool numberPlaceBefore);
  // The key of the name, shared when it is short enough and there is room; whether shared.
  std::pair<model::ValueRef, bool> keyOf(const std::u16string& name);
  // The key of a plain name the cursor holds (n units at p), through the slots of recent names.
  model::ValueRef plainKey(const typename Cursor::Unit* p, std::size_t n, std::uint16_t* slotUsed);
  // The text of a plain string the cursor holds (n units at p); short ones met again are shared.
  [[gnu::always_inline]] model::TextRef plainText(const typename Cursor::Unit* p, std::size_t n);
  // The shared text of those units (the empty one, a short one met again, one that takes its
  // slot), or null when a text of their own is to be made.
  [[gnu::always_inline]] model::TextRef reusedText(const typename Cursor::Unit* p, std::size_t n);
  // A string value of its own text of the units, both in one room of the sized blocks (at most
  // kFreshStringLength units, so that the room stays in a block). The place is the one the blocks
  // gave for their next object. Used for streamed records: a document held in memory (T4, T5)
  // took more to let go of such values than it saved making them.
  static constexpr std::size_t kFreshStringLength = 64;
  [[gnu::always_inline]] model::ValueRef freshString(const typename Cursor::Unit* p, std::size_t n, model::LocationProvider&& place);

  std::vector<Frame> frames_;
  bool framesInUse_ = false;  // a read failed and left items in the frames
  const bool membersInPlace_ = jsonMembersInPlace.load(std::memory_order_relaxed);
  bool shortText_ = false;  // the whole read of a short text, in one group of sized blocks
  NumberText number_;
  std::u16string keyText_;
  std::unordered_map<std::u16string, model::ValueRef> keys_;
  // Names met last, by a hash of their units, so that a repeated plain name is found without
  // building its text.
  struct KeySlot {
    std::uint32_t hash = 0;
    std::uint32_t length = 0;
    std::array<typename Cursor::Unit, 32> units{};
    // Bytes: the first sixteen units as two words, and the masks of those that belong to the name.
    std::uint64_t head[2] = {};
    std::uint64_t headMask[2] = {};
    HandleBank<const model::Value> key;
    // Whether the slot's name stands at p, room units readable there.
    [[gnu::always_inline]] bool holds(const typename Cursor::Unit* p, std::size_t room) const noexcept;
  };
  static constexpr std::size_t kKeySlots = 128;
  std::unique_ptr<std::array<KeySlot, kKeySlots>> keySlots_;
  // Short string texts met last, the same way (texts are immutable, so values may share them).
  // A text met again is compared with the slot's copy of its units, not with the shared text,
  // whose count another thread may be stepping (a streamed element released on the consumer's
  // processor): the reader then never reads the shared text's line.
  struct TextSlot {
    std::uint32_t hash = 0;
    std::uint32_t missed = 0;  // the hash of the last text that found the slot taken
    std::uint32_t length = 0;
    std::array<char16_t, 16> units{};  // the text's, zero past its end
    HandleBank<const model::InlineCharSequence> text;
  };
  static constexpr std::size_t kTextSlots = 256;
  std::unique_ptr<std::array<TextSlot, kTextSlots>> textSlots_;
  // The shared true and false, handed out without a call or a counted step.
  HandleBank<const model::Value> true_;
  HandleBank<const model::Value> false_;
  [[gnu::always_inline]] model::ValueRef boolean(bool value) noexcept { return value ? true_.take() : false_.take(); }
  HandleBank<model::ObjectSeq> noMembers_;
  HandleBank<model::ArraySeq> noElements_;
};

extern template class InMemoryJsonParser<TextCursor>;
extern template class InMemoryJsonParser<ReaderCursor>;

}  // namespace corvane::module
