#include "module/core/csv/reader/parser/CSVObjectSeq.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/ThreadArming.h"
#include "core/Utf.h"
#include "core/util/ShortBytes.h"
#include "model/structure/TextHash.h"
#include "model/values/KeyValue.h"
#include "model/values/StringValue.h"
#include "module/core/csv/reader/parser/InMemoryCSVRecords.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "parser/location/CorvLocation.h"

namespace corvane::module {

// The text of a field value, made in the value's room when the value is first evaluated: a view
// of the units the room holds. The value holds one count of it; its last count gives the room back.
class CsvFieldChars final : public model::CharSequence {
 public:
  CsvFieldChars(std::uint32_t length, std::uint8_t room) noexcept : length_(length), room_(room) {}
  ~CsvFieldChars() override;
  // Gives back the room it shares with its value.
  static void operator delete(void* text) noexcept;
  // Lets go of the count its value held, when the value is destroyed.
  static void releaseFromValue(const CsvFieldChars& text) noexcept;

  std::u16string_view units() const noexcept;
  std::int32_t unitAt(std::int32_t index) const override {
    return index < 0 || static_cast<std::uint32_t>(index) >= length_ ? -1 : units()[static_cast<std::size_t>(index)];
  }
  std::int32_t length() const override { return static_cast<std::int32_t>(length_); }
  model::TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  const std::u16string* heldText() const noexcept override { return made_.get(); }
  std::optional<std::u16string_view> heldUnits() const noexcept override { return units(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override {
    return model::chars::copyFrom(units(), start, into);
  }
  model::TextChunks iterator() const override { return model::chars::single(units()); }

 private:
  std::uint32_t length_;
  std::uint8_t room_;  // the size class of the room
  core::PublishedOnce<std::u16string> made_;
};

namespace {

// A room: the value, the room of its text, then the units.
constexpr std::size_t kTextOffset =
    (sizeof(CsvFieldValue) + alignof(CsvFieldChars) - 1) / alignof(CsvFieldChars) * alignof(CsvFieldChars);
constexpr std::size_t kUnitsOffset = kTextOffset + sizeof(CsvFieldChars);
static_assert(kUnitsOffset % alignof(char16_t) == 0);

// The rooms of field values come in three sizes, by the units they copy, each reused by the thread
// that lets it go (FieldRooms): a reader makes a field's value and lets it go at the rate it reads
// fields. A longer text takes a room of its own size from the heap (size class 3). Sanitizer
// builds use the heap, so that a use after free stays visible.
constexpr std::size_t kRoomUnits[] = {8, 24, 64};
constexpr std::uint8_t kHeapRoom = 3;

constexpr std::uint8_t roomSize(std::size_t units) noexcept {
  return units <= kRoomUnits[0] ? 0 : units <= kRoomUnits[1] ? 1 : units <= kRoomUnits[2] ? 2 : kHeapRoom;
}
constexpr std::size_t roomBytes(std::size_t units) noexcept { return kUnitsOffset + units * sizeof(char16_t); }
constexpr std::size_t kRoomBytesOf[] = {roomBytes(kRoomUnits[0]), roomBytes(kRoomUnits[1]), roomBytes(kRoomUnits[2])};

// The rooms this thread let go, kept for its next field values: a list a size, no more than
// kKeptRooms each. Trivially destructible, so that it is reached without the thread's init call;
// the releaser that frees the lists at the thread's end is made with the first room kept.
// Beside them, the values kept for their slots (one count each; CsvFieldValue), behind one
// pointer (the library's static TLS is small), made with the first and let go at the thread's end.
struct FieldRooms {
  static constexpr std::uint32_t kKeptRooms = 256;
  static constexpr std::uint32_t kSlots = 16;
  struct Room {
    Room* next;
  };
  Room* head[3] = {};
  std::uint32_t count[3] = {};
  const model::Value** slots = nullptr;
  bool registered = false;
  bool closed = false;
};
constinit thread_local FieldRooms fieldRooms;

struct FieldRoomsReleaser {
  ~FieldRoomsReleaser() {
    FieldRooms& rooms = fieldRooms;
    if (const model::Value** slots = std::exchange(rooms.slots, nullptr)) {
      for (std::uint32_t i = 0; i < FieldRooms::kSlots; ++i) {
        if (slots[i]) slots[i]->release();
      }
      delete[] slots;
    }
    rooms.closed = true;
    for (FieldRooms::Room*& head : rooms.head) {
      while (head) ::operator delete(std::exchange(head, head->next));
    }
  }
};
thread_local FieldRoomsReleaser fieldRoomsReleaser;
// Rooms are kept only on an armed thread: registering the releaser takes memory, which a release
// during the unwinding of a failed allocation does not have.
[[maybe_unused]] const bool fieldRoomsArmed = core::addThreadArm([]() noexcept {
  fieldRooms.registered = true;
  static_cast<void>(&fieldRoomsReleaser);
});

#if !defined(__SANITIZE_ADDRESS__)
// The thread's slots, on an armed thread that has not ended (false: none).
[[gnu::noinline]] bool makeSlots(FieldRooms& rooms) noexcept {
  if (!rooms.registered || rooms.closed) return false;
  rooms.slots = new (std::nothrow) const model::Value*[FieldRooms::kSlots]();
  return rooms.slots != nullptr;
}
#endif

[[gnu::always_inline]] inline void* takeRoom(std::uint8_t size, std::size_t units) {
  if (size == kHeapRoom) [[unlikely]] return ::operator new(roomBytes(units));
#if !defined(__SANITIZE_ADDRESS__)
  FieldRooms& rooms = fieldRooms;
  if (FieldRooms::Room* room = rooms.head[size]) [[likely]] {
    rooms.head[size] = room->next;
    --rooms.count[size];
    return room;
  }
#endif
  return ::operator new(kRoomBytesOf[size]);
}

[[gnu::always_inline]] inline void giveBackRoom(void* room, [[maybe_unused]] std::uint8_t size) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
  FieldRooms& rooms = fieldRooms;
  if (size != kHeapRoom && rooms.registered && !rooms.closed && rooms.count[size] < FieldRooms::kKeptRooms) [[likely]] {
    auto* kept = static_cast<FieldRooms::Room*>(room);
    kept->next = rooms.head[size];
    rooms.head[size] = kept;
    ++rooms.count[size];
    return;
  }
#endif
  ::operator delete(room);
}

}  // namespace

[[gnu::always_inline]] inline CsvFieldValue* CsvFieldValue::placed(std::u16string_view units, std::int64_t offset,
                                                                  std::uint8_t size, std::uint32_t counts) {
  auto* room = static_cast<std::byte*>(takeRoom(size, units.size()));
  core::copyShortBytes(room + kUnitsOffset, units.data(), units.size() * sizeof(char16_t));
  auto* value = ::new (room) CsvFieldValue(static_cast<std::uint32_t>(units.size()), offset, size);
  value->retainNew(counts);
  return value;
}

[[gnu::always_inline]] inline bool CsvFieldValue::reusableFor(std::size_t units) const noexcept {
  if (room_ == kHeapRoom || units > kRoomUnits[room_]) return false;
  const model::CharSequence* text = text_.load(std::memory_order_relaxed);
  if (!text) [[likely]] return true;
  // A text held by the value alone, its units' string never made, ends with the value's use of
  // the room (nothing to destroy).
  const auto& chars = static_cast<const CsvFieldChars&>(*text);
  if (!chars.soleHandle() || chars.heldText()) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  text_.store(nullptr, std::memory_order_relaxed);
  making_.store(0, std::memory_order_relaxed);
  return true;
}

// A value over a copy of the units: the slot's value made again when its count is the slot's
// alone, else a value of its own with the value's first counts and nothing else counted.
[[gnu::always_inline]] inline model::ValueRef CsvFieldValue::madeInRoom(std::u16string_view units, std::int64_t offset,
                                                                     [[maybe_unused]] std::int32_t position) {
#if !defined(__SANITIZE_ADDRESS__)
  FieldRooms& rooms = fieldRooms;
  if (units.size() <= kRoomUnits[2] && (rooms.slots || makeSlots(rooms))) [[likely]] {
    const model::Value*& slot = rooms.slots[static_cast<std::uint32_t>(position) % FieldRooms::kSlots];
    if (const model::Value* kept = slot) [[likely]] {
      auto* value = const_cast<CsvFieldValue*>(static_cast<const CsvFieldValue*>(kept));
      // The only count the slot's: every other handle is gone, and what their threads did with
      // the value happened before (the fence pairs with their releases).
      if (value->soleHandle()) [[likely]] {
        std::atomic_thread_fence(std::memory_order_acquire);
        if (value->reusableFor(units.size())) [[likely]] {
          core::copyShortBytes(reinterpret_cast<std::byte*>(value) + kUnitsOffset, units.data(),
                               units.size() * sizeof(char16_t));
          value->length_ = static_cast<std::uint32_t>(units.size());
          value->offset_ = offset;
          value->retainSole();
          return Ref<const model::Value>::adopt(value);
        }
      }
      slot = nullptr;
      value->release();
    }
    // (Its own size: a kept field takes no more room than without the slot.)
    CsvFieldValue* value = placed(units, offset, roomSize(units.size()), 2);
    slot = value;
    return Ref<const model::Value>::adopt(value);
  }
#endif
  return Ref<const model::Value>::adopt(placed(units, offset, roomSize(units.size()), 1));
}

const char16_t* CsvFieldValue::unitsIn(const void* value) noexcept {
  return reinterpret_cast<const char16_t*>(static_cast<const std::byte*>(value) + kUnitsOffset);
}

std::u16string_view CsvFieldChars::units() const noexcept {
  return {reinterpret_cast<const char16_t*>(reinterpret_cast<const std::byte*>(this) + sizeof(CsvFieldChars)), length_};
}

// The room's size is left in its first byte, where the value was (destroyed before its text), for
// the operator delete that follows.
CsvFieldChars::~CsvFieldChars() { *(reinterpret_cast<std::uint8_t*>(this) - kTextOffset) = room_; }

void CsvFieldChars::operator delete(void* text) noexcept {
  auto* room = static_cast<std::byte*>(text) - kTextOffset;
  giveBackRoom(room, static_cast<std::uint8_t>(*room));
}

void CsvFieldChars::releaseFromValue(const CsvFieldChars& text) noexcept {
  // The value's count the only one: no other handle can be taken, so the text goes here, without
  // the release's nested destruction step.
  if (text.soleHandle()) {
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint8_t size = text.room_;
    const_cast<CsvFieldChars&>(text).~CsvFieldChars();
    giveBackRoom(const_cast<std::byte*>(reinterpret_cast<const std::byte*>(&text)) - kTextOffset, size);
    return;
  }
  text.release();
}

model::TextRef CsvFieldChars::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end > length() || start > end) {
    throw model::CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                                std::to_string(length()));
  }
  return model::StringCharSequence::make(
      std::u16string(units().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
}

const std::u16string& CsvFieldChars::text() const {
  if (const std::u16string* text = made_.get()) return *text;
  made_.publish(std::u16string(units()));
  return *made_.get();
}

[[gnu::flatten]] void CsvFieldValue::operator delete(CsvFieldValue* value, std::destroying_delete_t) noexcept {
  // Alone now: no other thread can be making the text.
  const model::CharSequence* text = value->text_.load(std::memory_order_acquire);
  const std::uint8_t size = value->room_;
  value->~CsvFieldValue();
  if (text) [[unlikely]] {
    CsvFieldChars::releaseFromValue(static_cast<const CsvFieldChars&>(*text));
  } else {
    giveBackRoom(value, size);
  }
}

const model::CharSequence* CsvFieldValue::heldText() const noexcept {
  if (const model::CharSequence* text = text_.load(std::memory_order_acquire)) [[likely]] return text;
  return makeText();
}

// The first evaluation makes the text in the room; another thread evaluating at the same time
// waits for it.
const model::CharSequence* CsvFieldValue::makeText() const noexcept {
  if (making_.exchange(1, std::memory_order_acq_rel) == 0) {
    auto* text = ::new (const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this)) + kTextOffset)
        CsvFieldChars(length_, room_);
    text->retainNew();
    text_.store(text, std::memory_order_release);
    return text;
  }
  const model::CharSequence* text;
  while (!(text = text_.load(std::memory_order_acquire))) std::this_thread::yield();
  return text;
}

