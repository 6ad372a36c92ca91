/*
 * Turns the recorded tokens and location caches into JSON values on demand. JsonIndex maps a token
 * to a value: strings and numbers become thin values that read their text when first asked, and
 * containers become sequences over a range of entries in the next depth's list. Element and member
 * reads go back through valueAt, so nested values are made one level at a time. Held positions
 * number the entries of all depths in one run, which lets callers look up members without making
 * the values in between. Tokens and caches are read within a reading of the index.
 */
#include "module/core/json/reader/indexed/JsonValues.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/structure/EncodedCharSequence.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "module/ModuleServices.h"
#include "module/core/common/FilteredIndexedIterator.h"
#include "module/core/json/exception/JsonReaderException.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/JsonNumbers.h"
#include "module/core/json/reader/indexed/JsonUnescape.h"
#include "platform/math/MathErrors.h"

namespace corvane::module {

namespace {

using Range = std::pair<std::int64_t, std::int64_t>;

[[noreturn]] void unexpectedToken(std::int32_t type) {
  throw std::logic_error("A token of type " + std::to_string(type) + " cannot start a value");
}

}  // namespace

// ---- the factory ----

JsonIndex::JsonIndex(Ref<TokenArray> tokens, Ref<LocationCaches> caches, Ref<SourceReader> input, std::string name)
    : tokens_(std::move(tokens)), caches_(std::move(caches)), input_(std::move(input)), name_(std::move(name)) {
  blocks_.takeBlocksFromRegions();
  // When the input leaves the execution, the token array and the caches have to leave with it, or
  // they would be closed at its end while values still read them. Closing them then falls to the
  // destructor, which is what ownsIndex_ records.
  if (input_->leaveExecution()) {
    tokens_->leaveExecution();
    caches_->leaveExecution();
    ownsIndex_ = true;
  }
  const auto reading = this->reading();
  const std::int32_t depths = caches_->size();
  // Running totals of the list sizes: with 1, 3 and 5 entries at depths 0, 1 and 2 the bases are
  // 0, 1, 4 and 9, so entry 2 of depth 2 has the held position 4 + 2 = 6. The extra last base is
  // the total and closes the range of the deepest list.
  bases_.resize(static_cast<std::size_t>(depths) + 1);
  for (std::int32_t d = 0; d < depths; ++d) {
    bases_[static_cast<std::size_t>(d) + 1] = bases_[static_cast<std::size_t>(d)] + caches_->apply(d).size();
  }
}

JsonIndex::~JsonIndex() {
  if (!ownsIndex_) return;
  // Each close has its own try, so a failure of the first does not skip the second and no
  // exception leaves the destructor.
  try {
    tokens_->close();
  } catch (...) {
  }
  try {
    caches_->close();
  } catch (...) {
  }
}

model::ValueRef JsonIndex::valueAt(std::int64_t tokenIndex, std::optional<std::int64_t> hint) const {
  return valueAt(tokenIndex, tokens_->apply(tokenIndex), hint);
}

model::ValueRef JsonIndex::valueAt(std::int64_t tokenIndex, Token token, std::optional<std::int64_t> hint) const {
  const std::int32_t type = JsonTokenHelper::getTokenType(token);
  Ref<const JsonIndex> self(this);
  switch (type) {
    case ObjectStart:
    case ArrayStart: {
      const std::int32_t depth = JsonTokenHelper::depthOf(token);
      // The hint is the container's own entry in its depth's list and spares the search. A
      // member's value is filed under its name, the token before it, which is why the search is
      // given tokenIndex - 1. When no entry is found, the value is made with -1, meaning no held
      // position.
      const std::int64_t position = hint ? *hint : caches_->indexOf(tokenIndex - 1, depth);
      const Range range = caches_->getFirstAndLastChildren(position, depth);
      return containerAt(tokenIndex, range.first, range.second, token, position >= 0 ? heldPosition(depth, position) : -1);
    }
    case True:
      return model::BooleanValue::of(true);
    case False:
      return model::BooleanValue::of(false);
    case Null:
      return model::NullValue::instance();
    case String:
      return make<const JsonString>(token, std::move(self));
    case Number:
      return make<const JsonNumber>(token, std::move(self));
    default:
      // A Key token lands here too: a name is not a value, so callers have to pass the token after
      // it.
      unexpectedToken(type);
  }
}

model::ValueRef JsonIndex::root() const {
  const auto reading = this->reading();
  const Token token = tokens_->apply(0);
  const std::int32_t type = JsonTokenHelper::getTokenType(token);
  if (type != ObjectStart && type != ArrayStart) return valueAt(0, std::nullopt);
  // Every entry of depth 1 belongs to the root.
  const std::int64_t last = caches_->size() >= 2 ? caches_->apply(1).size() - 1 : -1;
  // An empty root is the range 0 to -1. Its first is not negative, so it gets a sequence in which
  // no index is in bounds, not the shared empty one.
  return containerAt(0, 0, last, token, -1);
}

model::ValueRef JsonIndex::containerAt(std::int64_t tokenIndex, std::int64_t first, std::int64_t last, Token token,
                                       std::int64_t held) const {
  Ref<const JsonIndex> self(this);
  if (JsonTokenHelper::getTokenType(token) == ObjectStart) {
    // Built once and shared by objects whose range starts below 0, which is how an object without
    // members is told here.
    static const model::ObjectSeqRef empty = [] {
      auto seq = makeRef<model::ArrayObjectSeq>(std::vector<model::KeyValuePair>{}, true);
      seq->makeImmortal();
      return model::ObjectSeqRef(seq);
    }();
    model::ObjectSeqRef seq = first < 0 ? empty
                                        : model::ObjectSeqRef(make<JsonObjectSeq>(tokenIndex, JsonTokenHelper::depthOf(token),
                                                                                  first, last, self));
    return make<const JsonObject>(std::move(seq), token, std::move(self), held);
  }
  model::ArraySeqRef seq = first < 0 ? model::ArraySeqs::empty() : model::ArraySeqRef(make<JsonArraySeq>(tokenIndex, first, last, self));
  return make<const JsonArray>(std::move(seq), token, std::move(self), held);
}

// ---- held values ----

JsonIndex::HeldToken JsonIndex::heldTokenAt(std::uint32_t position) const {
  const auto held = static_cast<std::int64_t>(position);
  // upper_bound finds the first base above the position, and the depth is the one before it:
  // position 6 with bases 0, 1, 4 and 9 stops at 9, which gives depth 2 and entry 2. A depth
  // without entries repeats its base in the next one and is stepped over.
  const auto depth = static_cast<std::int32_t>(std::upper_bound(bases_.begin(), bases_.end(), held) - bases_.begin() - 1);
  const std::int64_t entry = held - bases_[static_cast<std::size_t>(depth)];
  std::int64_t tokenIndex = LocationCache::tokenIndexOf(caches_->apply(depth).apply(entry));
  Token token = tokens_->apply(tokenIndex);
  // A member's entry points at its name, and the value's first token follows directly. Callers
  // thus get the value's token for members and elements alike, while the entry stays that of the
  // name.
  if (JsonTokenHelper::getTokenType(token) == Key) token = tokens_->apply(++tokenIndex);
  return {tokenIndex, token, depth, entry};
}

model::ValueRef JsonIndex::heldValueAt(std::uint32_t position) const {
  const auto reading = this->reading();
  const HeldToken held = heldTokenAt(position);
  return valueAt(held.tokenIndex, held.token, held.entry);
}

// Walks the object's members in document order and answers the first match, so the first of
// duplicate names counts. The caller has to hold a reading. An empty answer means that the value
// is not an object or has no such member.
std::optional<JsonIndex::HeldMember> JsonIndex::heldMember(std::uint32_t position, const model::QualifiedName& name) const {
  const HeldToken held = heldTokenAt(position);
  if (JsonTokenHelper::getTokenType(held.token) != ObjectStart) return std::nullopt;
  const Range range = caches_->getFirstAndLastChildren(held.entry, held.depth);
  if (range.first < 0) return std::nullopt;
  const std::int32_t hash = JsonTokenHelper::hash(name.name());
  const auto length = static_cast<std::int64_t>(name.name().size());
  ILongArray& children = caches_->apply(held.depth + 1);
  for (std::int64_t entry = range.first; entry <= range.second; ++entry) {
    const std::int64_t keyIndex = LocationCache::tokenIndexOf(children.apply(entry));
    const Token key = tokens_->apply(keyIndex);
    // Hash and raw length rule out names without reading their text. Escapes only make the raw
    // name longer than the decoded one, so a shorter raw name cannot match but a longer one may: a
    // name of 3 units with one two-character escape has 4 raw characters. Different names can
    // share a 16-bit hash, so the name itself still decides below.
    if (JsonTokenHelper::getNameHash(key) != hash || JsonTokenHelper::getKeyLength(key) < length) continue;
    if (name.matches(keyName(key))) return HeldMember{keyIndex, entry - range.first, entry, held.depth + 1};
  }
  return std::nullopt;
}

model::ValueRef JsonIndex::heldMemberAt(std::uint32_t position, const model::Value& key, model::EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(key, ctx);
  const auto reading = this->reading(ctx);
  const std::optional<HeldMember> member = heldMember(position, name);
  // The value is the token after the name; the entry goes along as the hint, so a container needs
  // no search.
  return member ? valueAt(member->keyIndex + 1, member->entry) : nullptr;
}

std::optional<Token> JsonIndex::heldMemberToken(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                                model::EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(key, ctx);
  const auto reading = this->reading(ctx);
  const std::optional<HeldMember> member = heldMember(position, name);
  if (!member) return std::nullopt;
  // Set as soon as the member is found, so it may have changed even when heldWholeNumberAt or
  // heldAsciiTextAt then answers false because of the value.
  if (remembered) *remembered = member->index;
  return tokens_->apply(member->keyIndex + 1);
}

bool JsonIndex::heldWholeNumberAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                  std::int64_t& result, model::EvaluationContext& ctx) const {
  const std::optional<Token> token = heldMemberToken(position, key, remembered, ctx);
  if (!token || JsonTokenHelper::getTokenType(*token) != Number) return false;
  // Plain digits with no leading zero and no sign of zero, as a JsonNumber reads them: a whole number.
  const std::int64_t length = JsonTokenHelper::getValueLength(*token);
  // At most 18 characters keep the value below 10^18, which fits in 64 signed bits, so the loop
  // below needs no overflow check. A longer number is answered with false, not with an error.
  if (length < 1 || length > 18) return false;
  std::string scratch;
  std::string_view digits;
  {
    const auto reading = this->reading(ctx);
    digits = input().readAsciiView(token->offset, static_cast<std::int32_t>(length), scratch);
    // The digits are parsed after this reading has ended, so a view that points outside scratch is
    // first copied into it.
    if (digits.data() != scratch.data()) digits = scratch.assign(digits);
  }
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // For -42 the digits 42 are left and the result is -42. A plain 0 is taken, while -0, 007 and a
  // lone minus give false here, and 1.5 or 1e3 give false at the digit test in the loop.
  if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || negative))) return false;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  result = negative ? -value : value;
  return true;
}

