#include "module/core/csv/reader/parser/CSVObjectSeq.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "core/ClassIdentity.h"
#include "core/ThreadArming.h"
#include "core/Utf.h"
#include "core/util/ShortBytes.h"
#include "model/values/KeyValue.h"
#include "model/values/StringValue.h"
#include "module/core/csv/reader/parser/IndexedCSVParser.h"
#include "parser/location/CorvLocation.h"

namespace corvane::module {

namespace {

constexpr std::size_t kTextOffset =
    (sizeof(CsvFieldValue) + alignof(CsvFieldText) - 1) / alignof(CsvFieldText) * alignof(CsvFieldText);

// The rooms of field values (a value and its text) come in four sizes, by the units they copy (a
// viewed text copies none), each reused by the thread that lets it go (FieldRooms): a reader makes a field's value and lets it go at the rate it reads fields. Sanitizer
// builds use the heap, so that a use after free stays visible.
constexpr std::size_t kRoomUnits[] = {0, 8, 24, CsvFieldText::kCopiedUnits};

constexpr std::uint8_t roomSize(bool copied, std::size_t units) noexcept {
  if (!copied) return 0;
  return units <= kRoomUnits[1] ? 1 : units <= kRoomUnits[2] ? 2 : 3;
}

template <std::uint8_t kSize>
constexpr std::size_t kRoomBytes = kTextOffset + sizeof(CsvFieldText) + kRoomUnits[kSize] * sizeof(char16_t);

// The rooms this thread let go, kept for its next field values: a list a size, no more than
// kKeptRooms each. Trivially destructible, so that it is reached without the thread's init call;
// the releaser that frees the lists at the thread's end is made with the first room kept.
struct FieldRooms {
  static constexpr std::uint32_t kKeptRooms = 256;
  struct Room {
    Room* next;
  };
  Room* head[4] = {};
  std::uint32_t count[4] = {};
  bool registered = false;
  bool closed = false;
};
constinit thread_local FieldRooms fieldRooms;

struct FieldRoomsReleaser {
  ~FieldRoomsReleaser() {
    FieldRooms& rooms = fieldRooms;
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

constexpr std::size_t kRoomBytesOf[] = {kRoomBytes<0>, kRoomBytes<1>, kRoomBytes<2>, kRoomBytes<3>};

void* takeRoom(std::uint8_t size) {
#if !defined(__SANITIZE_ADDRESS__)
  FieldRooms& rooms = fieldRooms;
  if (FieldRooms::Room* room = rooms.head[size]) {
    rooms.head[size] = room->next;
    --rooms.count[size];
    return room;
  }
#endif
  return ::operator new(kRoomBytesOf[size]);
}

void giveBackRoom(void* room, [[maybe_unused]] std::uint8_t size) noexcept {
#if !defined(__SANITIZE_ADDRESS__)
  FieldRooms& rooms = fieldRooms;
  if (rooms.registered && !rooms.closed && rooms.count[size] < FieldRooms::kKeptRooms) {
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

[[gnu::flatten]] void CsvFieldValue::operator delete(CsvFieldValue* value, std::destroying_delete_t) noexcept {
  value->~CsvFieldValue();
  CsvFieldText::releaseFromValue(*reinterpret_cast<CsvFieldText*>(reinterpret_cast<std::byte*>(value) + kTextOffset));
}

// The room's size is left in its first byte, where the value was (destroyed before its text), for
// the operator delete that follows.
CsvFieldText::~CsvFieldText() { *(reinterpret_cast<std::uint8_t*>(this) - kTextOffset) = room_; }

const CsvFieldText* CsvFieldText::of(const model::Value& value) noexcept {
  return value.valueKind() == model::ValueKind::CsvFieldValue ? &static_cast<const CsvFieldValue&>(value).text() : nullptr;
}

[[gnu::flatten]] void CsvFieldText::releaseFromValue(CsvFieldText& text) noexcept {
  // The value's count the only one: no other handle can be taken, so the text goes here, without
  // the release's nested destruction step (its owner, the record, is let go as ever).
  if (text.soleHandle()) {
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint8_t size = text.room_;
    text.~CsvFieldText();
    giveBackRoom(reinterpret_cast<std::byte*>(&text) - kTextOffset, size);
    return;
  }
  text.release();
}

void CsvFieldText::operator delete(void* text) noexcept {
  auto* room = static_cast<std::byte*>(text) - kTextOffset;
  giveBackRoom(room, static_cast<std::uint8_t>(*room));
}

// A value with no place (a streamed field): the text's and the value's first counts and nothing of
// the place, every step inline.
[[gnu::always_inline]] inline CsvFieldText* CsvFieldText::madeInRoom(const RefCounted& owner, std::u16string_view units,
                                                                    std::int64_t offset, std::byte*& room) {
  const bool copied = units.size() <= kCopiedUnits;
  const std::uint8_t size = roomSize(copied, units.size());
  room = static_cast<std::byte*>(takeRoom(size));
  Ref<const RefCounted> kept;
  if (copied) {
    auto* into = reinterpret_cast<char16_t*>(room + kTextOffset + sizeof(CsvFieldText));
    core::copyShortBytes(into, units.data(), units.size() * sizeof(char16_t));
    units = std::u16string_view(into, units.size());
  } else {
    kept = Ref<const RefCounted>(&owner);
  }
  return ::new (room + kTextOffset) CsvFieldText(std::move(kept), units, offset, size);
}

[[gnu::flatten]] model::ValueRef CsvFieldText::plainValue(const RefCounted& owner, std::u16string_view units) {
  if (units.empty()) return model::StringValue::empty();
  std::byte* room = nullptr;
  CsvFieldText* made = madeInRoom(owner, units, -1, room);
  made->retainNew();
  auto* value = ::new (room) CsvFieldValue(*made, nullptr);
  value->retainNew();
  return Ref<const model::Value>::adopt(value);
}

[[gnu::flatten]] model::ValueRef CsvFieldText::value(const RefCounted& owner, std::u16string_view units,
                                                    std::int64_t offset) {
  if (offset < 0) return plainValue(owner, units);
  std::byte* room = nullptr;
  CsvFieldText* made = madeInRoom(owner, units, offset, room);
  made->retainNew();
  // The value's place is its text, which lives as long as the value (whose count it is) and is
  // not counted again: a string's provider is never copied out of it.
  model::LocationProvider place = model::LocationProvider::of(static_cast<const parser::LocationCapable&>(*made));
  auto* value = ::new (room) CsvFieldValue(*made, &place);
  value->retainNew();
  return Ref<const model::Value>::adopt(value);
}

std::int32_t CsvFieldText::unitAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= units_.size()) return -1;
  return units_[static_cast<std::size_t>(index)];
}

model::TextRef CsvFieldText::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end > length() || start > end) {
    throw model::CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                                std::to_string(length()));
  }
  return model::StringCharSequence::make(
      std::u16string(units_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
}

const std::u16string& CsvFieldText::text() const {
  if (const std::u16string* text = made_.get()) return *text;
  made_.publish(std::u16string(units_));
  return *made_.get();
}

std::int32_t CsvFieldText::copyChars(std::int32_t start, std::span<char16_t> into) const {
  return model::chars::copyFrom(units_, start, into);
}

model::TextChunks CsvFieldText::iterator() const { return model::chars::single(units_); }

parser::LocationRef CsvFieldText::location() const {
  if (offset_ < 0) return parser::UnknownLocation::ref();
  return parser::SimpleLocation::make(core::toUtf8(units_) + " : " + std::to_string(offset_));
}

StreamedCSVObjectSeq::StreamedCSVObjectSeq(Ref<const CsvHeader> header, std::span<const std::uint32_t> ends,
                                           std::u16string_view units) noexcept
    : CSVObjectSeq(std::move(header), static_cast<std::int32_t>(ends.size())) {
  auto* room = reinterpret_cast<std::byte*>(this) + sizeof(StreamedCSVObjectSeq);
  std::memcpy(room, ends.data(), ends.size_bytes());
  std::memcpy(room + ends.size_bytes(), units.data(), units.size() * sizeof(char16_t));
}

// The pair by position in one call: the header's key and the field's value, inline.
[[gnu::flatten]] std::optional<model::KeyValuePair> StreamedCSVObjectSeq::apply(std::int64_t index,
                                                                              model::EvaluationContext& ctx) {
  if (index < 0 || index >= fieldCount()) return std::nullopt;
  const auto position = static_cast<std::int32_t>(index);
  return model::KeyValuePair(keyAt(position), CsvFieldText::plainValue(*this, fieldText(position, ctx)));
}

[[gnu::flatten]] model::ValueRef StreamedCSVObjectSeq::field(std::int32_t position, model::EvaluationContext& ctx) {
  return CsvFieldText::plainValue(*this, fieldText(position, ctx));
}

CSVObjectSeq* CSVObjectSeq::of(model::ObjectSeq& seq) noexcept {
  const std::type_info& type = typeid(seq);
  if (core::isClass<StreamedCSVObjectSeq>(type)) return static_cast<StreamedCSVObjectSeq*>(&seq);
  if (core::isClass<IndexedCSVObjectSeq>(type)) return static_cast<IndexedCSVObjectSeq*>(&seq);
  return nullptr;
}

model::ValueRef CSVObjectSeq::field(std::int32_t position, model::EvaluationContext& ctx) {
  return CsvFieldText::value(*this, fieldText(position, ctx));
}

std::u16string positionalName(std::int32_t position) {
  std::u16string name = u"column_";
  for (const char c : std::to_string(position)) name.push_back(static_cast<char16_t>(c));
  return name;
}

void CsvHeader::processHeaders(const std::vector<std::u16string>& names, TimeLimitPoll& timeLimit) {
  if (!keys.empty()) return;
  keys.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    timeLimit.count(static_cast<std::int64_t>(names[i].size()) + 64);
    keys.push_back(model::MaterializedKeyValue::shared(names[i]));
    auto& positions = index[names[i]];
    if (positions.empty()) positions.reserve(1);
    positions.push_back(static_cast<std::int32_t>(i));
  }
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