std::string CsvFieldValue::toString() const { return core::toUtf8(units()); }

std::int32_t CsvFieldValue::hashCode(model::EvaluationContext&) const {
  if (const model::CharSequence* text = text_.load(std::memory_order_acquire)) return text->hashCode();
  return model::textHash(units());
}

parser::LocationRef CsvFieldValue::location() const {
  if (offset_ < 0) return parser::UnknownLocation::ref();
  return parser::SimpleLocation::make(core::toUtf8(units()) + " : " + std::to_string(offset_));
}

model::ValueRef CsvFieldValue::make(std::u16string_view units, std::int64_t offset, std::int32_t position) {
  if (units.empty() && offset < 0) return model::StringValue::empty();
  return madeInRoom(units, offset, position);
}

model::ValueRef CsvFieldValue::plain(std::u16string_view units, std::int32_t position) {
  return units.empty() ? model::StringValue::empty() : madeInRoom(units, -1, position);
}

StreamedCSVObjectSeq::StreamedCSVObjectSeq(Ref<const CsvHeader> header, std::span<const std::uint32_t> ends,
                                           std::u16string_view units, std::uint32_t heldAt) noexcept
    : CSVObjectSeq(std::move(header), static_cast<std::int32_t>(ends.size())), heldAt_(heldAt) {
  auto* room = reinterpret_cast<std::byte*>(this) + sizeof(StreamedCSVObjectSeq);
  std::memcpy(room, ends.data(), ends.size_bytes());
  std::memcpy(room + ends.size_bytes(), units.data(), units.size() * sizeof(char16_t));
  clearSlack(units.size());
}