std::span<const std::uint8_t> JsonIndex::heldInput() const {
  // mapping_ is 0 until the first call, 1 when mapped_ holds the bytes and 2 when there are none,
  // so an empty answer is remembered as well. The acquire pairs with the release store below,
  // which comes after mapped_ is written; using mapped_ without having seen 1 would be a data
  // race.
  if (const int known = mapping_.load(std::memory_order_acquire); known != 0) {
    return known == 1 ? mapped_ : std::span<const std::uint8_t>{};
  }
  // The lock order is mappingLock_ first, then the reading. heldAsciiTextAt keeps to it by calling
  // this function before it takes a reading.
  const std::lock_guard<std::mutex> lock(mappingLock_);
  if (const int known = mapping_.load(std::memory_order_acquire); known != 0) {
    return known == 1 ? mapped_ : std::span<const std::uint8_t>{};
  }
  const auto reading = this->reading();
  // Every string token ends at or before the last token's end.
  const std::int64_t count = tokens_->length();
  std::span<const std::uint8_t> bytes;
  if (count > 0) {
    const Token last = tokens_->apply(count - 1);
    const std::int64_t length = JsonTokenHelper::getTokenType(last) == Key ? JsonTokenHelper::getKeyLength(last)
                                                                            : JsonTokenHelper::getValueLength(last);
    // A length of 0 counts as one byte: a last token at offset 20 asks for the first 21 bytes, and
    // with length 5 for the first 25.
    bytes = input().heldBytes(0, last.offset + std::max<std::int64_t>(length, 1));
  }
  mapped_ = bytes;
  mapping_.store(bytes.empty() ? 2 : 1, std::memory_order_release);
  return bytes;
}

