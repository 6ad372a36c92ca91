#include "module/core/xml/reader/memory/XmlValueMaker.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <typeinfo>

#include "core/Utf.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/ReleasedOnThreads.h"
#include "model/values/AttributesValue.h"
#include "model/values/InlineStringValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/xml/reader/memory/XmlTextRuns.h"
#include "module/core/xml/values/XmlAttributeSeq.h"
#include "module/core/xml/values/XmlValues.h"

namespace corvane::module {

namespace {
constexpr std::uint64_t kHeapFirst = 128;
constexpr std::uint64_t kAllOnTheHeap = ~std::uint64_t(0);
constexpr unsigned kSharedBits = 8;
constexpr std::size_t kSharedSlots = std::size_t{1} << kSharedBits;
constexpr std::uint32_t kSharedHoldOff = 4;
// An attribute name's short texts are made without the shared look after this many in a row
// matched none.
constexpr std::uint8_t kUnsharedAfter = 16;
// A text of this many bytes or more is made under the time limit.
constexpr std::size_t kLongText = static_cast<std::size_t>(TimeLimitPoll::kStride);

bool ascii(std::string_view text) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}
// The bytes of a text of 1 to 8 bytes as one word, byte i at bits 8i and zeros above, gathered
// with overlapping loads (no call, no byte past the text read).
[[gnu::always_inline]] inline std::uint64_t wordOf(const char* p, std::size_t n) noexcept {
  if (n == 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
  if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return first | (std::uint64_t{last} << ((n - 4) * 8));
  }
  const auto at = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (i * 8); };
  return at(0) | at(n / 2) | at(n - 1);
}
constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;
constexpr std::uint64_t kByteHighs = 0x8080808080808080ull;
constexpr std::uint64_t kByteLows = 0x7F7F7F7F7F7F7F7Full;
// The high bit of each byte of the word that equals b (exact: no carry crosses a byte).
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char b) noexcept {
  const std::uint64_t x = word ^ (kByteOnes * b);
  return ~(((x & kByteLows) + kByteLows) | x) & kByteHighs;
}
// What a walk over a text's words finds: "&" or CR (attribute: also LF or tab), a byte above
// U+0020, a byte of 0x80 or more (each in the high bits of its word).
struct TextBytes {
  std::uint64_t escapes = 0;
  std::uint64_t above = 0;
  std::uint64_t wide = 0;
  template <bool Attribute>
  [[gnu::always_inline]] void look(std::uint64_t word) noexcept {
    escapes |= bytesEqual(word, '&') | bytesEqual(word, '\r');
    if constexpr (Attribute) escapes |= bytesEqual(word, '\n') | bytesEqual(word, '\t');
    above |= ((word & kByteLows) + kByteOnes * 0x5F) | word;  // a byte below 0x80 sets it from 0x21 on
    wide |= word;
  }
  template <bool Attribute>
  void lookAt(const char* p, std::size_t n) noexcept {
    std::size_t i = 0;
    std::uint64_t word;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, 8);
      look<Attribute>(word);
    }
    if (i < n) {  // the last eight bytes again, where they overlap
      std::memcpy(&word, p + n - 8, 8);
      look<Attribute>(word);
    }
  }
};

// An element's object made in the room after its members' sequence: the sequence holds the room
// (its last count gives it back) and the object one count of the sequence, let go once the object
// is destroyed. It answers as any ObjectSeqObjectValue, at the place given (none: unknown).
class XmlElementObject final : public model::ObjectSeqObjectValue {
 public:
  XmlElementObject(model::ObjectSeqRef&& seq, model::LocationProvider&& place) noexcept
      : ObjectSeqObjectValue(WithoutSchema{}, std::move(seq), std::move(place)) {}
  static void operator delete(XmlElementObject* value, std::destroying_delete_t) noexcept {
    const model::ObjectSeqRef members = std::move(value->seq_);
    value->~XmlElementObject();
  }
};