// The pair by position in one call: the header's key and the field's value, inline.
[[gnu::flatten]] std::optional<model::KeyValuePair> StreamedCSVObjectSeq::apply(std::int64_t index,
                                                                              model::EvaluationContext& ctx) {
  if (index < 0 || index >= fieldCount()) return std::nullopt;
  const auto position = static_cast<std::int32_t>(index);
  return model::KeyValuePair(keyAt(position), CsvFieldValue::plain(fieldText(position, ctx), position));
}

[[gnu::flatten]] model::ValueRef StreamedCSVObjectSeq::field(std::int32_t position, model::EvaluationContext& ctx) {
  return CsvFieldValue::plain(fieldText(position, ctx), position);
}

CSVObjectSeq* CSVObjectSeq::of(model::ObjectSeq& seq) noexcept { return core::dynCast<CSVObjectSeq>(&seq); }

model::ValueRef CSVObjectSeq::field(std::int32_t position, model::EvaluationContext& ctx) {
  return CsvFieldValue::make(fieldText(position, ctx), -1, position);
}

std::u16string positionalName(std::int32_t position) {
  std::u16string name = u"column_";
  for (const char c : std::to_string(position)) name.push_back(static_cast<char16_t>(c));
  return name;
}

CsvHeader::CsvHeader() = default;
CsvHeader::~CsvHeader() = default;