bool JsonIndex::heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                std::string_view& text, model::EvaluationContext& ctx) const {
  const std::span<const std::uint8_t> bytes = heldInput();
  if (bytes.empty()) return false;
  const std::optional<Token> token = heldMemberToken(position, key, remembered, ctx);
  if (!token || JsonTokenHelper::getTokenType(*token) != String) return false;
  const auto offset = static_cast<std::size_t>(token->offset);
  const auto length = static_cast<std::size_t>(JsonTokenHelper::getValueLength(*token));
  if (offset + length > bytes.size()) return false;
  const std::span<const std::uint8_t> raw = bytes.subspan(offset, length);
  // As the string's text: bytes with no escape and no unit past ASCII are the text.
  if (std::any_of(raw.begin(), raw.end(), [](std::uint8_t b) { return b == '\\' || b >= 0x80; })) return false;
  // The view points into the held input bytes and is no copy, so it must not be used longer than
  // they last.
  text = std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size());
  return true;
}

bool JsonIndex::heldMemberPositions(const std::vector<std::uint32_t>& positions, const model::Value& key,
                                    std::vector<std::uint32_t>& members, model::EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(key, ctx);
  const auto reading = this->reading(ctx);
  // All or nothing: the first object without the member, or without a held position for it, ends
  // the call with false. The vector is by then resized and perhaps partly filled, so its content
  // counts only after true.
  members.resize(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const std::optional<HeldMember> member = heldMember(positions[i], name);
    if (!member) return false;
    const std::int64_t held = heldPosition(member->depth, member->entry);
    if (held < 0) return false;
    members[i] = static_cast<std::uint32_t>(held);
  }
  return true;
}