// A key's attributes made in the room after their pairs, held as XmlElementObject is.
class XmlHeldAttributes final : public model::NameSeqAttributesValue {
 public:
  explicit XmlHeldAttributes(model::NameSeqRef seq) : NameSeqAttributesValue(std::move(seq)) {}
  static void operator delete(XmlHeldAttributes* value, std::destroying_delete_t) noexcept {
    const model::NameSeqRef pairs = std::move(value->attributes_);
    value->~XmlHeldAttributes();
  }
};
// A key made in the same room after its attributes value (XmlHeldAttributes): it holds one count
// of that value, let go once the key is destroyed, so the room stays while either is held.
class XmlHeldKey final : public model::MaterializedKeyValue {
 public:
  XmlHeldKey(const model::QualifiedName& name, model::ValueRef attributes) : MaterializedKeyValue(name, std::move(attributes)) {}
  static void operator delete(XmlHeldKey* key, std::destroying_delete_t) noexcept {
    const model::ValueRef attributes = std::move(key->attributes_);
    key->~XmlHeldKey();
  }
};

// A key of one attribute that keeps the attribute's name value and its text's bytes (in its own
// room, after it) and makes its attributes value when first asked, once, from any thread: the
// value key(name, pairs) makes of the same pair (the attributes in the room after their pairs).
class XmlKeyOfOneAttribute final : public model::MaterializedKeyValue {
 public:
  XmlKeyOfOneAttribute(model::QualifiedName name, model::ValueRef attributeName, std::string_view text) noexcept
      : MaterializedKeyValue(NameAlone{}, std::move(name)), attributeName_(std::move(attributeName)), length_(static_cast<std::uint32_t>(text.size())) {
    std::memcpy(bytes(), text.data(), text.size());
    madeOnUse();
  }
  static std::size_t roomFor(std::size_t length) noexcept { return length; }
  // Room made by ObjectBlocks::makeWithRoom on the heap is given back whole.
  static void operator delete(void* room) noexcept { ::operator delete(room); }

 private:
  char* bytes() const noexcept {
    return const_cast<char*>(reinterpret_cast<const char*>(this) + sizeof(XmlKeyOfOneAttribute));
  }
  const model::ValueRef& attributesMadeOnUse() const override;
  model::ValueRef made() const;

  static constexpr std::uint8_t kNone = 0, kMaking = 1, kMade = 2;
  model::ValueRef attributeName_;
  std::uint32_t length_;
  mutable std::atomic<std::uint8_t> state_{kNone};
};
}  // namespace

model::ValueRef XmlKeyOfOneAttribute::made() const {
  core::ObjectBlocks heap(kAllOnTheHeap);
  const std::string_view text(bytes(), length_);
  model::ValueRef value;
  if (text.empty()) {
    value = model::StringValue::empty();
  } else if (ascii(text)) {
    value = model::inlineStringValue(heap, text.data(), text.size());
  } else {
    const std::u16string units = core::toUtf16(text);
    value = model::inlineStringValue(heap, units.data(), units.size());
  }
  model::NameValuePair pair(attributeName_, std::move(value));
  Ref<XmlAttributeSeq> held = XmlAttributeSeq::makeWithValueRoom(heap, std::span(&pair, 1), sizeof(XmlHeldAttributes));
  void* room = held->valueRoom();
  auto* attributes = ::new (room) XmlHeldAttributes(model::NameSeqRef(std::move(held)));
  attributes->retainNew();
  return model::ValueRef::adopt(attributes);
}

const model::ValueRef& XmlKeyOfOneAttribute::attributesMadeOnUse() const {
  std::uint8_t state = state_.load(std::memory_order_acquire);
  while (state != kMade) {
    if (state == kNone && state_.compare_exchange_weak(state, kMaking, std::memory_order_acquire)) {
      try {
        // The key was made as a plain object: its attributes may be set once, before kMade.
        const_cast<model::ValueRef&>(attributes_) = made();
      } catch (...) {
        state_.store(kNone, std::memory_order_release);
        throw;
      }
      state_.store(kMade, std::memory_order_release);
      break;
    }
    if (state == kMaking) std::this_thread::yield();
    state = state_.load(std::memory_order_acquire);
  }
  return attributes_;
}

void XmlHeldMembers::grow() { pairs_.reserve(std::max<std::size_t>(8, 2 * pairs_.capacity())); }