void CsvHeader::processHeaders(const std::vector<std::u16string>& names, TimeLimitPoll& timeLimit) {
  if (!keys.empty()) return;
  keys.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    timeLimit.count(static_cast<std::int64_t>(names[i].size()) + 64);
    keys.push_back(model::MaterializedKeyValue::shared(names[i]));
    auto& positions = index[names[i]];
    if (positions.empty()) positions.reserve(1);
    uniqueNames = uniqueNames && positions.empty();
    positions.push_back(static_cast<std::int32_t>(i));
  }
}

std::optional<std::int32_t> CsvHeader::firstPositionOf(const model::Value& key, std::int64_t* remembered,
                                                       model::EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(key, ctx);
  if (remembered && uniqueNames && *remembered >= 0 && *remembered < size() &&
      static_cast<const model::KeyValue&>(*keys[static_cast<std::size_t>(*remembered)]).name().name() == name.name()) {
    return static_cast<std::int32_t>(*remembered);
  }
  const auto found = index.find(name.name());
  if (found == index.end() || found->second.empty()) return std::nullopt;
  if (remembered) *remembered = found->second.front();
  return found->second.front();
}

model::ValueRef CSVObjectSeq::labels(std::int32_t position) const {
  if (position < header_->size()) return header_->keys[static_cast<std::size_t>(position)];
  return makeRef<const model::MaterializedKeyValue>(model::QualifiedName(positionalName(position)));
}