bool JsonIndex::heldNumberAt(std::uint32_t position, model::Number& result) const {
  const auto reading = this->reading();
  const Token token = heldTokenAt(position).token;
  if (JsonTokenHelper::getTokenType(token) != Number) return false;
  std::string scratch;
  const std::string_view ascii =
      input().readAsciiView(token.offset, static_cast<std::int32_t>(JsonTokenHelper::getValueLength(token)), scratch);
  // A point or an exponent makes the number a decimal, whatever its value: 1e3 is read as one,
  // 1000 is not.
  const bool decimal = std::any_of(ascii.begin(), ascii.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; });
  try {
    result = jsonNumber(ascii, decimal);
  } catch (const platform::NumberFormatError&) {
    return false;  // the value's own read fails as it fails
  } catch (const platform::ArithmeticError&) {
    return false;
  }
  return true;
}

// ---- scalars ----

model::TextRef JsonString::textOf(model::EvaluationContext& ctx) const {
  if (const model::CharSequence* cached = cachedText_.load(std::memory_order_acquire)) return model::TextRef(cached);
  model::TextRef text;
  std::optional<EncodedCharSequence> raw;
  {
    const auto reading = index_->reading(ctx);
    // Made by another run meanwhile.
    if (const model::CharSequence* cached = cachedText_.load(std::memory_order_acquire)) return model::TextRef(cached);
    if (const std::int64_t length = JsonTokenHelper::getValueLength(token_); length <= JsonIndex::kSharedTextBytes) {
      // Unless the reader would hand the text out lazily.
      const bool lazy = ModuleServices::bufferedCharSequencesEnabled(ctx) &&
                        length > ctx.serviceManager().settingsService()->memorySettings().maxMemoryAllocation();
      if (!lazy) text = index_->sharedText(token_);
    }
    // There is no text yet when it is to be lazy, is too long to share, is not plain ASCII in the
    // input, or when the slots were busy or declined it. It is then read for this value alone.
    if (!text) {
      raw = index_->input().readEncodedCharSequence(token_.offset,
                                                     static_cast<std::int32_t>(JsonTokenHelper::getValueLength(token_)), ctx);
      // Characters already in memory are decoded at once. Any other form is left in raw and
      // wrapped below in the reader that decodes it chunk by chunk.
      if (auto* chars = std::get_if<std::u16string>(&*raw)) text = unescapeChars(std::move(*chars));
    }
  }
  // A text read lazily takes the reading for each of its chunks, after its own lock.
  if (!text) {
    text = model::ReaderBasedBufferedCharSequence::make(
        std::make_unique<UnescapedJsonBufferedCharSequenceReader>(model::charSequenceOf(std::move(*raw))));
  }
  return core::publishOnce(cachedText_, text);
}