void XmlHeldMembers::append(XmlHeldMembers& other) {
  pairs_.reserve(pairs_.size() + other.pairs_.size());
  pairs_.insert(pairs_.end(), other.pairs_.begin(), other.pairs_.end());
  other.pairs_.clear();
}

void XmlHeldMembers::release() noexcept {
  for (const HeldPair& pair : pairs_) {
    model::ValueRef::adopt(pair.key);
    model::ValueRef::adopt(pair.value);
  }
  pairs_.clear();
}

XmlValueMaker::XmlValueMaker(bool inBlocks) : blocks_(inBlocks ? kHeapFirst : kAllOnTheHeap) {}

model::TextRef XmlValueMaker::text(std::string_view utf8) {
  if (utf8.empty()) return model::StringCharSequence::empty();
  if (utf8.size() >= kLongText) [[unlikely]] return model::StringCharSequence::make(utf16Counted(utf8, timeLimit_));
  if (ascii(utf8)) return model::InlineCharSequence::make(blocks_, utf8.data(), utf8.size());
  const std::u16string units = core::toUtf16(utf8);
  return model::InlineCharSequence::make(blocks_, units.data(), units.size());
}

[[gnu::always_inline]] inline model::ValueRef XmlValueMaker::leaf(std::string_view utf8, bool ascii) {
  // A long text's units are made a piece at a time under the time limit, in a room of their own.
  if (utf8.size() >= kLongText) [[unlikely]] return model::StringValue::apply(utf16Counted(utf8, timeLimit_));
  if (ascii) {
    if (sized_) [[likely]] {
      // Placed in line in the group's block (the text, then its value in the same room).
      static_assert(alignof(model::StringValue) <= model::InlineCharSequence::kValueAlignment);
      Ref<const model::InlineCharSequence> text =
          model::InlineCharSequence::makeSizedWithValueRoom(blocks_, utf8.data(), utf8.size(), sizeof(model::StringValue));
      auto* value = ::new (text->valueRoom())
          model::StringValue(model::StringValue::WithoutSchema{}, model::TextRef::adopt(text.detach()), model::LocationProvider());
      value->retainNew();
      return model::ValueRef::adopt(value);
    }
    return model::inlineStringValue(blocks_, utf8.data(), utf8.size());
  }
  const std::u16string units = core::toUtf16(utf8);
  return model::inlineStringValue(blocks_, units.data(), units.size());
}

model::ValueRef XmlValueMaker::leaf(std::string_view utf8) { return leaf(utf8, ascii(utf8)); }

template <class Leaf>
model::ValueRef XmlValueMaker::sharedString(std::string_view utf8, std::uint64_t bytes, Leaf&& leaf, bool* met) {
  const std::uint64_t hash = (bytes ^ utf8.size()) * 0x9E3779B97F4A7C15ull;
  SharedString& slot = shared_[hash >> (64 - kSharedBits)];
  if (slot.value && slot.bytes == bytes && slot.length == utf8.size()) {
    if (met) *met = true;
    if (slot.hits < kSharedHoldOff) ++slot.hits;
    return slot.value.take();
  }
  if (slot.hits > 0) {
    --slot.hits;
    return leaf();
  }
  slot.value.reset(leaf());
  slot.bytes = bytes;
  slot.length = static_cast<std::uint32_t>(utf8.size());
  return slot.value.take();
}

model::ValueRef XmlValueMaker::sharedString(std::string_view utf8) {
  return sharedString(utf8, wordOf(utf8.data(), utf8.size()), [&] { return leaf(utf8); });
}

model::ValueRef XmlValueMaker::string(std::string_view utf8, bool cdata) {
  if (cdata) return xmlCDataValue(text(utf8));
  if (utf8.empty()) return model::StringValue::empty();
  if (shared_ && utf8.size() <= sizeof(std::uint64_t)) return sharedString(utf8);
  return leaf(utf8);
}