std::optional<model::KeyValuePair> CSVObjectSeq::apply(std::int64_t index, model::EvaluationContext& ctx) {
  if (index < 0 || index >= fieldCount_) return std::nullopt;
  const auto position = static_cast<std::int32_t>(index);
  return model::KeyValuePair(keyAt(position), field(position, ctx));
}

const std::vector<std::int32_t>* CSVObjectSeq::positionsOf(const model::Value& key, model::EvaluationContext& ctx) {
  const std::int32_t headerSize = header_->size();
  if (fieldCount_ != headerSize) {
    std::call_once(tableOnce_, [&] {
      auto table = std::make_unique<CsvHeader::Index>(header_->index);
      for (std::int32_t p = headerSize; p < fieldCount_; ++p) (*table)[positionalName(p)] = {p};
      table_ = std::move(table);
    });
  }
  const CsvHeader::Index& table = table_ ? *table_ : header_->index;
  const model::QualifiedName name = nameOf(key, ctx);
  auto found = table.find(name.name());
  return found == table.end() ? nullptr : &found->second;
}

std::optional<std::int32_t> CSVObjectSeq::firstPosition(const model::Value& key, model::EvaluationContext& ctx) {
  const auto* positions = positionsOf(key, ctx);
  if (!positions || positions->empty() || positions->front() >= fieldCount_) return std::nullopt;
  return positions->front();
}

std::optional<model::IndexedSelection<model::KeyValuePair>> CSVObjectSeq::keyValueOfWithIndex(
    const model::Value& key, model::EvaluationContext& ctx) {
  const auto position = firstPosition(key, ctx);
  if (!position) return std::nullopt;
  return model::IndexedSelection<model::KeyValuePair>{*position, model::KeyValuePair(key.self(), field(*position, ctx)),
                                                      this};
}

std::optional<model::IndexedSelection<model::ValueRef>> CSVObjectSeq::selectValueWithIndex(
    const model::Value& key, model::EvaluationContext& ctx) {
  const auto position = firstPosition(key, ctx);
  if (!position) return std::nullopt;
  return model::IndexedSelection<model::ValueRef>{*position, field(*position, ctx), this};
}

std::optional<model::ObjectSeqRef> CSVObjectSeq::allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) {
  const auto* positions = positionsOf(key, ctx);
  if (!positions) return std::nullopt;
  std::vector<model::KeyValuePair> pairs;
  for (const std::int32_t p : *positions) {
    if (p < fieldCount_) pairs.emplace_back(key.self(), field(p, ctx));
  }
  return model::ObjectSeqs::of(std::move(pairs));
}

std::optional<model::KeyValuePair> CSVObjectSeq::selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) {
  auto found = keyValueOfWithIndex(key, ctx);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

std::optional<model::KeyValuePair> CSVObjectSeq::keyValueOf(const model::Value& key, model::EvaluationContext& ctx) {
  return selectKeyValue(key, ctx);
}

model::ValueRef CSVObjectSeq::selectValue(const model::Value& key, model::EvaluationContext& ctx) {
  const auto position = firstPosition(key, ctx);
  return position ? field(*position, ctx) : nullptr;
}

}  // namespace corvane::module