const model::Number& JsonNumber::value() const {
  if (const model::Number* known = value_.get()) return *known;
  const auto reading = index_->reading();
  // Looked up again within the reading, since another thread may have published the number in the
  // meantime. A failed parse publishes nothing, so a later call reads the text and throws again.
  if (const model::Number* known = value_.get()) return *known;
  std::string scratch;
  const std::string_view ascii = index_->input().readAsciiView(
      token_.offset, static_cast<std::int32_t>(JsonTokenHelper::getValueLength(token_)), scratch);
  const bool decimal = std::any_of(ascii.begin(), ascii.end(), [](char c) { return c == '.' || c == 'e' || c == 'E'; });
  try {
    value_.publish(jsonNumber(ascii, decimal));
  } catch (const platform::NumberFormatError&) {
    throw JsonNumberFormatException(std::string(ascii), parser::UnknownLocation::ref());
  } catch (const platform::ArithmeticError&) {
    throw JsonNumberFormatException(std::string(ascii), parser::UnknownLocation::ref());
  }
  return *value_.get();
}

model::Number JsonNumber::compareTo(const model::Value& other, model::EvaluationContext& ctx) const {
  const model::ValueRef coerced = model::RuntimeTypes::get(model::TypeKind::Number).coerce(other.self(), ctx);
  return model::Number(static_cast<std::int64_t>(value().compare(coerced->evaluate(ctx).asNumber())));
}

namespace {
// What found makes of the token's text as the input holds it, while this thread holds the slots
// (busy); none when another thread holds them, or when the text is not plain ASCII in the input (the
// view is then of the scratch text: a byte above 0x7F stood for another character, or the bytes
// were copied, so it does not tell the text).
template <class Input, class Found>
auto inSlots(std::atomic<bool>& busy, Input& input, std::int64_t offset, std::int32_t length, Found found)
    -> std::optional<decltype(found(std::string_view()))> {
  // One flag guards both the name slots and the text slots. It is tried once and not waited for,
  // since going without the slots costs only a separate read.
  if (busy.exchange(true, std::memory_order_acquire)) return std::nullopt;
  // Clears the flag on each way out, also when found throws on a malformed escape. Left set, it
  // would keep the slots out of use from then on.
  struct Done {
    std::atomic<bool>& busy;
    ~Done() { busy.store(false, std::memory_order_release); }
  } done{busy};
  std::string scratch;
  const std::string_view raw = input.readAsciiView(offset, length, scratch);
  if (raw.data() == scratch.data()) return std::nullopt;
  return found(raw);
}
}  // namespace

model::QualifiedName JsonIndex::keyName(const Token& token) const {
  const auto length = static_cast<std::int32_t>(JsonTokenHelper::getKeyLength(token));
  if (length >= 1 && length <= kKeySlotText) {
    auto name = inSlots(keying_, input(), token.offset, length, [&](std::string_view raw) {
      // The hash is at most 65535, so hash * 31 is at most 2031585 and the index cannot come from
      // a negative number. Different names can fall into one slot, so the raw spelling is compared
      // before the name is reused.
      KeySlot& slot = keySlots_[static_cast<std::size_t>(JsonTokenHelper::getNameHash(token) * 31 + length) % kKeySlots];
      if (slot.name && slot.raw == raw) return *slot.name;
      // Decoded before the slot is touched, so a malformed escape leaves the slot's old raw text
      // and name as a matching pair. Widening byte by byte is right because inSlots passes on
      // plain ASCII only.
      model::QualifiedName made(unescapeName(std::u16string(raw.begin(), raw.end())));
      slot.raw.assign(raw);
      slot.name = made;
      return made;
    });
    if (name) return *std::move(name);
  }
  // Empty and longer names, names that are not plain ASCII and calls that found the slots busy are
  // read here, without being kept.
  return model::QualifiedName(unescapeName(input().readEncodedString(token.offset, length)));
}