model::ValueRef XmlValueMaker::attributeString(std::string_view utf8, std::uint8_t& unshared) {
  if (!shared_ || utf8.empty() || utf8.size() > sizeof(std::uint64_t)) return string(utf8, false);
  if (unshared >= kUnsharedAfter) {
    if (++unshared != 0) return leaf(utf8);
    unshared = kUnsharedAfter - 1;  // wrapped: one look, and on a match sharing again
  }
  bool met = false;
  model::ValueRef value = sharedString(utf8, wordOf(utf8.data(), utf8.size()), [&] { return leaf(utf8); }, &met);
  unshared = met ? 0 : static_cast<std::uint8_t>(unshared + 1);
  return value;
}

model::ValueRef XmlValueMaker::plainText(std::string_view utf8, XmlNullRule rule, bool attribute) {
  // Most texts have no byte below "'" (0x27): no reference, no line end, not blank.
  const auto below = [](std::uint64_t word) { return ~(((word & kByteLows) + kByteOnes * 0x59) | word) & kByteHighs; };
  const char* p = utf8.data();
  const std::size_t n = utf8.size();
  if (n - 1 < 8) {
    const std::uint64_t word = wordOf(p, n);
    if (!(below(word) & (kByteHighs >> (8 * (8 - n))))) {
      const bool isAscii = !(word & kByteHighs);
      if (!shared_) return leaf(utf8, isAscii);
      return sharedString(utf8, word, [&] { return leaf(utf8, isAscii); });
    }
  } else if (n - 9 < 56) {
    std::uint64_t low = 0;
    std::uint64_t wide = 0;
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, 8);
      low |= below(word);
      wide |= word;
    }
    std::memcpy(&word, p + n - 8, 8);
    low |= below(word);
    wide |= word;
    if (!low) return leaf(utf8, !(wide & kByteHighs));
  }
  return plainTextApart(utf8, rule, attribute);
}

model::ValueRef XmlValueMaker::plainAscii(std::string_view text, XmlNullRule rule) {
  const std::size_t n = text.size();
  if (n <= sizeof(std::uint64_t)) {
    const std::uint64_t word = wordOf(text.data(), n);
    // A byte above U+0020 sets its high bit (the zeros above the text set none).
    if (rule == XmlNullRule::Blank && !((((word & kByteLows) + kByteOnes * 0x5F) | word) & kByteHighs)) {
      return model::NullValue::instance();
    }
    if (!shared_) return leaf(text, true);
    return sharedString(text, word, [&] { return leaf(text, true); });
  }
  if (rule == XmlNullRule::Blank && xmlBlank(text)) return model::NullValue::instance();
  return leaf(text, true);
}

model::ValueRef XmlValueMaker::plainAscii(std::string_view text, XmlNullRule rule, std::uint8_t& unshared) {
  const std::size_t n = text.size();
  if (n > sizeof(std::uint64_t) || !shared_) return plainAscii(text, rule);
  const std::uint64_t word = wordOf(text.data(), n);
  if (rule == XmlNullRule::Blank && !((((word & kByteLows) + kByteOnes * 0x5F) | word) & kByteHighs)) {
    return model::NullValue::instance();
  }
  if (unshared >= kUnsharedAfter) {
    if (++unshared != 0) return leaf(text, true);
    unshared = kUnsharedAfter - 1;  // wrapped: one look, and on a match sharing again
  }
  bool met = false;
  model::ValueRef value = sharedString(text, word, [&] { return leaf(text, true); }, &met);
  unshared = met ? 0 : static_cast<std::uint8_t>(unshared + 1);
  return value;
}