model::TextRef JsonIndex::sharedText(const Token& token) const {
  const auto length = static_cast<std::int32_t>(JsonTokenHelper::getValueLength(token));
  if (length < 1 || length > kSharedTextBytes) return nullptr;
  auto text = inSlots(keying_, input(), token.offset, length, [&](std::string_view raw) -> model::TextRef {
    std::uint32_t hash = 2166136261u;
    for (char c : raw) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    // The shift folds high bits of the hash into the low ones before the remainder picks the slot.
    TextSlot& slot = textSlots_[(hash ^ (hash >> 15)) % kTextSlots];
    if (slot.text && slot.raw == raw) return slot.text;
    // A text in a slot survives the first differing one: with "red" held, "blue" only sets missed
    // and gets null, and the next other text replaces "red". The null sends textOf to read the
    // text itself.
    if (slot.text && !slot.missed) {
      slot.missed = true;
      return nullptr;
    }
    slot.raw.assign(raw);
    slot.text = unescapeChars(std::u16string(raw.begin(), raw.end()));
    slot.missed = false;
    return slot.text;
  });
  return text ? *std::move(text) : nullptr;
}

// The name is read and decoded while the key is made, not later, so a malformed escape in it fails
// here. The making belongs within a reading, as memberAt does it.
JsonKey::JsonKey(Token token, Ref<const JsonIndex> index)
    : KeyValue(index->keyName(token), nullptr, {}, nullptr), JsonTokenValue(token, std::move(index)) {}

// ---- arrays ----

namespace {

// The list of the next depth below the array at the token index (in a reading of the index).
ILongArray& nextDepthOf(const JsonIndex& index, std::int64_t tokenIndex) {
  return index.caches().apply(JsonTokenHelper::depthOf(index.tokens().apply(tokenIndex)) + 1);
}

// The element whose entry is at that position of the list (in a reading of the index).
model::ValueRef elementOf(const JsonIndex& index, ILongArray& children, std::int64_t position) {
  const std::int64_t element = LocationCache::tokenIndexOf(children.apply(position));
  const Token token = index.tokens().apply(element);
  const std::int32_t type = JsonTokenHelper::getTokenType(token);
  // The list position is also the element's entry, so a container gets it as the hint; scalars
  // have no use for one.
  return index.valueAt(element, token, type == ObjectStart || type == ArrayStart ? std::optional(position) : std::nullopt);
}

}  // namespace

ILongArray& JsonArraySeq::children() const {
  ILongArray* known = children_.load(std::memory_order_acquire);
  if (!known) {
    // Two threads may both come here, but they store the same list, so no lock is needed. The
    // first call has to be within a reading, because nextDepthOf reads a token.
    known = &nextDepthOf(*index_, tokenIndex_);
    children_.store(known, std::memory_order_release);
  }
  return *known;
}

model::ValueRef JsonArraySeq::elementAt(std::int64_t i) const {
  const auto reading = index_->reading();
  return elementOf(*index_, children(), first_ + i);
}

model::ValueRef JsonArraySeq::apply(std::int64_t i, model::EvaluationContext&) {
  // Both ends of the range are inclusive: first 3 and last 5 make three elements, with i from 0 to
  // 2. Any other i gives null.
  if (i < 0 || i > last_ - first_) return nullptr;
  return elementAt(i);
}

model::ValueIteratorRef JsonArraySeq::toIterator() {
  // Holds the index, not this sequence: the memo of toSeq keeps a cursor, which must not keep
  // its owner.
  return model::makeFunctionIterator<model::ValueRef>(
      [index = index_, tokenIndex = tokenIndex_, position = first_, last = last_,
       children = children_.load(std::memory_order_acquire)]() mutable -> std::optional<model::ValueRef> {
        if (position > last) return std::nullopt;
        // The reading covers one step, so none is held between elements, however slowly the
        // iterator is drained.
        const auto reading = index->reading();
        if (!children) children = &nextDepthOf(*index, tokenIndex);
        return elementOf(*index, *children, position++);
      });
}

// Answers the elements as held positions if each one is an object or an array; a single scalar
// gives nullptr and leaves positions and anchor untouched. Elements are neighbours in their
// depth's list, so testing the first and last entry for a position covers those between. With base
// 4 and entries 2 to 4, the positions 6, 7 and 8 are appended after those already there.
const model::HeldValues* JsonArraySeq::heldElements(std::vector<std::uint32_t>& positions, model::ValueRef& anchor) {
  const auto reading = index_->reading();
  ILongArray& list = children();
  const std::int32_t depth = JsonTokenHelper::depthOf(index_->tokens().apply(tokenIndex_)) + 1;
  const std::int64_t first = index_->heldPosition(depth, first_);
  if (first < 0 || index_->heldPosition(depth, last_) < 0) return nullptr;
  for (std::int64_t entry = first_; entry <= last_; ++entry) {
    const std::int32_t type = JsonTokenHelper::getTokenType(index_->tokens().apply(LocationCache::tokenIndexOf(list.apply(entry))));
    if (type != ObjectStart && type != ArrayStart) return nullptr;
  }
  const std::size_t from = positions.size();
  positions.resize(from + static_cast<std::size_t>(last_ - first_ + 1));
  for (std::size_t i = from; i < positions.size(); ++i) positions[i] = static_cast<std::uint32_t>(first + static_cast<std::int64_t>(i - from));
  // The returned pointer owns nothing. The first element, a container and so a holder of a
  // reference to the index, keeps it alive for the caller.
  anchor = elementOf(*index_, list, first_);
  return index_.get();
}

parser::LocationRef JsonArray::location() const {
  return JsonLocation::atReader(index_->name(), index_->inputRef(), token_.offset);
}

// ---- objects ----

class JsonObjectSeq::Filter final : public FilteredIndexedIterator {
 public:
  // The base class is initialised before seq_, so seq is still intact when its tokens, list and
  // range are read; it is moved only afterwards. Holding the sequence keeps the index alive for as
  // long as the filter.
  Filter(const model::Value& key, Ref<JsonObjectSeq> seq, model::EvaluationContext& ctx)
      : FilteredIndexedIterator(key, Ref<TokenArray>(&seq->index_->tokens()), Ref<ILongArray>(seq->children_), seq->first_, seq->last_, ctx),
        seq_(std::move(seq)) {}

  bool hasNext() override {
    // The base walks the tokens and the list, so a reading is taken for the length of each call.
    const auto reading = seq_->index_->reading(context());
    return FilteredIndexedIterator::hasNext();
  }
  model::KeyValuePair next() override {
    const auto reading = seq_->index_->reading(context());
    return FilteredIndexedIterator::next();
  }

 protected:
  std::int32_t getTokenHash(const Token& token) const override { return JsonTokenHelper::getNameHash(token); }
  std::int64_t getKeyLength(const Token& token) const override { return JsonTokenHelper::getKeyLength(token); }
  std::int32_t hashCodeCalculator(std::u16string_view name) const override { return JsonTokenHelper::hash(name); }
  // memberAt takes a reading of its own while next already holds one, so readings have to be able
  // to nest.
  model::KeyValuePair getKvpValue(std::int64_t position) override { return seq_->memberAt(position); }

 private:
  Ref<JsonObjectSeq> seq_;
};

// children_ is set from the member index_, since the parameter has been moved from by then; index_
// therefore has to be declared before children_. The reference stays valid because the sequence
// holds the index.
JsonObjectSeq::JsonObjectSeq(std::int64_t tokenIndex, std::int32_t depth, std::int64_t first, std::int64_t last,
                             Ref<const JsonIndex> index)
    : tokenIndex_(tokenIndex), first_(first), last_(last), index_(std::move(index)), children_(&index_->caches().apply(depth + 1)) {}