model::ValueRef XmlValueMaker::plainTextApart(std::string_view utf8, XmlNullRule rule, bool attribute) {
  const char* p = utf8.data();
  const std::size_t n = utf8.size();
  TextBytes bytes;
  std::uint64_t word = 0;
  if (n <= 8) {
    if (n > 0) word = wordOf(p, n);
    attribute ? bytes.look<true>(word) : bytes.look<false>(word);
  } else if (n <= 64) {
    attribute ? bytes.lookAt<true>(p, n) : bytes.lookAt<false>(p, n);
  } else {
    for (const char c : attribute ? std::string_view("&\r\n\t") : std::string_view("&\r")) {
      if (std::memchr(p, c, n)) return nullptr;
    }
    if (rule == XmlNullRule::Blank && xmlBlank(utf8)) return model::NullValue::instance();
    return leaf(utf8);
  }
  if (bytes.escapes) return nullptr;
  if (n == 0) return rule == XmlNullRule::None ? model::StringValue::empty() : model::NullValue::instance();
  if (rule == XmlNullRule::Blank && !(bytes.above & kByteHighs)) return model::NullValue::instance();
  const bool isAscii = !(bytes.wide & kByteHighs);
  if (shared_ && n <= sizeof(std::uint64_t)) return sharedString(utf8, word, [&] { return leaf(utf8, isAscii); });
  return leaf(utf8, isAscii);
}



void XmlValueMaker::shareShortStrings() {
  if (!shared_) shared_ = std::make_unique<SharedString[]>(kSharedSlots);
}


model::ValueRef XmlValueMaker::object(XmlHeldMembers& members, model::SchemaRef schema) {
  if (oneRoom_ && !schema && !members.empty() && members.size() <= InlineObjectSeq::kMaxInline) {
    return objectInOneRoom(members, model::LocationProvider());
  }
  return object(this->members(members), std::move(schema));
}

model::ValueRef XmlValueMaker::objectInOneRoom(XmlHeldMembers& members, model::LocationProvider&& place) {
  static_assert(alignof(XmlElementObject) <= alignof(model::KeyValuePair));
  Ref<InlineObjectSeq> seq = sized_ ? InlineObjectSeq::makeSizedWithValueRoom(blocks_, members.pairs(), sizeof(XmlElementObject))
                                    : InlineObjectSeq::makeWithValueRoom(blocks_, members.pairs(), sizeof(XmlElementObject));
  members.adopted();
  void* room = seq->valueRoom();
  auto* value = ::new (room) XmlElementObject(model::ObjectSeqRef(std::move(seq)), std::move(place));
  value->retainNew();
  return model::ValueRef::adopt(value);
}

model::ValueRef XmlValueMaker::object(model::ObjectSeqRef seq, model::SchemaRef schema) {
  if (schema) return makeRef<const model::ObjectSeqObjectValue>(std::move(seq), model::LocationProvider(), std::move(schema));
  return blocks_.make<const model::ObjectSeqObjectValue>(std::move(seq));
}

void XmlValueMaker::handBackWhenLetGo(const model::Value& value) noexcept {
  // An object in its members' room is let go with them: the members' sequence, in the block, goes back.
  if (typeid(value) == typeid(XmlElementObject)) {
    blocks_.handBackWhenLetGo(*static_cast<const XmlElementObject&>(value).seq());
  } else {
    blocks_.handBackWhenLetGo(value);
  }
}

model::ValueRef XmlValueMaker::placedObject(XmlHeldMembers& members, model::LocationProvider place) {
  if (!members.empty() && members.size() <= InlineObjectSeq::kMaxInline) return objectInOneRoom(members, std::move(place));
  return blocks_.make<const model::ObjectSeqObjectValue>(this->members(members), std::move(place));
}

namespace {

// The deleter of the members of an object of many (a document's root with its records): they go
// in parts on several threads, and so everything they hold.
void dropApart(const std::vector<model::KeyValuePair>* list) noexcept {
  auto* pairs = const_cast<std::vector<model::KeyValuePair>*>(list);
  model::releaseInParts(pairs->data(), pairs->size(), [](void* items, std::size_t from, std::size_t to) noexcept {
    auto* each = static_cast<model::KeyValuePair*>(items);
    for (std::size_t i = from; i < to; ++i) each[i] = model::KeyValuePair(nullptr, nullptr);
  });
  delete pairs;
}

}  // namespace