model::KeyValuePair JsonObjectSeq::memberAt(std::int64_t position) const {
  const Kept* kept = kept_.get();
  if (kept && kept->position == position) {
    index_->input();  // fails once the execution has ended, as reading the member would
    return kept->pair;
  }
  const auto reading = index_->reading();
  const std::int64_t i = position - first_;
  // While each earlier value took a single token, names sit at every second token and need no
  // lookup. In {"a":1,"b":[2],"c":3} the object is token 0, and a and b are found at 1 and 3 as
  // computed, but c is at 6, not 5, because the array took two tokens. So flat_ can reach 2 here
  // and c goes through the list.
  const std::int64_t flatKey = tokenIndex_ + 1 + 2 * i;
  std::int64_t keyIndex = flatKey;
  if (i >= flat_.load(std::memory_order_relaxed)) {
    keyIndex = LocationCache::tokenIndexOf(children_->apply(position));
    // Each value before took one token, as each takes at least one.
    if (keyIndex == flatKey && i < INT32_MAX) flat_.store(static_cast<std::int32_t>(i + 1), std::memory_order_relaxed);
  }
  const Token key = index_->tokens().apply(keyIndex);
  model::ValueRef name = index_->make<const JsonKey>(key, index_);
  model::KeyValuePair pair{std::move(name), index_->valueAt(keyIndex + 1, position)};
  // Only one member is kept, from the first read. Asking for it again gives the same pair, while
  // others are made anew at each read.
  if (!kept) kept_.publish(Kept{position, pair});
  return pair;
}

std::optional<model::KeyValuePair> JsonObjectSeq::apply(std::int64_t i, model::EvaluationContext&) {
  if (i < 0 || i > last_ - first_) return std::nullopt;
  return memberAt(first_ + i);
}

model::PairIteratorRef JsonObjectSeq::toIterator(model::EvaluationContext& ctx) { return model::positionIterator(model::ObjectSeqRef(this), ctx); }

Ref<JsonObjectSeq::Filter> JsonObjectSeq::filter(const model::Value& key, model::EvaluationContext& ctx) {
  return makeRef<Filter>(key, Ref<JsonObjectSeq>(this), ctx);
}

std::optional<std::pair<std::int64_t, model::KeyValuePair>> JsonObjectSeq::firstSelected(
    const model::Value& key, model::EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(key, ctx);
  if (last_ < first_) return std::nullopt;
  const std::int32_t hash = JsonTokenHelper::hash(name.name());
  const auto length = static_cast<std::int64_t>(name.name().size());
  const auto reading = index_->reading(ctx);
  TokenArray& tokens = index_->tokens();
  for (std::int64_t position = first_; position <= last_; ++position) {
    const Token token = tokens.apply(LocationCache::tokenIndexOf(children_->apply(position)));
    // The same test as in heldMember, made before memberAt so that a key and a value are not built
    // for names that cannot match.
    if (JsonTokenHelper::getNameHash(token) != hash || JsonTokenHelper::getKeyLength(token) < length) continue;
    model::KeyValuePair pair = memberAt(position);
    // The search ends at the first match, so later duplicates are not seen. The answer carries the
    // position in the depth's list; keyValueOfWithIndex takes first_ off it to get the index
    // within the object.
    if (model::ObjectSeq::selects(name, pair, ctx)) return std::pair{position, std::move(pair)};
  }
  return std::nullopt;
}

std::optional<model::KeyValuePair> JsonObjectSeq::selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) {
  auto found = firstSelected(key, ctx);
  if (!found) return std::nullopt;
  return std::move(found->second);
}

std::optional<model::IndexedSelection<model::KeyValuePair>> JsonObjectSeq::keyValueOfWithIndex(const model::Value& key,
                                                                                               model::EvaluationContext& ctx) {
  auto found = firstSelected(key, ctx);
  if (!found) return std::nullopt;
  return model::IndexedSelection<model::KeyValuePair>{found->first - first_, std::move(found->second), this};
}

std::optional<model::IndexedSelection<model::ValueRef>> JsonObjectSeq::selectValueWithIndex(const model::Value& key,
                                                                                            model::EvaluationContext& ctx) {
  auto found = keyValueOfWithIndex(key, ctx);
  if (!found) return std::nullopt;
  return model::IndexedSelection<model::ValueRef>{found->index, found->value.value(), this};
}

std::optional<model::ObjectSeqRef> JsonObjectSeq::allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) {
  Ref<Filter> found = filter(key, ctx);
  // Asked before the sequence is made, so that no match is told by an empty optional and not by an
  // empty sequence.
  if (!found->hasNext()) return std::nullopt;
  return model::ObjectSeqRef(makeRef<model::IteratorObjectSeq>(std::move(found)));
}

parser::LocationRef JsonObject::location() const {
  return JsonLocation::atReader(index_->name(), index_->inputRef(), token_.offset);
}

}  // namespace corvane::module