model::ObjectSeqRef XmlValueMaker::members(XmlHeldMembers& members) {
  model::ObjectSeqRef seq;
  if (members.empty()) {
    if (!noMembers_) {
      noMembers_.reset(makeRef<model::SeqObjectSeq>(std::make_shared<const std::vector<model::KeyValuePair>>(), true));
    }
    seq = noMembers_.take();
  } else if (members.size() <= InlineObjectSeq::kMaxInline) {
    seq = InlineObjectSeq::make(blocks_, members.pairs());
    members.adopted();
  } else {
    std::vector<model::KeyValuePair> list;
    list.reserve(members.size());
    for (const HeldPair& pair : members.pairs()) {
      list.emplace_back(model::ValueRef::adopt(pair.key), model::ValueRef::adopt(pair.value));
    }
    members.adopted();
    if (list.size() >= model::kReleasedOnThreadsFrom) {
      seq = blocks_.make<model::SeqObjectSeq>(
          std::shared_ptr<const std::vector<model::KeyValuePair>>(new std::vector<model::KeyValuePair>(std::move(list)), dropApart),
          true);
    } else {
      seq = blocks_.make<model::SeqObjectSeq>(blocks_.makeShared<const std::vector<model::KeyValuePair>>(std::move(list)), true);
    }
  }
  return seq;
}

model::ValueRef XmlValueMaker::key(const model::QualifiedName& name, model::ValueRef attributes) {
  return blocks_.make<const model::MaterializedKeyValue>(name, std::move(attributes));
}

model::ValueRef XmlValueMaker::key(const model::QualifiedName& name, std::span<model::NameValuePair> pairs) {
  if (pairs.size() > XmlAttributeSeq::kMaxInline) return key(name, attributes(pairs));
  static_assert(alignof(XmlHeldAttributes) <= alignof(model::NameValuePair));
  static_assert(sizeof(XmlHeldAttributes) % alignof(XmlHeldKey) == 0 && alignof(XmlHeldKey) <= alignof(model::NameValuePair));
  Ref<XmlAttributeSeq> held = XmlAttributeSeq::makeWithValueRoom(blocks_, pairs, sizeof(XmlHeldAttributes) + sizeof(XmlHeldKey));
  auto* room = static_cast<std::byte*>(held->valueRoom());
  auto* attributes = ::new (room) XmlHeldAttributes(model::NameSeqRef(std::move(held)));
  attributes->retainNew();
  auto* made = ::new (room + sizeof(XmlHeldAttributes)) XmlHeldKey(name, model::ValueRef::adopt(attributes));
  made->retainNew();
  return model::ValueRef::adopt(made);
}

model::ValueRef XmlValueMaker::keyOfOneAttribute(model::QualifiedName name, model::ValueRef attributeName,
                                                 std::string_view text) {
  if (sized_) {
    return blocks_.makeSizedWithRoom<const XmlKeyOfOneAttribute>(XmlKeyOfOneAttribute::roomFor(text.size()), std::move(name),
                                                               std::move(attributeName), text);
  }
  return blocks_.makeWithRoom<const XmlKeyOfOneAttribute>(XmlKeyOfOneAttribute::roomFor(text.size()), std::move(name),
                                                          std::move(attributeName), text);
}

model::ValueRef XmlValueMaker::attributes(std::span<model::NameValuePair> pairs) {
  model::NameSeqRef seq;
  if (oneRoom_ && pairs.size() <= XmlAttributeSeq::kMaxInline) {
    static_assert(alignof(XmlHeldAttributes) <= alignof(model::NameValuePair));
    Ref<XmlAttributeSeq> held = XmlAttributeSeq::makeWithValueRoom(blocks_, pairs, sizeof(XmlHeldAttributes));
    void* room = held->valueRoom();
    auto* value = ::new (room) XmlHeldAttributes(model::NameSeqRef(std::move(held)));
    value->retainNew();
    return model::ValueRef::adopt(value);
  }
  if (pairs.size() <= XmlAttributeSeq::kMaxInline) {
    seq = XmlAttributeSeq::make(blocks_, pairs);
  } else {
    auto list = blocks_.makeShared<const std::vector<model::NameValuePair>>(std::make_move_iterator(pairs.begin()),
                                                                           std::make_move_iterator(pairs.end()));
    seq = blocks_.make<const model::SeqNameSeq>(std::move(list));
  }
  return blocks_.make<const model::NameSeqAttributesValue>(std::move(seq));
}

}  // namespace corvane::module
